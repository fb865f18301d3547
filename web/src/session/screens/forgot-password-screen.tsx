// "/forgot-password": asks the server to mail a link to choose a new password.
import { useState } from 'react';
import { requestPasswordReset, useServerInfo } from '../use-session';
import { AuthCard, CardLink, FooterLink } from './auth-card';
import { EmailRequestForm } from './email-request-form';

export const FORGOT_TEXT = {
  title: 'Reset your password',
  noEmail: "This server doesn't send email. Ask your server admin to reset it.",
  sentTitle: 'Check your inbox',
  sent: 'If an account exists for that email, we sent a reset link.',
  description: "Enter your email and we'll send you a link to choose a new password.",
  submit: 'Send reset link',
  submitting: 'Sending…',
  back: 'Back to sign in',
};

export function ForgotPasswordScreen() {
  const info = useServerInfo();
  const [sent, setSent] = useState(false);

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
      <EmailRequestForm send={requestPasswordReset} onSent={() => setSent(true)} label={FORGOT_TEXT.submit} busyLabel={FORGOT_TEXT.submitting} />
    </AuthCard>
  );
}
