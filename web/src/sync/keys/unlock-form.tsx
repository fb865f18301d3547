// The unlock form of locked pages and the settings: a passphrase, or a recovery key after the switch.
import { useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { TextInput } from '../../ui/text-input';
import { WorkspaceRequestError } from '../../session/errors';
import type { UnlockSecret } from './key-set';
import { UnlockError } from './unlock-error';

export const UNLOCK_FORM_TEXTS = {
  passphrase: 'Encryption passphrase',
  recoveryKey: 'Recovery key',
  recoveryPlaceholder: 'ZQRK-…',
  useRecovery: 'Use recovery key instead',
  usePassphrase: 'Use passphrase instead',
  checking: 'Checking…',
  unlock: 'Unlock',
  unlockedToast: 'Encrypted pages unlocked',
} as const;

const SERVER_TEXTS: Record<string, string> = {
  KEY_EXISTS: 'Encryption was set up on another device just now. Unlock with that passphrase instead.',
  KEY_MISMATCH: 'Your key changed on another device. Reload and try again.',
};
export const UNREACHABLE = "Can't reach the server. Check your connection and try again.";
export const SOMETHING_WRONG = 'Something went wrong. Try again.';

export function unlockErrorText(error: unknown): string {
  if (error instanceof UnlockError) return error.message;
  if (error instanceof WorkspaceRequestError) {
    if (error.status === 0) return UNREACHABLE;
    if (error.code && SERVER_TEXTS[error.code]) return SERVER_TEXTS[error.code];
  }
  return error instanceof Error && error.message ? error.message : SOMETHING_WRONG;
}

export interface UnlockFormProps {
  onUnlock(secret: UnlockSecret): Promise<void>;
  submitLabel?: string;
}

export function UnlockForm({ onUnlock, submitLabel = UNLOCK_FORM_TEXTS.unlock }: UnlockFormProps) {
  const [useRecovery, setUseRecovery] = useState(false);
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !value.trim()) return;
    setBusy(true);
    setError(null);
    try {
      await onUnlock(useRecovery ? { recoveryKey: value } : { passphrase: value });
    } catch (failure) {
      setError(unlockErrorText(failure));
    } finally {
      setBusy(false);
    }
  }

  function switchMethod() {
    setUseRecovery(!useRecovery);
    setValue('');
    setError(null);
  }

  const label = useRecovery ? UNLOCK_FORM_TEXTS.recoveryKey : UNLOCK_FORM_TEXTS.passphrase;
  return (
    <form className="flex flex-col gap-2" onSubmit={submit}>
      <label className="flex flex-col gap-1 text-sm">
        <span>{label}</span>
        <TextInput
          label={label}
          type={useRecovery ? 'text' : 'password'}
          placeholder={useRecovery ? UNLOCK_FORM_TEXTS.recoveryPlaceholder : undefined}
          autoComplete="off"
          spellCheck={false}
          value={value}
          onChange={(event) => setValue(event.target.value)}
        />
      </label>
      {error ? (
        <p role="alert" className="text-sm text-red-600">
          {error}
        </p>
      ) : null}
      <div className="flex items-center gap-2">
        <Button type="submit" disabled={busy || !value.trim()}>
          {busy ? UNLOCK_FORM_TEXTS.checking : submitLabel}
        </Button>
        <Button variant="ghost" onClick={switchMethod}>
          {useRecovery ? UNLOCK_FORM_TEXTS.usePassphrase : UNLOCK_FORM_TEXTS.useRecovery}
        </Button>
      </div>
    </form>
  );
}
