// The account key dialogs of the encryption settings: a new passphrase (after proving the current secret), and a
// new recovery key (shown once). Neither closes while it works, nor while a new key waits to be saved.
import { useState } from 'react';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showNotice } from '../../ui/notice';
import type { UnlockSecret } from '../../sync/keys/key-set';
import type { E2eeAccount } from '../../sync/keys/use-e2ee-account';
import { UnlockForm } from '../../sync/keys/unlock-form';
import { PassphraseForm, RecoveryKeyPanel } from './key-forms';

export const ACCOUNT_DIALOG_TEXTS = {
  changeTitle: 'Change passphrase',
  changeFirst: 'First, enter your current passphrase or your recovery key.',
  changeSecond: 'Choose the new passphrase. Your recovery key keeps working.',
  next: 'Next',
  newPassphrase: 'New passphrase',
  changing: 'Changing…',
  changed: 'Passphrase changed',
  recoveryTitle: 'New recovery key',
  recoveryFirst: 'Enter your current passphrase or recovery key. The new key replaces the old one.',
  makeKey: 'Make new key',
  recoveryShown: 'Save this key now. Your old recovery key no longer works.',
  done: 'Done',
};

/** Runs `work` with `busy` set, so the dialog refuses to close meanwhile. */
function useBusy(): [boolean, <T>(work: () => Promise<T>) => Promise<T>] {
  const [busy, setBusy] = useState(false);
  const run = async <T,>(work: () => Promise<T>) => {
    setBusy(true);
    try {
      return await work();
    } finally {
      setBusy(false);
    }
  };
  return [busy, run];
}

export function ChangePassphraseDialog({ account, onClose }: { account: Pick<E2eeAccount, 'unlock' | 'changePassphrase'>; onClose(): void }) {
  const [current, setCurrent] = useState<UnlockSecret | null>(null);
  const [busy, run] = useBusy();
  const t = ACCOUNT_DIALOG_TEXTS;
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title={t.changeTitle} description={current ? t.changeSecond : t.changeFirst}>
        {current ? (
          <PassphraseForm
            label={t.newPassphrase}
            submit={t.changeTitle}
            busyLabel={t.changing}
            onCancel={onClose}
            onSubmit={(next) =>
              run(async () => {
                await account.changePassphrase({ current, next });
                showNotice(t.changed);
                onClose();
              })
            }
          />
        ) : (
          <div className="mt-3">
            <UnlockForm
              submitLabel={t.next}
              onUnlock={(secret) =>
                run(async () => {
                  // Proves the secret before the new passphrase is asked for; the account is unlocked already.
                  await account.unlock(secret);
                  setCurrent(secret);
                })
              }
            />
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

export function NewRecoveryKeyDialog({ account, onClose }: { account: Pick<E2eeAccount, 'newRecoveryKey'>; onClose(): void }) {
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const [busy, run] = useBusy();
  const t = ACCOUNT_DIALOG_TEXTS;
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && !recoveryKey && onClose()}>
      <DialogContent title={t.recoveryTitle} description={recoveryKey ? t.recoveryShown : t.recoveryFirst}>
        {recoveryKey ? (
          <RecoveryKeyPanel recoveryKey={recoveryKey} closeLabel={t.done} onClose={onClose} />
        ) : (
          <div className="mt-3">
            <UnlockForm submitLabel={t.makeKey} onUnlock={(secret) => run(async () => setRecoveryKey(await account.newRecoveryKey(secret)))} />
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
