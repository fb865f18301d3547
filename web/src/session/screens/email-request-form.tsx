// The one-field form of the screens that mail a link (a password reset, an e-mail verification): the trimmed
// address goes to `send`, and `onSent` follows its success.
import { useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { Field, InlineError } from './auth-card';
import { authErrorText } from './auth-error-text';
import { useFormAction } from './use-form-action';

export function EmailRequestForm({ send, onSent, label, busyLabel }: { send: (email: string) => Promise<unknown>; onSent: () => void; label: string; busyLabel: string }) {
  const [email, setEmail] = useState('');
  const { busy, error, run } = useFormAction();
  function submit(event: FormEvent) {
    event.preventDefault();
    void run(async () => {
      await send(email.trim());
      onSent();
    }, (failure) => authErrorText(failure));
  }
  return (
    <form onSubmit={submit} className="flex flex-col gap-4">
      <Field label="Email" name="email" type="email" autoComplete="email" autoFocus required value={email} onChange={(e) => setEmail(e.target.value)} />
      <InlineError text={error} />
      <Button type="submit" className="justify-center" disabled={busy}>
        {busy ? busyLabel : label}
      </Button>
    </form>
  );
}
