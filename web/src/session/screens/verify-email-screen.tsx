// "/verify-email": asks for a new verification link, also where a failed verification link lands.
import { useEffect, useState } from 'react';
import { useRouter, useSearch } from '@tanstack/react-router';
import { sendVerificationEmail, useServerInfo, useSession } from '../use-session';
import { AuthCard, CardLink, FooterLink } from './auth-card';
import { EmailRequestForm } from './email-request-form';

export const VERIFY_TEXT = {
  expiredTitle: 'Verification link expired',
  expired: "Enter your email and we'll send you a new verification link.",
  invalidTitle: 'Verification link invalid',
  invalid: 'This link is invalid or has expired. Enter your email to get a new one.',
  title: 'Verify your email',
  description: "Enter your email and we'll send you a new verification link.",
  noEmail: "This server doesn't send email. Ask your server admin for help.",
  sentTitle: 'Check your inbox',
  sent: 'If an unverified account exists for that email, we sent a verification link.',
  submit: 'Send verification link',
  submitting: 'Sending…',
  back: 'Back to sign in',
};

export function verifyHeading(error: string | undefined): { title: string; description: string } {
  if (error === 'TOKEN_EXPIRED') return { title: VERIFY_TEXT.expiredTitle, description: VERIFY_TEXT.expired };
  if (error) return { title: VERIFY_TEXT.invalidTitle, description: VERIFY_TEXT.invalid };
  return { title: VERIFY_TEXT.title, description: VERIFY_TEXT.description };
}

export function VerifyEmailScreen() {
  const router = useRouter();
  const { error: linkError } = useSearch({ strict: false }) as { error?: string };
  const info = useServerInfo();
  const session = useSession();
  const [sent, setSent] = useState(false);
  const heading = verifyHeading(linkError);
  const leave = (info.isSuccess && info.data === null) || (session.data ? session.data.user.emailVerified !== false : false);

  useEffect(() => {
    if (leave) router.history.replace('/');
  }, [leave, router]);

  if (info.data && !info.data.email) {
    return (
      <AuthCard screen="verify-email" title={heading.title} description={VERIFY_TEXT.noEmail}>
        <CardLink to="/sign-in">{VERIFY_TEXT.back}</CardLink>
      </AuthCard>
    );
  }
  if (sent) return <AuthCard screen="verify-email" title={VERIFY_TEXT.sentTitle} description={VERIFY_TEXT.sent} />;
  return (
    <AuthCard screen="verify-email" title={heading.title} description={heading.description} footer={<FooterLink to="/sign-in">{VERIFY_TEXT.back}</FooterLink>}>
      <EmailRequestForm send={sendVerificationEmail} onSent={() => setSent(true)} label={VERIFY_TEXT.submit} busyLabel={VERIFY_TEXT.submitting} />
    </AuthCard>
  );
}
