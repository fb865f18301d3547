// The workspace's encryption settings: setting encryption up (passphrase, then the recovery key), unlocking, the
// account's fingerprint and whom this device trusts for the workspace's keys, a new passphrase or recovery key,
// locking this device, whether new pages start encrypted, and resetting. Shown while the server offers encryption
// and someone is signed in.
import { useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showNotice } from '../../ui/notice';
import { Spinner } from '../../ui/spinner';
import { getEncryptNewPages, setEncryptNewPages } from '../../documents/user-doc';
import { fingerprintDisplay } from '../../sync/e2ee-core';
import { useE2eeAccount, type E2eeAccount } from '../../sync/keys/use-e2ee-account';
import { UnlockForm, UNLOCK_FORM_TEXTS } from '../../sync/keys/unlock-form';
import { useWorkspaceKeys } from '../../sync/keys/use-workspace-keys';
import type { TrustResult } from '../../sync/keys/workspace-keys';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { ChangePassphraseDialog, NewRecoveryKeyDialog } from './account-dialogs';
import { PassphraseForm, RecoveryKeyPanel } from './key-forms';
import { TrustRows } from './trust-rows';
import { encryptedPageCount, resetAllowed, resetWarning } from './settings-texts';

type Account = Pick<E2eeAccount, 'enabled' | 'state' | 'record' | 'retry' | 'setup' | 'unlock' | 'lock' | 'reset' | 'changePassphrase' | 'newRecoveryKey'>;

/** What the workspace's keys say: whom this device trusts, and whether someone else holds the keys. */
export interface WorkspaceTrust {
  trust: TrustResult | null;
  nameOf(userId: string): string | null;
  othersHoldKeys: boolean | undefined;
}

const NO_TRUST: WorkspaceTrust = { trust: null, nameOf: () => null, othersHoldKeys: undefined };

function Card({ title, children }: { title?: string; children: React.ReactNode }) {
  return (
    <section className="mb-4 rounded border border-neutral-200 p-4 dark:border-neutral-700">
      {title && <h2 className="text-base font-semibold">{title}</h2>}
      {children}
    </section>
  );
}

function useEncryptNewPages(user: Y.Doc): boolean {
  const subscribe = (listener: () => void) => {
    user.on('update', listener);
    return () => user.off('update', listener);
  };
  return useSyncExternalStore(subscribe, () => getEncryptNewPages(user), () => getEncryptNewPages(user));
}

function NewPagesCard({ user, setUp }: { user: Y.Doc; setUp: boolean }) {
  const on = useEncryptNewPages(user);
  const [asking, setAsking] = useState(false);
  const toggle = () => {
    if (!on) return setAsking(true);
    setEncryptNewPages(user, false);
    showNotice("New pages won't be encrypted. Encrypted pages stay encrypted.");
  };
  return (
    <Card title="New pages">
      <label className="mt-2 flex items-center gap-2 text-sm">
        <input type="checkbox" role="switch" checked={on} disabled={!setUp} onChange={toggle} />
        Encrypt new pages automatically
      </label>
      <p className="text-xs opacity-70">{setUp ? 'New pages, canvases and databases you create in this workspace start encrypted.' : 'Set up encryption first'}</p>
      {asking && (
        <Dialog open onOpenChange={(open) => !open && setAsking(false)}>
          <DialogContent
            title="Encrypt every new page?"
            description="New pages, canvases and databases you create in this workspace will be end-to-end encrypted from the start. Only you and the members you approve can read them."
          >
            <ul className="mt-2 list-disc pl-5 text-sm">
              <li>Search finds them by title only, not by what's inside.</li>
              <li>Ask AI and AI agents (the CLI and MCP) can't read or change them.</li>
              <li>Titles and icons aren't encrypted.</li>
              <li>If you lose your passphrase and your recovery key, no one can open them, not even Norvane.</li>
            </ul>
            <p className="mt-2 text-sm">Pages you already have don't change. You can still decrypt a page from its menu.</p>
            <div className="mt-4 flex justify-end gap-2">
              <Button variant="ghost" onClick={() => setAsking(false)}>
                Cancel
              </Button>
              <Button
                onClick={() => {
                  setEncryptNewPages(user, true);
                  setAsking(false);
                }}
              >
                Turn on
              </Button>
            </div>
          </DialogContent>
        </Dialog>
      )}
    </Card>
  );
}

function ResetDialog({ account, encryptedPages, workspace, othersHoldKeys, onClose }: { account: Account; encryptedPages: number; workspace: string; othersHoldKeys: boolean | undefined; onClose(): void }) {
  const [typed, setTyped] = useState('');
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && !recoveryKey && onClose()}>
      <DialogContent title={recoveryKey ? 'Save your new recovery key' : 'Reset encryption?'} description={recoveryKey ? 'Encryption is reset. Members who have the keys can now approve your new key.' : resetWarning(encryptedPages, workspace, othersHoldKeys)}>
        {recoveryKey ? (
          <RecoveryKeyPanel recoveryKey={recoveryKey} closeLabel="Done" onClose={onClose} />
        ) : (
          <PassphraseForm
            label="New passphrase"
            submit="Reset encryption"
            busyLabel="Resetting…"
            onCancel={onClose}
            destructive
            blocked={!resetAllowed(typed)}
            extra={
              <label className="flex flex-col gap-1 text-sm">
                Type "RESET" to confirm
                <input data-reset-confirm="" value={typed} onChange={(event) => setTyped(event.target.value)} className="rounded border px-2 py-1" />
              </label>
            }
            onSubmit={async (passphrase) => {
              setBusy(true);
              try {
                setRecoveryKey(await account.reset(passphrase));
              } finally {
                setBusy(false);
              }
            }}
          />
        )}
      </DialogContent>
    </Dialog>
  );
}

export function EncryptionSettingsView({ account, user, index, workspaceName, keys = NO_TRUST }: { account: Account; user: Y.Doc; index: Y.Doc; workspaceName: string; keys?: WorkspaceTrust }) {
  const [setupOpen, setSetupOpen] = useState(false);
  const [dialog, setDialog] = useState<'passphrase' | 'recovery' | null>(null);
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const [resetting, setResetting] = useState(false);
  const { state } = account;
  if (!account.enabled) return null;
  let main: React.ReactNode;
  if (recoveryKey) {
    main = (
      <Card title="Encryption">
        <RecoveryKeyPanel recoveryKey={recoveryKey} closeLabel="Continue" onClose={() => setRecoveryKey(null)} />
      </Card>
    );
  } else if (state === 'loading') {
    main = (
      <Card title="Encryption">
        <p aria-busy="true" className="flex items-center gap-2 text-sm">
          <Spinner /> Loading…
        </p>
      </Card>
    );
  } else if (state === 'error') {
    main = (
      <Card>
        <p className="font-medium">Couldn't load your encryption settings</p>
        <p className="text-sm">Check your connection.</p>
        <Button onClick={account.retry}>Retry</Button>
      </Card>
    );
  } else if (state === 'not-set-up') {
    main = (
      <Card title="Encryption">
        <p className="text-sm">
          Encrypt a page, canvas or database so its content and files are encrypted on your devices before they sync. Norvane's servers can't read them. Titles and icons stay readable, so search and the sidebar still work.
        </p>
        {setupOpen ? (
          <PassphraseForm label="Encryption passphrase" submit="Continue" busyLabel="Setting up…" onCancel={() => setSetupOpen(false)} onSubmit={async (passphrase) => setRecoveryKey(await account.setup(passphrase))} />
        ) : (
          <Button onClick={() => setSetupOpen(true)}>Set up encryption</Button>
        )}
      </Card>
    );
  } else if (state === 'locked') {
    main = (
      <Card>
        <p className="font-medium">Encrypted pages are locked on this device</p>
        <p className="text-sm">Unlock once to open encrypted pages in every workspace of this account.</p>
        <UnlockForm
          onUnlock={async (secret) => {
            await account.unlock(secret);
            showNotice(UNLOCK_FORM_TEXTS.unlockedToast);
          }}
        />
      </Card>
    );
  } else {
    main = (
      <Card title="Encryption">
        <div className="mt-2 text-sm">
          <p className="font-medium">Your key's fingerprint</p>
          <p className="opacity-70">Members compare it before approving you. It changes only if you reset encryption.</p>
          <code data-fingerprint="">{account.record?.fingerprint ? fingerprintDisplay(account.record.fingerprint) : '—'}</code>
        </div>
        <TrustRows trust={keys.trust} nameOf={keys.nameOf} />
        <div className="mt-3 text-sm">
          <p className="font-medium">Passphrase</p>
          <p className="opacity-70">Change the passphrase that unlocks your encrypted pages.</p>
          <Button variant="outline" onClick={() => setDialog('passphrase')}>
            Change passphrase
          </Button>
        </div>
        <div className="mt-3 text-sm">
          <p className="font-medium">Recovery key</p>
          <p className="opacity-70">Make a new recovery key. The old one stops working.</p>
          <Button variant="outline" onClick={() => setDialog('recovery')}>
            New recovery key
          </Button>
        </div>
        <div className="mt-3 text-sm">
          <p className="font-medium">Lock encrypted pages on this device</p>
          <p className="opacity-70">Removes their keys and readable copies from this device until you unlock again. Other devices stay unlocked.</p>
          <Button variant="outline" onClick={() => void account.lock().then(() => showNotice('Encrypted pages locked'))}>
            Lock
          </Button>
        </div>
      </Card>
    );
  }
  const cards = !recoveryKey && (state === 'not-set-up' || state === 'locked' || state === 'unlocked');
  return (
    <div data-screen="encryption-settings" className="mx-auto max-w-[640px] p-6">
      {main}
      {cards && <NewPagesCard user={user} setUp={state !== 'not-set-up'} />}
      {cards && state !== 'not-set-up' && (
        <Card>
          <p className="font-medium">Lost your passphrase and recovery key?</p>
          <p className="text-sm">Resetting makes a new key. Pages you can't open with it stay encrypted.</p>
          <Button variant="destructive" onClick={() => setResetting(true)}>
            Reset encryption
          </Button>
        </Card>
      )}
      {resetting && <ResetDialog account={account} encryptedPages={encryptedPageCount(index)} workspace={workspaceName} othersHoldKeys={keys.othersHoldKeys} onClose={() => setResetting(false)} />}
      {dialog === 'passphrase' && <ChangePassphraseDialog account={account} onClose={() => setDialog(null)} />}
      {dialog === 'recovery' && <NewRecoveryKeyDialog account={account} onClose={() => setDialog(null)} />}
    </div>
  );
}

/** The route's screen: the signed-in account's state for the open workspace. */
export function EncryptionSettingsScreen() {
  const account = useE2eeAccount();
  const { userDoc, indexDoc, info, workspaceId, userId } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const sync = useSyncConnection();
  const workspaceKeys = useWorkspaceKeys({ workspaceId, synced: info.server === true && sync !== null, readOnly: reason !== null, connection: sync });
  const { view, members, trust } = workspaceKeys;
  const keys: WorkspaceTrust = {
    trust,
    nameOf: (id) => members.find((m) => m.userId === id)?.name || null,
    othersHoldKeys: view ? view.keyholders.some((id) => id !== userId) : undefined,
  };
  if (!account.enabled) return <p className="p-6">Encryption isn't offered here.</p>;
  return <EncryptionSettingsView account={account} user={userDoc} index={indexDoc} workspaceName={info.name} keys={keys} />;
}
