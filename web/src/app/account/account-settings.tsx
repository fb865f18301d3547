// The account page of the settings: who is signed in, the password, Google, signing out and deleting the account.
// Before the server has an account, or while signed out, it says so and points to the screen that changes it.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Link, useRouter, useRouterState } from '@tanstack/react-router';
import { toast } from 'sonner';
import { DELETE_REAUTH_USER_KEY } from '../../model/names/storage-keys';
import { getNativePlatform, getServerUrl, isNativeApp, publicBaseUrl } from '../../session/connection';
import { authErrorText } from '../../session/screens/auth-error-text';
import { useOAuthErrorParam } from '../../session/screens/use-oauth-error-param';
import type { AuthSession, ServerInfo } from '../../session/server-info-shape';
import { setContinueLocal } from '../../session/server-state';
import { reauthElsewhereText } from '../../session/use-app-google';
import { disconnectServer, useAccountMethods, useConnectGoogle, useDisconnectGoogle, useRequestPasswordReset, useServerInfo, useSession } from '../../session/use-session';
import { Button } from '../../ui/button';
import { clearPendingUpload } from '../../workspaces/pending-upload';
import { accountPath } from './account-path';
import { ChangePasswordDialog, DeleteAccountDialog, GooglePasswordDialog } from './account-dialogs';
import { ACCOUNT_TEXT, REAUTH_REQUIRED } from './account-texts';
import { useSignOutDialog, type SignOutDialogHandle } from './sign-out-dialog';

/** The workspace the page is shown in, from the address; null outside one. */
export function useCurrentWorkspaceId(): string | null {
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  return /^\/w\/([^/]+)/.exec(pathname)?.[1] ?? null;
}

/** Reads the mark of the user who left to sign in again before deleting; reading removes it. */
export function takeReauthMark(): string | null {
  try {
    const value = sessionStorage.getItem(DELETE_REAUTH_USER_KEY);
    sessionStorage.removeItem(DELETE_REAUTH_USER_KEY);
    return value || null;
  } catch {
    return null;
  }
}

export function AccountSettings() {
  // Held above the signed-in rows: the session ends while the dialog still works, and it must stay up meanwhile.
  const signOut = useSignOutDialog();
  return (
    <>
      <AccountState signOut={signOut} />
      {signOut.dialog}
    </>
  );
}

function AccountState({ signOut }: { signOut: SignOutDialogHandle }) {
  const info = useServerInfo();
  const session = useSession();
  if (info.data === undefined) return null;
  if (info.data?.hasUsers === false) return <NotSetUp />;
  if (info.data && session.status === 'pending') return null;
  if (!session.data) return <SignedOut />;
  return <SignedIn info={info.data} session={session.data} signOut={signOut} />;
}

function Card({ children }: { children: ReactNode }) {
  return <section className="flex flex-col gap-2 rounded-xl border border-black/10 p-4 dark:border-white/10">{children}</section>;
}

function LinkButton({ to, children }: { to: string; children: ReactNode }) {
  return (
    <Link to={to} className="inline-flex h-9 w-fit items-center rounded-md bg-neutral-900 px-3 text-sm font-medium text-white hover:bg-neutral-800 dark:bg-neutral-100 dark:text-neutral-900">
      {children}
    </Link>
  );
}

function NotSetUp() {
  const client = useQueryClient();
  const router = useRouter();
  const canDisconnect = isNativeApp() && Boolean(getServerUrl());
  async function disconnect() {
    setContinueLocal(false);
    clearPendingUpload();
    await disconnectServer(client);
    router.history.replace('/');
  }
  return (
    <Card>
      <h2 className="text-base font-semibold">{ACCOUNT_TEXT.title}</h2>
      <p className="text-sm font-medium">{ACCOUNT_TEXT.notSetUp}</p>
      <p className="text-sm opacity-70">{ACCOUNT_TEXT.notSetUpBody}</p>
      <div className="flex gap-2">
        <LinkButton to="/setup/admin">{ACCOUNT_TEXT.createAdmin}</LinkButton>
        {canDisconnect && (
          <Button variant="outline" onClick={() => void disconnect()}>
            {ACCOUNT_TEXT.disconnect}
          </Button>
        )}
      </div>
    </Card>
  );
}

function SignedOut() {
  return (
    <Card>
      <h2 className="text-base font-semibold">{ACCOUNT_TEXT.title}</h2>
      <p className="text-sm font-medium">{ACCOUNT_TEXT.notSignedIn}</p>
      <p className="text-sm opacity-70">{ACCOUNT_TEXT.notSignedInBody}</p>
      <LinkButton to="/sign-in">{ACCOUNT_TEXT.signIn}</LinkButton>
    </Card>
  );
}

function Row({ row, title, children, action }: { row: string; title: string; children?: ReactNode; action?: ReactNode }) {
  return (
    <div data-row={row} className="flex flex-wrap items-center justify-between gap-3 border-b border-black/5 py-3 last:border-0 dark:border-white/10">
      <div className="min-w-0 flex-1">
        <h3 className="text-sm font-medium">{title}</h3>
        {children && <div className="text-sm opacity-70">{children}</div>}
      </div>
      {action && <div className="flex gap-2">{action}</div>}
    </div>
  );
}

type Dialog = 'change-password' | 'google-password' | 'delete' | null;

function SignedIn({ info, session, signOut }: { info: ServerInfo | null; session: AuthSession; signOut: SignOutDialogHandle }) {
  const router = useRouter();
  const { user } = session;
  const workspaceId = useCurrentWorkspaceId();
  const oauthError = useOAuthErrorParam();
  const methods = useAccountMethods(true);
  const hasPassword = methods.data?.password ?? true;
  const google = methods.data?.google ?? null;
  const native = isNativeApp();
  const [dialog, setDialog] = useState<Dialog>(null);
  const resetRequest = useRequestPasswordReset();
  const connect = useConnectGoogle();
  const disconnect = useDisconnectGoogle();
  const search = useRouterState({ select: (state) => state.location.searchStr });
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const returned = useRef(false);

  // Back from a browser sign-in made to confirm a deletion: the same person goes on deleting, another is told.
  useEffect(() => {
    const params = new URLSearchParams(search);
    if (params.get('delete') !== '1' || returned.current) return;
    returned.current = true;
    const mark = takeReauthMark();
    if (mark === user.id) setDialog('delete');
    else if (mark) toast.success(reauthElsewhereText(user.email));
    params.delete('delete');
    const rest = params.toString();
    router.history.replace(pathname + (rest ? '?' + rest : ''));
  }, [search, pathname, router, user.id, user.email]);

  function connectGoogle() {
    if (!workspaceId) return;
    const path = accountPath(workspaceId);
    connect.mutate(
      { callbackURL: path, errorCallbackURL: path },
      {
        onError: (failure) => {
          if ((failure as { code?: string }).code === REAUTH_REQUIRED) setDialog('google-password');
          else toast.error(authErrorText(failure));
        },
      },
    );
  }

  function setPassword() {
    resetRequest.mutate(user.email, {
      onSuccess: () => toast.success(ACCOUNT_TEXT.resetSent),
      onError: (failure) => toast.error(authErrorText(failure)),
    });
  }

  async function openWebApp() {
    try {
      const platform = getNativePlatform();
      if (!platform) throw new Error('no host');
      await platform.openExternal(new URL('/', publicBaseUrl(info)).href);
    } catch {
      toast.error(ACCOUNT_TEXT.openFailed);
    }
  }

  const passwordRow = hasPassword ? (
    <Row row="password" title={ACCOUNT_TEXT.password} action={<Button variant="outline" onClick={() => setDialog('change-password')}>{ACCOUNT_TEXT.changePassword}</Button>}>
      {ACCOUNT_TEXT.passwordBody}
    </Row>
  ) : info?.email ? (
    <Row row="password" title={ACCOUNT_TEXT.password} action={<Button variant="outline" disabled={resetRequest.isPending} onClick={setPassword}>{ACCOUNT_TEXT.setPassword}</Button>}>
      {ACCOUNT_TEXT.googleOnlyMail}
    </Row>
  ) : (
    <Row row="password" title={ACCOUNT_TEXT.password}>
      {ACCOUNT_TEXT.googleOnlyNoMail}
    </Row>
  );

  const googleAction = google ? (
    hasPassword ? (
      <Button
        variant="outline"
        disabled={disconnect.isPending}
        onClick={() => disconnect.mutate(undefined, { onSuccess: () => toast.success(ACCOUNT_TEXT.googleDisconnected), onError: () => toast.error(ACCOUNT_TEXT.googleDisconnectFailed) })}
      >
        {ACCOUNT_TEXT.disconnect}
      </Button>
    ) : null
  ) : native ? (
    <Button variant="outline" onClick={() => void openWebApp()}>
      {ACCOUNT_TEXT.openWebApp}
    </Button>
  ) : (
    <Button variant="outline" disabled={connect.isPending} onClick={connectGoogle}>
      {ACCOUNT_TEXT.connectGoogle}
    </Button>
  );

  return (
    <div data-account="" className="flex flex-col">
      <Row row="name" title={ACCOUNT_TEXT.name}>
        {user.name}
      </Row>
      <Row row="email" title={ACCOUNT_TEXT.email}>
        {user.email}
      </Row>
      {oauthError && (
        <p role="alert" className="py-2 text-sm text-red-600">
          {oauthError}
        </p>
      )}
      {passwordRow}
      {(info?.auth?.google === true || google) && (
        <Row row="google" title={ACCOUNT_TEXT.google} action={googleAction}>
          {google ? ACCOUNT_TEXT.connectedAs(google.email) : native ? ACCOUNT_TEXT.connectHost : ACCOUNT_TEXT.connectBrowser}
        </Row>
      )}
      <Row
        row="sign-out"
        title={ACCOUNT_TEXT.signOut}
        action={
          <>
            <Button variant="outline" disabled={signOut.pending} onClick={signOut.signOut}>
              {ACCOUNT_TEXT.signOut}
            </Button>
            <Button variant="outline" disabled={signOut.pending} onClick={signOut.signOutEverywhere}>
              {ACCOUNT_TEXT.signOutEverywhere}
            </Button>
          </>
        }
      >
        {ACCOUNT_TEXT.signOutBody}
      </Row>
      <Row row="delete" title={ACCOUNT_TEXT.deleteAccount} action={<Button variant="destructive" onClick={() => setDialog('delete')}>{ACCOUNT_TEXT.deleteAccount}</Button>}>
        {ACCOUNT_TEXT.deleteBody}
      </Row>
      {dialog === 'change-password' && <ChangePasswordDialog onClose={() => setDialog(null)} />}
      {dialog === 'google-password' && (
        <GooglePasswordDialog
          email={user.email}
          onClose={() => setDialog(null)}
          onConfirmed={() => {
            setDialog(null);
            connectGoogle();
          }}
        />
      )}
      {dialog === 'delete' && (
        <DeleteAccountDialog
          user={user}
          hasPassword={hasPassword}
          workspaceId={workspaceId}
          onClose={() => setDialog(null)}
          onDeleted={() => {
            setDialog(null);
            signOut.afterDeletion();
          }}
        />
      )}
    </div>
  );
}
