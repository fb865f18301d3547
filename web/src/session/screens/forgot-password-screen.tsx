// "/forgot-password": asks the server to mail a link to choose a new password.
import { useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { requestPasswordReset, useServerInfo } from '../use-session';
import { AuthCard, CardLink, Field, FooterLink, InlineError } from './auth-card';
import { authErrorText } from './auth-error-text';
import { useFormAction } from './use-form-action';

export const FORGOT_TEXT = {
  title: 'Reset your password',
  noEmail: "This server doesn't send email. Ask your server admin to reset it.",
  sentTitle: 'Check your inbox',
  sent: 'If an account exists for that email, we sent a reset link.',
  description: "Enter your email and we'll send you a link to choose a new password.",
  email: 'Email',
  submit: 'Send reset link',
  submitting: 'Sending…',
  back: 'Back to sign in',
};

export function ForgotPasswordScreen() {
  const info = useServerInfo();
  const [email, setEmail] = useState('');
  const [sent, setSent] = useState(false);
  const { busy, error, run } = useFormAction();

  function submit(event: FormEvent) {
    event.preventDefault();
    void run(async () => {
      await requestPasswordReset(email.trim());
      setSent(true);
    }, (failure) => authErrorText(failure));
  }

  if (info.isPending) return <AuthCard screen="forgot-password" title={FORGOT_TEXT.title} />;
  if (!info.data?.email) {
    return (
      <AuthCard screen="forgot-password" title={FORGOT_TEXT.title} description={FORGOT_TEXT.noEmail}>
        <CardLink to="/sign-in">{FORGOT_TEXT.back}</CardLink>
      </AuthCard>
    );
  }
  if (sent) {
    return (
      <AuthCard screen="forgot-password" title={FORGOT_TEXT.sentTitle} description={FORGOT_TEXT.sent}>
        <CardLink to="/sign-in">{FORGOT_TEXT.back}</CardLink>
      </AuthCard>
    );
  }
  return (
    <AuthCard screen="forgot-password" title={FORGOT_TEXT.title} description={FORGOT_TEXT.description} footer={<FooterLink to="/sign-in">{FORGOT_TEXT.back}</FooterLink>}>
      <form onSubmit={submit} className="flex flex-col gap-4">
        <Field label={FORGOT_TEXT.email} name="email" type="email" autoComplete="email" autoFocus required value={email} onChange={(e) => setEmail(e.target.value)} />
        <InlineError text={error} />
        <Button type="submit" className="justify-center" disabled={busy}>
          {busy ? FORGOT_TEXT.submitting : FORGOT_TEXT.submit}
        </Button>
      </form>
    </AuthCard>
  );
}
