// "/forgot-password": asks the server to mail a link to choose a new password.
import { useRef, useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { requestPasswordReset, useServerInfo } from '../use-session';
import { AuthCard, CardLink, Field, FooterLink, InlineError } from './auth-card';
import { authErrorText } from './auth-error-text';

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
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await requestPasswordReset(email.trim());
      setSent(true);
    } catch (failure) {
      setError(authErrorText(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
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
