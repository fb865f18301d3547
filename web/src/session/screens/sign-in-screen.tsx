// "/sign-in": e-mail and password, Google, and the ways on from there (reset, sign-up, staying local).
import { useEffect, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { Button } from '../../ui/button';
import { clearPendingUpload } from '../../workspaces/pending-upload';
import { setContinueLocal } from '../server-state';
import { signIn, useServerInfo, useSession } from '../use-session';
import { AuthCard, Field, FooterLink, InlineError } from './auth-card';
import { authErrorText, isEmailNotVerified } from './auth-error-text';
import { GoogleSignInButton } from './google-sign-in-button';
import { syncAfterSignInText, useLocalWorkspaces } from './local-workspaces';
import { ResendButton } from './resend-button';
import { useFormAction } from './use-form-action';
import { useOAuthErrorParam } from './use-oauth-error-param';

export const SIGN_IN_TEXT = {
  title: 'Sign in',
  description: 'Use the account on your Norvane server.',
  email: 'Email',
  password: 'Password',
  forgot: 'Forgot password?',
  askAdmin: 'Forgot your password? Ask your server admin to reset it.',
  submit: 'Sign in',
  submitting: 'Signing in…',
  newHere: 'New here?',
  createAccount: 'Create an account',
  continueLocal: 'Continue without an account',
};

/** Leaves for "/" on this device only, forgetting a pending upload. */
export function continueWithoutAccount() {
  clearPendingUpload();
  setContinueLocal(true);
}

export function SignInScreen() {
  const router = useRouter();
  const client = useQueryClient();
  const info = useServerInfo();
  const session = useSession();
  const { hasLocal, pendingName } = useLocalWorkspaces();
  const oauthError = useOAuthErrorParam();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const { busy, error, run } = useFormAction();
  const [resendTo, setResendTo] = useState<string | null>(null);
  const leave = (info.isSuccess && info.data === null) || Boolean(session.data);

  useEffect(() => {
    if (leave) router.history.replace('/');
  }, [leave, router]);

  function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setResendTo(null);
    void run(
      async () => {
        await signIn(client, { email: email.trim(), password });
        setContinueLocal(false);
        router.history.replace('/');
      },
      (failure) => {
        if (isEmailNotVerified(failure) && info.data?.email === true && email.trim() !== '') setResendTo(email.trim());
        return authErrorText(failure, 'sign-in');
      },
    );
  }

  const footer = (
    <>
      {info.data?.signup === 'open' && (
        <span>
          {SIGN_IN_TEXT.newHere} <FooterLink to="/sign-up">{SIGN_IN_TEXT.createAccount}</FooterLink>
        </span>
      )}
      {hasLocal && (
        <FooterLink to="/" onClick={continueWithoutAccount}>
          {SIGN_IN_TEXT.continueLocal}
        </FooterLink>
      )}
    </>
  );

  return (
    <AuthCard screen="sign-in" title={SIGN_IN_TEXT.title} description={pendingName ? syncAfterSignInText(pendingName) : SIGN_IN_TEXT.description} footer={footer}>
      <GoogleSignInButton returnTo="/" errorReturnTo="/sign-in" />
      <InlineError text={oauthError} />
      <form onSubmit={submit} className="flex flex-col gap-4">
        <Field label={SIGN_IN_TEXT.email} name="email" type="email" autoComplete="email" autoFocus required value={email} onChange={(e) => setEmail(e.target.value)} />
        <Field
          label={SIGN_IN_TEXT.password}
          name="password"
          type="password"
          autoComplete="current-password"
          required
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        {info.data?.email ? (
          <FooterLink to="/forgot-password">{SIGN_IN_TEXT.forgot}</FooterLink>
        ) : (
          <p className="text-xs opacity-70">{SIGN_IN_TEXT.askAdmin}</p>
        )}
        <InlineError text={error} />
        {error && resendTo && <ResendButton email={resendTo} className="w-full justify-center" />}
        <Button type="submit" className="justify-center" disabled={busy}>
          {busy ? SIGN_IN_TEXT.submitting : SIGN_IN_TEXT.submit}
        </Button>
      </form>
    </AuthCard>
  );
}
