// "/reset-password?token=…": the new password for the account the mailed link names.
import { useState, type FormEvent } from 'react';
import { useRouter, useSearch } from '@tanstack/react-router';
import { Button } from '../../ui/button';
import { resetPassword } from '../use-session';
import { AuthCard, CardLink, Field, InlineError } from './auth-card';
import { authErrorText, checkPassword } from './auth-error-text';
import { useFormAction } from './use-form-action';

export const RESET_TEXT = {
  invalidTitle: 'This link is not valid',
  invalidDescription: 'Ask the server operator for a new reset link.',
  goToSignIn: 'Go to sign in',
  title: 'Choose a new password',
  description: 'You will be signed out everywhere and asked to sign in again.',
  password: 'New password',
  hint: 'At least 10 characters.',
  submit: 'Set new password',
  submitting: 'Saving…',
};

export function ResetPasswordScreen() {
  const router = useRouter();
  const { token } = useSearch({ strict: false }) as { token?: string };
  const [password, setPassword] = useState('');
  const { busy, error, setError, run } = useFormAction();

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy || !token) return;
    const refused = checkPassword(password);
    if (refused) return setError(refused);
    void run(async () => {
      await resetPassword({ token, newPassword: password });
      router.history.replace('/sign-in');
    }, (failure) => authErrorText(failure, 'reset-password'));
  }

  if (!token) {
    return (
      <AuthCard screen="reset-password" title={RESET_TEXT.invalidTitle} description={RESET_TEXT.invalidDescription}>
        <CardLink to="/sign-in">{RESET_TEXT.goToSignIn}</CardLink>
      </AuthCard>
    );
  }
  return (
    <AuthCard screen="reset-password" title={RESET_TEXT.title} description={RESET_TEXT.description}>
      <form onSubmit={submit} className="flex flex-col gap-4">
        <Field
          label={RESET_TEXT.password}
          name="new-password"
          type="password"
          autoComplete="new-password"
          autoFocus
          required
          hint={RESET_TEXT.hint}
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <InlineError text={error} />
        <Button type="submit" className="justify-center" disabled={busy}>
          {busy ? RESET_TEXT.submitting : RESET_TEXT.submit}
        </Button>
      </form>
    </AuthCard>
  );
}
