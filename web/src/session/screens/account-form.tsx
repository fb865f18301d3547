// The form that creates an account, shared by sign-up and the first administrator: name, e-mail and a password
// checked here before anything is sent.
import { useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '../../ui/button';
import { signUp } from '../use-session';
import { AuthRequestError } from '../errors';
import { Field, InlineError } from './auth-card';
import { authErrorText, checkPassword, isEmailNotVerified } from './auth-error-text';
import { useFormAction } from './use-form-action';

export const ACCOUNT_FORM_TEXT = {
  name: 'Name',
  email: 'Email',
  password: 'Password',
  passwordHint: 'At least 10 characters. A few words in a row works well.',
  creating: 'Creating…',
};

export function AccountForm({
  label,
  onCreated,
  onAdminExists,
  onNeedsVerification,
}: {
  label: string;
  onCreated: () => void;
  onAdminExists: () => void;
  onNeedsVerification: (email: string) => void;
}) {
  const client = useQueryClient();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const { busy, error, setError, run } = useFormAction();

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const refused = checkPassword(password);
    if (refused) return setError(refused);
    void run(
      async () => {
        await signUp(client, { name: name.trim(), email: email.trim(), password });
        onCreated();
      },
      (failure) => {
        // These two are steps of the flow, not errors to show.
        if (failure instanceof AuthRequestError && failure.code === 'ADMIN_EXISTS') onAdminExists();
        else if (isEmailNotVerified(failure)) onNeedsVerification(email.trim());
        else return authErrorText(failure, 'sign-up');
        return null;
      },
    );
  }

  return (
    <form onSubmit={submit} className="flex flex-col gap-4">
      <Field label={ACCOUNT_FORM_TEXT.name} name="name" autoComplete="name" autoFocus required value={name} onChange={(e) => setName(e.target.value)} />
      <Field label={ACCOUNT_FORM_TEXT.email} name="email" type="email" autoComplete="email" required value={email} onChange={(e) => setEmail(e.target.value)} />
      <Field
        label={ACCOUNT_FORM_TEXT.password}
        name="password"
        type="password"
        autoComplete="new-password"
        required
        hint={ACCOUNT_FORM_TEXT.passwordHint}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      <InlineError text={error} />
      <Button type="submit" className="justify-center" disabled={busy}>
        {busy ? ACCOUNT_FORM_TEXT.creating : label}
      </Button>
    </form>
  );
}
