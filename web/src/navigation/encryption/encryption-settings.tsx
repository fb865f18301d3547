// The workspace's encryption settings: setting encryption up (passphrase, then the recovery key), unlocking,
// locking this device, whether new pages start encrypted, and resetting. Shown while the server offers encryption
// and someone is signed in.
import { useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showNotice } from '../../ui/notice';
import { Spinner } from '../../ui/spinner';
import { getEncryptNewPages, setEncryptNewPages } from '../../documents/user-doc';
import { nodesMap } from '../../model/node-record';
import { fingerprintDisplay } from '../../sync/e2ee-core';
import { useE2eeAccount, type E2eeAccount } from '../../sync/keys/use-e2ee-account';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { MIN_PASSPHRASE, PASSPHRASES_DIFFER, PASSPHRASE_TOO_SHORT, passphraseStrength, STRENGTH_LABELS } from '../../sync/keys/passphrase-rule';
import { printRecoveryFile, recoveryFileText, saveRecoveryFile } from '../../sync/keys/recovery-file';
import { UnlockForm, unlockErrorText, UNLOCK_FORM_TEXTS } from '../../sync/keys/unlock-form';
import { resetAllowed, resetWarning } from './settings-texts';

type Account = Pick<E2eeAccount, 'enabled' | 'state' | 'record' | 'retry' | 'setup' | 'unlock' | 'lock' | 'reset'>;

function PassphraseForm({ label, submit, busyLabel, onSubmit, onCancel, extra, blocked = false, destructive = false }: { label: string; submit: string; busyLabel: string; onSubmit(passphrase: string): Promise<void>; onCancel?(): void; extra?: React.ReactNode; blocked?: boolean; destructive?: boolean }) {
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const problem = first.length < MIN_PASSPHRASE ? PASSPHRASE_TOO_SHORT : first !== second ? PASSPHRASES_DIFFER : null;
  const strength = passphraseStrength(first);
  async function send(event: React.FormEvent) {
    event.preventDefault();
    setTried(true);
    if (problem || busy || blocked) return;
    setBusy(true);
    setFailure(null);
    try {
      await onSubmit(first);
    } catch (error) {
      setFailure(unlockErrorText(error));
    } finally {
      setBusy(false);
    }
  }
  return (
    <form onSubmit={(event) => void send(event)} className="mt-3 flex flex-col gap-2">
      <label className="flex flex-col gap-1 text-sm">
        {label}
        <input type="password" autoComplete="new-password" value={first} onChange={(event) => setFirst(event.target.value)} className="rounded border px-2 py-1" />
        <span className="text-xs opacity-70">At least 12 characters. Use something other than your login password.</span>
      </label>
      {first !== '' && (
        <div data-strength={strength} className="flex items-center gap-2 text-xs">
          {[1, 2, 3, 4].map((segment) => (
            <span key={segment} className={`h-1 w-8 rounded ${segment <= strength ? 'bg-green-600' : 'bg-neutral-300'}`} />
          ))}
          <span>{STRENGTH_LABELS[strength]}</span>
        </div>
      )}
      <label className="flex flex-col gap-1 text-sm">
        Type it again
        <input type="password" autoComplete="new-password" value={second} onChange={(event) => setSecond(event.target.value)} className="rounded border px-2 py-1" />
      </label>
      {extra}
      {tried && problem && <p role="alert" className="text-sm text-red-700">{problem}</p>}
      {failure && <p role="alert" className="text-sm text-red-700">{failure}</p>}
      <div className="flex gap-2">
        <Button type="submit" variant={destructive ? 'destructive' : 'primary'} disabled={busy || blocked}>
          {busy ? busyLabel : submit}
        </Button>
        {onCancel && (
          <Button type="button" variant="ghost" onClick={onCancel} disabled={busy}>
            Cancel
          </Button>
        )}
      </div>
    </form>
  );
}

export function RecoveryKeyPanel({ recoveryKey, closeLabel, onClose }: { recoveryKey: string; closeLabel: string; onClose(): void }) {
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const text = () => recoveryFileText(recoveryKey, new Date());
  return (
    <div data-recovery-panel="" className="mt-3 flex flex-col gap-2 text-sm">
      <p>If you forget your passphrase, this key is the only way back into your encrypted pages. We can't show it again or recover it for you.</p>
      <code className="select-all rounded bg-neutral-100 p-2 font-mono dark:bg-neutral-800">{recoveryKey}</code>
      <div className="flex gap-2">
        <Button size="sm" variant="outline" onClick={() => void saveRecoveryFile(text()).catch(() => showNotice("Couldn't save the file. Copy the key instead."))}>
          Download
        </Button>
        <Button
          size="sm"
          variant="outline"
          onClick={() =>
            void navigator.clipboard.writeText(recoveryKey).then(
              () => {
                setCopied(true);
                setTimeout(() => setCopied(false), 2000);
              },
              () => showNotice('Could not copy. Select the link and copy it by hand.'),
            )
          }
        >
          {copied ? 'Copied' : 'Copy'}
        </Button>
        <Button
          size="sm"
          variant="outline"
          onClick={() => {
            try {
              printRecoveryFile(text());
            } catch {
              showNotice('Printing is not available here. Download the key instead.');
            }
          }}
        >
          Print
        </Button>
      </div>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={saved} onChange={(event) => setSaved(event.target.checked)} />
        I've saved my recovery key
      </label>
      <div>
        <Button onClick={onClose} disabled={!saved}>
          {closeLabel}
        </Button>
      </div>
    </div>
  );
}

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

function ResetDialog({ account, encryptedPages, workspace, onClose }: { account: Account; encryptedPages: number; workspace: string; onClose(): void }) {
  const [typed, setTyped] = useState('');
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && !recoveryKey && onClose()}>
      <DialogContent title={recoveryKey ? 'Save your new recovery key' : 'Reset encryption?'} description={recoveryKey ? 'Encryption is reset. Members who have the keys can now approve your new key.' : resetWarning(encryptedPages, workspace, undefined)}>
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

export function encryptedPageCount(index: Y.Doc): number {
  let count = 0;
  nodesMap(index).forEach((node) => {
    if (node.get('encrypted') === true) count++;
  });
  return count;
}

export function EncryptionSettingsView({ account, user, index, workspaceName }: { account: Account; user: Y.Doc; index: Y.Doc; workspaceName: string }) {
  const [setupOpen, setSetupOpen] = useState(false);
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
      {resetting && <ResetDialog account={account} encryptedPages={encryptedPageCount(index)} workspace={workspaceName} onClose={() => setResetting(false)} />}
    </div>
  );
}

/** The route's screen: the signed-in account's state for the open workspace. */
export function EncryptionSettingsScreen() {
  const account = useE2eeAccount();
  const { userDoc, indexDoc, info } = useWorkspace();
  if (!account.enabled) return <p className="p-6">Encryption isn't offered here.</p>;
  return <EncryptionSettingsView account={account} user={userDoc} index={indexDoc} workspaceName={info.name} />;
}
