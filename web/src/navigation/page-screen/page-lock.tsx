// What the page view of an encrypted node shows while its content cannot be opened here: a spinner, the way to set
// encryption up, the unlock form, or the wait for an approval. Plain nodes are always "open".
import { Lock } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Button } from '../../ui/button';
import { Spinner } from '../../ui/spinner';
import type { E2eeAccountState } from '../../sync/keys/account-state';
import { deviceKeyStore } from '../../sync/keys/device-key-store';
import { e2eeChannel } from '../../sync/keys/e2ee-channel';
import type { UnlockSecret } from '../../sync/keys/key-set';
import { UnlockForm } from '../../sync/keys/unlock-form';

export type PageLock = 'open' | 'loading' | 'not-set-up' | 'locked' | 'waiting';

export const LOCK_TEXTS = {
  header: "End-to-end encrypted. The title and icon aren't.",
  notSetUp: 'This page is end-to-end encrypted. Set up encryption to open it.',
  setUp: 'Set up encryption',
  locked: 'Unlock encrypted pages on this device to open it.',
  waiting: 'Waiting for access. An owner or admin needs to approve you in Members.',
  unsupported: 'This page is end-to-end encrypted. Open it in the Norvane app.',
};

/** `heldKeys`: whether this device holds a key of the workspace, null while unknown. */
export function pageLockState(encrypted: boolean, account: E2eeAccountState, heldKeys: boolean | null): PageLock {
  if (!encrypted) return 'open';
  if (account === 'loading') return 'loading';
  if (account === 'not-set-up') return 'not-set-up';
  if (account === 'unlocked') return heldKeys === null ? 'loading' : heldKeys ? 'open' : 'waiting';
  return 'locked';
}

/** Whether this device holds a key of the workspace, read again on every message about the account. */
export function useHeldKeys(accountId: string | null, workspaceId: string, active: boolean): boolean | null {
  const [held, setHeld] = useState<{ key: string; value: boolean } | null>(null);
  const key = `${accountId}/${workspaceId}`;
  useEffect(() => {
    if (!active || !accountId) return;
    let live = true;
    const read = () =>
      void deviceKeyStore()
        .workspaceEpochs(accountId, workspaceId)
        .then((epochs) => epochs.length > 0, () => false)
        .then((value) => live && setHeld({ key, value }));
    read();
    const stop = e2eeChannel().subscribe((message) => {
      if (message.accountId === accountId) read();
    });
    return () => {
      live = false;
      stop();
    };
  }, [accountId, workspaceId, active, key]);
  return held && held.key === key ? held.value : null;
}

export function usePageLock(encrypted: boolean, account: { state: E2eeAccountState }, accountId: string | null, workspaceId: string): PageLock {
  const held = useHeldKeys(accountId, workspaceId, encrypted && account.state === 'unlocked');
  return pageLockState(encrypted, account.state, held);
}

export interface LockedViewProps {
  lock: Exclude<PageLock, 'open'>;
  onUnlock(secret: UnlockSecret): Promise<void>;
  onSetUp(): void;
}

export function LockedView({ lock, onUnlock, onSetUp }: LockedViewProps) {
  return (
    <section data-locked-view={lock} aria-label={LOCK_TEXTS.header} className="flex flex-col gap-3 rounded border border-neutral-200 p-6">
      <p className="text-sm font-medium">{LOCK_TEXTS.header}</p>
      {lock === 'loading' && (
        <div aria-busy="true">
          <Spinner />
        </div>
      )}
      {lock === 'not-set-up' && (
        <>
          <p>{LOCK_TEXTS.notSetUp}</p>
          <div>
            <Button onClick={onSetUp}>{LOCK_TEXTS.setUp}</Button>
          </div>
        </>
      )}
      {lock === 'locked' && (
        <>
          <p>{LOCK_TEXTS.locked}</p>
          <UnlockForm onUnlock={onUnlock} />
        </>
      )}
      {lock === 'waiting' && <p>{LOCK_TEXTS.waiting}</p>}
    </section>
  );
}

export const encryptionSettingsPath = (workspaceId: string) => '/w/' + encodeURIComponent(workspaceId) + '/settings/encryption';

/** The top bar's mark of an encrypted page. */
export function EncryptedBadge() {
  return (
    <span role="img" aria-label={LOCK_TEXTS.header} title={LOCK_TEXTS.header} className="p-1 opacity-60">
      <Lock size={16} />
    </span>
  );
}
