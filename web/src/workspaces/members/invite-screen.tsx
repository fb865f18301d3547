// "/invite/$token" (and "/invite", where a sign-in comes back to): who invited whom, then joining, declining, or
// signing in or up first. The lookup lives in the query cache only; the token in this tab's session storage.
import { useState, type FormEvent } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { Button } from '../../ui/button';
import { WorkspaceRequestError } from '../../session/errors';
import { setContinueLocal } from '../../session/server-state';
import { refreshAuthState, signIn, signOut, useServerInfo, useSession } from '../../session/use-session';
import { AuthCard, CardLink, Field, InlineError } from '../../session/screens/auth-card';
import { authErrorText, checkPassword } from '../../session/screens/auth-error-text';
import { GoogleSignInButton } from '../../session/screens/google-sign-in-button';
import { ResendButton } from '../../session/screens/resend-button';
import { CHECK_INBOX } from '../../session/screens/sign-up-screen';
import { useFormAction } from '../../session/screens/use-form-action';
import { useOAuthErrorParam } from '../../session/screens/use-oauth-error-param';
import { acceptInvite, declineInvite, lookUpInvite, signUpThroughInvite, type InviteLookup } from './member-calls';
import { forgetInviteToken, keptInviteToken } from './invite-token';
import { maskEmail } from './members-logic';
import { useJoinedWorkspace } from './joined-workspace';
import { roleLabel } from './role-labels';

export const INVITE_TEXT = {
  loading: 'Invitation',
  invalidTitle: 'This invite link is no longer valid',
  invalidText: 'It may have expired, been used, or been replaced by a newer one. Ask the person who invited you for a new one.',
  goHome: 'Go to Norvane',
  unreachableTitle: "Can't reach the server",
  unreachableText: 'Check your connection and try again.',
  tryAgain: 'Try again',
  joinTitle: 'Join workspace',
  join: 'Join',
  joining: 'Joining…',
  decline: 'Decline',
  declineFailed: "Couldn't decline. Try again.",
  wrongTitle: 'Wrong account',
  signOut: 'Sign out',
  signInTitle: 'Sign in to join',
  signUpTitle: 'Create your account',
  email: 'Email',
  name: 'Name',
  password: 'Password',
  passwordHint: 'At least 10 characters. A few words in a row works well.',
  signIn: 'Sign in',
  signingIn: 'Signing in…',
  create: 'Create account and join',
  creating: 'Creating…',
  goToSignIn: 'Go to sign in',
  accountExists: 'An account with this email already exists. Sign in to join.',
};

export const LOOKUP_FRESH_MS = 30_000;
const lookupKey = (token: string) => ['invite', token] as const;

export const invitedLine = (lookup: InviteLookup): string => {
  const role = roleLabel(lookup.role).toLowerCase();
  const article = /^[aeiou]/.test(role) ? 'an' : 'a';
  return `${lookup.inviterName} invited you to join ${lookup.workspaceName} as ${article} ${role}.`;
};

export const wrongAccountText = (invited: string, signedInAs: string) =>
  `This invite is for ${maskEmail(invited)}. You are signed in as ${signedInAs}.`;

export function joinErrorText(failure: unknown): string {
  if (failure instanceof WorkspaceRequestError && failure.code === 'EMAIL_MISMATCH') return 'This invite is for a different email address.';
  if (failure instanceof WorkspaceRequestError && failure.status === 404) return 'This invite link is no longer valid.';
  return "Couldn't join. Try again.";
}

export function inviteSignUpErrorText(failure: unknown): string {
  if (failure instanceof WorkspaceRequestError) {
    if (failure.code === 'MEMBER_LIMIT') return 'This server has reached its member limit. Ask the server admin.';
    if (failure.status === 404) return 'This invite link is no longer valid.';
    if (failure.status === 0) return "Can't reach the server. Check your connection and try again.";
  }
  return "Couldn't create the account. Try again.";
}

export type InviteState = 'invalid' | 'unreachable' | 'loading' | 'sign-in' | 'sign-up' | 'join' | 'wrong-account';

/** Which screen an invite shows, from its lookup and the session (undefined while either is pending). */
export function inviteState(
  lookup: { status: 'pending' } | { status: 'error'; error: unknown } | { status: 'success'; data: InviteLookup },
  session: { pending: boolean; email: string | null },
): InviteState {
  if (lookup.status === 'error') {
    return lookup.error instanceof WorkspaceRequestError && lookup.error.status === 404 ? 'invalid' : 'unreachable';
  }
  if (lookup.status === 'pending' || session.pending) return 'loading';
  if (session.email === null) return lookup.data.hasAccount ? 'sign-in' : 'sign-up';
  const same = session.email.trim().toLowerCase() === lookup.data.email.trim().toLowerCase();
  return same ? 'join' : 'wrong-account';
}

export function InviteScreen({ token: given }: { token?: string }) {
  const [token] = useState(() => given ?? keptInviteToken());
  if (!token) return <InvalidInvite />;
  return <InviteFor token={token} />;
}

function InvalidInvite() {
  return (
    <AuthCard screen="invite" title={INVITE_TEXT.invalidTitle} description={INVITE_TEXT.invalidText}>
      <CardLink to="/">{INVITE_TEXT.goHome}</CardLink>
    </AuthCard>
  );
}

function InviteFor({ token }: { token: string }) {
  const session = useSession();
  const lookup = useQuery({ queryKey: lookupKey(token), queryFn: () => lookUpInvite(token), staleTime: LOOKUP_FRESH_MS, retry: false });
  const [notice, setNotice] = useState<string | null>(null);
  const [verifying, setVerifying] = useState(false);

  const user = session.data?.user ?? null;
  const state = inviteState(
    lookup.isError ? { status: 'error', error: lookup.error } : lookup.data ? { status: 'success', data: lookup.data } : { status: 'pending' },
    { pending: session.isPending, email: user?.email ?? null },
  );
  if (state === 'invalid') return <InvalidInvite />;
  if (state === 'unreachable') {
    return (
      <AuthCard screen="invite" title={INVITE_TEXT.unreachableTitle} description={INVITE_TEXT.unreachableText}>
        <Button type="button" className="justify-center" onClick={() => void lookup.refetch()}>
          {INVITE_TEXT.tryAgain}
        </Button>
      </AuthCard>
    );
  }
  if (state === 'loading' || !lookup.data) return <AuthCard screen="invite" title={INVITE_TEXT.loading} />;
  const invite = lookup.data;
  if (verifying) return <CheckInbox email={invite.email} />;
  if (state === 'sign-in') return <SignInToJoin invite={invite} notice={notice} />;
  if (state === 'sign-up') {
    return (
      <CreateAndJoin
        token={token}
        invite={invite}
        onVerify={() => setVerifying(true)}
        onExists={(text) => {
          setNotice(text);
          void lookup.refetch();
        }}
      />
    );
  }
  if (state === 'wrong-account') return <WrongAccount invite={invite} signedInAs={user!.email} />;
  return <Join token={token} invite={invite} />;
}

function Join({ token, invite }: { token: string; invite: InviteLookup }) {
  const router = useRouter();
  const joined = useJoinedWorkspace();
  const join = useFormAction();
  const decline = useFormAction();
  const busy = join.busy || decline.busy;
  return (
    <AuthCard screen="invite" title={INVITE_TEXT.joinTitle} description={invitedLine(invite)}>
      <InlineError text={join.error ?? decline.error} />
      <div className="flex gap-2">
        <Button
          type="button"
          className="flex-1 justify-center"
          disabled={busy}
          onClick={() =>
            void join.run(async () => {
              const { workspaceId } = await acceptInvite(token);
              forgetInviteToken();
              await joined(workspaceId, invite.workspaceName, invite.role);
            }, joinErrorText)
          }
        >
          {join.busy ? INVITE_TEXT.joining : INVITE_TEXT.join}
        </Button>
        <Button
          type="button"
          variant="outline"
          className="flex-1 justify-center"
          disabled={busy}
          onClick={() =>
            void decline.run(async () => {
              await declineInvite(token);
              forgetInviteToken();
              router.history.replace('/');
            }, () => INVITE_TEXT.declineFailed)
          }
        >
          {INVITE_TEXT.decline}
        </Button>
      </div>
    </AuthCard>
  );
}

function WrongAccount({ invite, signedInAs }: { invite: InviteLookup; signedInAs: string }) {
  const client = useQueryClient();
  const action = useFormAction();
  return (
    <AuthCard screen="invite" title={INVITE_TEXT.wrongTitle} description={invitedLine(invite)}>
      <p className="text-sm">{wrongAccountText(invite.email, signedInAs)}</p>
      <InlineError text={action.error} />
      <Button type="button" className="justify-center" disabled={action.busy} onClick={() => void action.run(() => signOut(client), (f) => authErrorText(f, 'other'))}>
        {INVITE_TEXT.signOut}
      </Button>
    </AuthCard>
  );
}

function SignInToJoin({ invite, notice }: { invite: InviteLookup; notice: string | null }) {
  const client = useQueryClient();
  const oauthError = useOAuthErrorParam();
  const [password, setPassword] = useState('');
  const { busy, error, run } = useFormAction();
  function submit(event: FormEvent) {
    event.preventDefault();
    void run(async () => {
      await signIn(client, { email: invite.email, password });
      setContinueLocal(false);
    }, (failure) => authErrorText(failure, 'sign-in'));
  }
  return (
    <AuthCard screen="invite" title={INVITE_TEXT.signInTitle} description={invitedLine(invite)}>
      {notice && <p className="text-sm">{notice}</p>}
      <GoogleSignInButton returnTo="/invite" errorReturnTo="/invite" hint={invite.email} />
      <InlineError text={oauthError} />
      <form onSubmit={submit} className="flex flex-col gap-4">
        <Field label={INVITE_TEXT.email} name="email" type="email" value={invite.email} readOnly />
        <Field label={INVITE_TEXT.password} name="password" type="password" autoComplete="current-password" autoFocus required value={password} onChange={(e) => setPassword(e.target.value)} />
        <InlineError text={error} />
        <Button type="submit" className="justify-center" disabled={busy}>
          {busy ? INVITE_TEXT.signingIn : INVITE_TEXT.signIn}
        </Button>
      </form>
    </AuthCard>
  );
}

function CreateAndJoin({ token, invite, onVerify, onExists }: { token: string; invite: InviteLookup; onVerify: () => void; onExists: (text: string) => void }) {
  const client = useQueryClient();
  const info = useServerInfo();
  const joined = useJoinedWorkspace();
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const { busy, error, setError, run } = useFormAction();
  function submit(event: FormEvent) {
    event.preventDefault();
    const refused = checkPassword(password);
    if (refused) return setError(refused);
    void run(
      async () => {
        const answer = await signUpThroughInvite(token, name.trim(), password);
        forgetInviteToken();
        if (answer.verificationRequired) return onVerify();
        await refreshAuthState(client, false);
        await joined(answer.workspaceId, invite.workspaceName, invite.role);
      },
      (failure) => {
        if (failure instanceof WorkspaceRequestError && failure.code === 'ACCOUNT_EXISTS') {
          onExists(INVITE_TEXT.accountExists);
          return null;
        }
        return inviteSignUpErrorText(failure);
      },
    );
  }
  return (
    <AuthCard screen="invite" title={INVITE_TEXT.signUpTitle} description={invitedLine(invite)}>
      {info.data?.signup === 'open' && <GoogleSignInButton returnTo="/invite" errorReturnTo="/invite" hint={invite.email} />}
      <form onSubmit={submit} className="flex flex-col gap-4">
        <Field label={INVITE_TEXT.email} name="email" type="email" value={invite.email} readOnly />
        <Field label={INVITE_TEXT.name} name="name" autoComplete="name" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        <Field label={INVITE_TEXT.password} hint={INVITE_TEXT.passwordHint} name="password" type="password" autoComplete="new-password" required value={password} onChange={(e) => setPassword(e.target.value)} />
        <InlineError text={error} />
        <Button type="submit" className="justify-center" disabled={busy}>
          {busy ? INVITE_TEXT.creating : INVITE_TEXT.create}
        </Button>
      </form>
    </AuthCard>
  );
}

function CheckInbox({ email }: { email: string }) {
  const info = useServerInfo();
  return (
    <AuthCard screen="invite" title={CHECK_INBOX.title} description={CHECK_INBOX.description}>
      {info.data?.email && <ResendButton email={email} className="w-full justify-center" />}
      <CardLink to="/sign-in">{INVITE_TEXT.goToSignIn}</CardLink>
    </AuthCard>
  );
}
