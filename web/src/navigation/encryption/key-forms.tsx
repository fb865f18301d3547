// The forms the encryption settings and their dialogs share: a new passphrase with its checks and strength, and
// the recovery key panel that cannot be left before the person says the key is saved.
import { useState } from 'react';
import { Button } from '../../ui/button';
import { showNotice } from '../../ui/notice';
import { MIN_PASSPHRASE, PASSPHRASES_DIFFER, PASSPHRASE_TOO_SHORT, passphraseStrength, STRENGTH_LABELS } from '../../sync/keys/passphrase-rule';
import { printRecoveryFile, recoveryFileText, saveRecoveryFile } from '../../sync/keys/recovery-file';
import { unlockErrorText } from '../../sync/keys/unlock-form';

export function PassphraseForm({ label, submit, busyLabel, onSubmit, onCancel, extra, blocked = false, destructive = false }: { label: string; submit: string; busyLabel: string; onSubmit(passphrase: string): Promise<void>; onCancel?(): void; extra?: React.ReactNode; blocked?: boolean; destructive?: boolean }) {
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
