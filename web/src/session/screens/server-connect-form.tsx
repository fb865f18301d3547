// How the desktop host is pointed at a server: the maker's hosted service in one press, or a self-hosted server by
// its address. Connecting itself is `useConnectServer`'s; this form only gathers the address.
import { useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { getServerUrl } from '../connection';
import { CLOUD_ORIGIN } from '../normalise';
import type { ServerKind } from '../use-session';
import { InlineError } from './auth-card';

export const CONNECT_TEXT = {
  cloudTitle: 'Norvane Cloud',
  cloudText: 'Sync across your devices with Norvane Cloud.',
  cloudButton: 'Connect to Norvane Cloud',
  selfHosted: 'Self-hosted server',
  selfHostedText: 'Already run a Norvane server? Enter its address to sign in and sync.',
  connect: 'Connect',
  connecting: 'Connecting…',
};

/** The stored address to start the field with; the hosted service has its own button instead. */
export function initialServerAddress(stored: string | null = getServerUrl()): string {
  if (!stored) return '';
  try {
    return new URL(stored).origin === new URL(CLOUD_ORIGIN).origin ? '' : stored;
  } catch {
    return stored;
  }
}

export function ServerConnectForm({ connect, busy, error }: { connect: (address: string, kind: ServerKind) => unknown; busy: ServerKind | null; error: string | null }) {
  const [address, setAddress] = useState(initialServerAddress);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy || !address.trim()) return;
    void connect(address, 'self-hosted');
  };
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-2 rounded-lg border border-black/10 p-4 dark:border-white/15">
        <p className="text-sm font-medium">{CONNECT_TEXT.cloudTitle}</p>
        <p className="text-sm opacity-70">{CONNECT_TEXT.cloudText}</p>
        <Button type="button" className="self-start" disabled={busy !== null} onClick={() => void connect(CLOUD_ORIGIN, 'cloud')}>
          {busy === 'cloud' ? CONNECT_TEXT.connecting : CONNECT_TEXT.cloudButton}
        </Button>
      </div>
      <form onSubmit={submit} className="flex flex-col gap-2">
        <label htmlFor="server-address" className="text-sm font-medium">
          {CONNECT_TEXT.selfHosted}
        </label>
        <p className="text-sm opacity-70">{CONNECT_TEXT.selfHostedText}</p>
        <div className="flex gap-2">
          <input
            id="server-address"
            name="server-address"
            // A typed address may lack its scheme, which a url field would refuse; the keyboard is still the URL one.
            type="text"
            inputMode="url"
            autoComplete="off"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            value={address}
            onChange={(event) => setAddress(event.target.value)}
            className="min-w-0 flex-1 rounded-md border border-black/15 bg-transparent px-3 py-2 text-sm dark:border-white/20"
          />
          <Button type="submit" variant="outline" disabled={busy !== null || !address.trim()}>
            {busy === 'self-hosted' ? CONNECT_TEXT.connecting : CONNECT_TEXT.connect}
          </Button>
        </div>
      </form>
      <InlineError text={error} />
    </div>
  );
}
