// "/setup/admin": the first account of a new server, which becomes its admin.
import { useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { Button } from '../../ui/button';
import { getNativePlatform, getServerUrl } from '../connection';
import { setContinueLocal } from '../server-state';
import { disconnectServer, useServerInfo } from '../use-session';
import { AccountForm } from './account-form';
import { AuthCard, CardLink, FooterLink } from './auth-card';
import { useLocalWorkspaces } from './local-workspaces';
import { CHECK_INBOX } from './sign-up-screen';

export const ADMIN_TEXT = {
  title: 'Create the admin account',
  description: 'This is a new server. The first account becomes its admin.',
  submit: 'Create admin account',
  noServerTitle: 'No server found',
  noServerDescription: 'This page needs a Norvane server to talk to.',
  continueHere: 'Continue on this device',
  setUpTitle: 'This server is already set up',
  setUpDescription: 'An admin account exists. Sign in with it.',
  goToSignIn: 'Go to sign in',
  continueLocal: 'Continue without an account',
  otherServer: 'Use a different server',
};

export function AdminSetupScreen() {
  const router = useRouter();
  const client = useQueryClient();
  const info = useServerInfo();
  const { hasLocal } = useLocalWorkspaces();
  const [verifying, setVerifying] = useState(false);
  // Creating the account makes the server report users; this screen must not then call itself "already set up".
  const created = useRef(false);

  if (verifying) {
    return (
      <AuthCard screen="setup-admin" title={CHECK_INBOX.title} description={CHECK_INBOX.description}>
        <CardLink to="/sign-in">{ADMIN_TEXT.goToSignIn}</CardLink>
      </AuthCard>
    );
  }
  if (info.isSuccess && info.data === null) {
    return (
      <AuthCard screen="setup-admin" title={ADMIN_TEXT.noServerTitle} description={ADMIN_TEXT.noServerDescription}>
        <CardLink to="/">{ADMIN_TEXT.continueHere}</CardLink>
      </AuthCard>
    );
  }
  if (info.data?.hasUsers && !created.current) {
    return (
      <AuthCard screen="setup-admin" title={ADMIN_TEXT.setUpTitle} description={ADMIN_TEXT.setUpDescription}>
        <CardLink to="/sign-in">{ADMIN_TEXT.goToSignIn}</CardLink>
      </AuthCard>
    );
  }

  const otherServer = getNativePlatform() !== null && getServerUrl() !== null;
  const footer =
    hasLocal || otherServer ? (
      <>
        {hasLocal && (
          <FooterLink to="/" onClick={() => setContinueLocal(true)}>
            {ADMIN_TEXT.continueLocal}
          </FooterLink>
        )}
        {otherServer && (
          <Button type="button" variant="ghost" size="sm" onClick={() => void disconnectServer(client).then(() => router.history.replace('/'))}>
            {ADMIN_TEXT.otherServer}
          </Button>
        )}
      </>
    ) : undefined;

  return (
    <AuthCard screen="setup-admin" title={ADMIN_TEXT.title} description={ADMIN_TEXT.description} footer={footer}>
      <AccountForm
        label={ADMIN_TEXT.submit}
        onCreated={() => {
          created.current = true;
          setContinueLocal(false);
          router.history.push('/setup');
        }}
        onAdminExists={() => router.history.replace('/sign-in')}
        onNeedsVerification={() => {
          created.current = true;
          setVerifying(true);
        }}
      />
    </AuthCard>
  );
}
