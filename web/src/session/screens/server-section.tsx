// The setup screen's server part, in the desktop host only: which server this device is signed in to, or the form
// that connects it to one.
import { useCallback } from 'react';
import { useRouter } from '@tanstack/react-router';
import { getNativePlatform, getServerUrl } from '../connection';
import { CLOUD_ORIGIN } from '../normalise';
import { useConnectServer, useSession } from '../use-session';
import { ServerConnectForm } from './server-connect-form';

export const SERVER_SECTION_TEXT = {
  heading: 'Connect to a server',
  cloud: 'Connected to Norvane Cloud. Sign out to switch servers.',
  selfHosted: (host: string | null) =>
    host ? `Connected to self-hosted server (${host}). Sign out to use another server.` : 'Connected to self-hosted server. Sign out to use another server.',
};

export function connectedText(server: string | null): string {
  let url: URL | null = null;
  try {
    url = server ? new URL(server) : null;
  } catch {
    url = null;
  }
  if (url && url.origin === new URL(CLOUD_ORIGIN).origin) return SERVER_SECTION_TEXT.cloud;
  return SERVER_SECTION_TEXT.selfHosted(url?.host || null);
}

export function ServerSection() {
  const router = useRouter();
  const session = useSession();
  const onConnected = useCallback(() => router.history.push('/'), [router]);
  const { connect, busy, error } = useConnectServer({ onConnected });
  if (!getNativePlatform()) return null;
  if (session.data) return <p className="w-full max-w-md text-sm opacity-70">{connectedText(getServerUrl())}</p>;
  return (
    <section data-section="server" className="flex w-full max-w-md flex-col gap-3 border-t border-black/10 pt-5 dark:border-white/15">
      <h2 className="text-base font-semibold">{SERVER_SECTION_TEXT.heading}</h2>
      <ServerConnectForm connect={connect} busy={busy} error={error} />
    </section>
  );
}
