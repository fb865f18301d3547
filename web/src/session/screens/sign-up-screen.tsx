// "/sign-up": a new account on an open server, or the word that sign-up is closed.
import { useEffect, useState } from 'react';
import { useRouter } from '@tanstack/react-router';
import { setContinueLocal } from '../server-state';
import { useServerInfo, useSession } from '../use-session';
import { AccountForm } from './account-form';
import { AuthCard, CardLink, FooterLink } from './auth-card';
import { GoogleSignInButton } from './google-sign-in-button';
import { syncAfterSignInText, useLocalWorkspaces } from './local-workspaces';
import { ResendButton } from './resend-button';

export const SIGN_UP_TEXT = {
  title: 'Create an account',
  description: 'Your account lives on this Norvane server.',
  submit: 'Create account',
  haveAccount: 'Already have an account?',
  signIn: 'Sign in',
  closedTitle: 'Sign-up is closed',
  closedDescription: "This server doesn't accept new accounts. Ask its admin for an invitation.",
  goToSignIn: 'Go to sign in',
};

export const CHECK_INBOX = { title: 'Check your inbox', description: 'Check your inbox to verify your email, then sign in.' };

export function SignUpScreen() {
  const router = useRouter();
  const info = useServerInfo();
  const session = useSession();
  const { pendingName } = useLocalWorkspaces();
  const [verifying, setVerifying] = useState<string | null>(null);
  const signedIn = Boolean(session.data);

  useEffect(() => {
    if (signedIn) router.history.replace('/');
  }, [signedIn, router]);

  if (verifying !== null) {
    return (
      <AuthCard screen="sign-up" title={CHECK_INBOX.title} description={CHECK_INBOX.description}>
        {info.data?.email && <ResendButton email={verifying} className="w-full justify-center" />}
        <CardLink to="/sign-in">{SIGN_UP_TEXT.goToSignIn}</CardLink>
      </AuthCard>
    );
  }
  if (!info.data || signedIn) return <AuthCard screen="sign-up" title={SIGN_UP_TEXT.title} />;
  if (info.data.signup !== 'open') {
    return (
      <AuthCard screen="sign-up" title={SIGN_UP_TEXT.closedTitle} description={SIGN_UP_TEXT.closedDescription}>
        <CardLink to="/sign-in">{SIGN_UP_TEXT.goToSignIn}</CardLink>
      </AuthCard>
    );
  }
  return (
    <AuthCard
      screen="sign-up"
      title={SIGN_UP_TEXT.title}
      description={pendingName ? syncAfterSignInText(pendingName) : SIGN_UP_TEXT.description}
      footer={
        <span>
          {SIGN_UP_TEXT.haveAccount} <FooterLink to="/sign-in">{SIGN_UP_TEXT.signIn}</FooterLink>
        </span>
      }
    >
      <GoogleSignInButton returnTo="/" errorReturnTo="/sign-in" />
      <AccountForm
        label={SIGN_UP_TEXT.submit}
        onCreated={() => {
          setContinueLocal(false);
          router.history.replace('/');
        }}
        onAdminExists={() => router.history.replace('/sign-in')}
        onNeedsVerification={setVerifying}
      />
    </AuthCard>
  );
}
