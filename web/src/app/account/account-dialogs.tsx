// The account page's dialogs: the password asked before connecting Google, changing the password, and deleting
// the account (with a fresh Google sign-in when the server asks for one).
import { useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import { toast } from 'sonner';
import { DELETE_REAUTH_USER_KEY } from '../../model/names/storage-keys';
import { getNativePlatform } from '../../session/connection';
import { AccountDeletionError } from '../../session/errors';
import { Field, InlineError } from '../../session/screens/auth-card';
import { authErrorText, checkPassword } from '../../session/screens/auth-error-text';
import { useFormAction } from '../../session/screens/use-form-action';
import type { AuthSession } from '../../session/server-info-shape';
import { reauthElsewhereText, useAppGoogleSignIn } from '../../session/use-app-google';
import { useChangePassword, useDeleteAccount, useGoogleSignInInBrowser, useSignIn } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { markBeingRemoved } from '../../workspaces/being-removed';
import { accountDeletionErrorText, CHANGE_PASSWORD_TEXT, DELETE_TEXT, GOOGLE_PASSWORD_TEXT, REAUTH_REQUIRED, TRANSFER_FIRST } from './account-texts';
import { accountPath } from './account-path';

interface DialogTexts {
  title: string;
  body: string;
  cancel: string;
  submit: string;
  busy: string;
}

/** A question with a form: "Cancel" and the submit button, which reads its busy words while the action runs. */
function FormDialog({ name, texts, busy, destructive = false, onClose, onSubmit, children }: {
  name: string;
  texts: DialogTexts;
  busy: boolean;
  destructive?: boolean;
  onClose(): void;
  onSubmit(): void;
  children: ReactNode;
}) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent data-dialog={name} title={texts.title} description={texts.body} size="md">
        <form className="mt-4 flex flex-col gap-3" onSubmit={submit}>
          {children}
          <div className="mt-2 flex flex-wrap justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={onClose}>
              {texts.cancel}
            </Button>
            <Button type="submit" variant={destructive ? 'destructive' : 'primary'} disabled={busy}>
              {busy ? texts.busy : texts.submit}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

export function GooglePasswordDialog({ email, onClose, onConfirmed }: { email: string; onClose(): void; onConfirmed(): void }) {
  const [password, setPassword] = useState('');
  const signIn = useSignIn();
  const form = useFormAction();
  const submit = () =>
    void form.run(async () => {
      await signIn.mutateAsync({ email, password });
      onConfirmed();
    }, (failure) => authErrorText(failure, 'sign-in'));
  return (
    <FormDialog
      name="google-password"
      texts={GOOGLE_PASSWORD_TEXT}
      busy={form.busy}
      onClose={onClose}
      onSubmit={submit}
    >
      <Field label={GOOGLE_PASSWORD_TEXT.password} type="password" autoComplete="current-password" autoFocus required value={password} onChange={(event) => setPassword(event.target.value)} />
      <InlineError text={form.error} />
    </FormDialog>
  );
}

export function ChangePasswordDialog({ onClose }: { onClose(): void }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const change = useChangePassword();
  const form = useFormAction();
  function submit() {
    const refused = checkPassword(next);
    if (refused) return form.setError(refused);
    void form.run(async () => {
      await change.mutateAsync({ currentPassword: current, newPassword: next });
      toast.success(CHANGE_PASSWORD_TEXT.done);
      onClose();
    }, (failure) => authErrorText(failure, 'change-password'));
  }
  return (
    <FormDialog
      name="change-password"
      texts={CHANGE_PASSWORD_TEXT}
      busy={form.busy}
      onClose={onClose}
      onSubmit={submit}
    >
      <Field label={CHANGE_PASSWORD_TEXT.current} type="password" autoComplete="current-password" autoFocus required value={current} onChange={(event) => setCurrent(event.target.value)} />
      <Field label={CHANGE_PASSWORD_TEXT.next} hint={CHANGE_PASSWORD_TEXT.hint} type="password" autoComplete="new-password" required value={next} onChange={(event) => setNext(event.target.value)} />
      <InlineError text={form.error} />
    </FormDialog>
  );
}

function markReauth(userId: string): void {
  try {
    sessionStorage.setItem(DELETE_REAUTH_USER_KEY, userId);
  } catch {
    // without the mark the page simply does not reopen the dialog
  }
}

export function DeleteAccountDialog({ user, hasPassword, workspaceId, onClose, onDeleted }: {
  user: AuthSession['user'];
  hasPassword: boolean;
  workspaceId: string | null;
  onClose(): void;
  onDeleted(): void;
}) {
  const [value, setValue] = useState('');
  const [failure, setFailure] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const remove = useDeleteAccount();
  const appGoogle = useAppGoogleSignIn();
  const browserGoogle = useGoogleSignInInBrowser();
  const [browserFailure, setBrowserFailure] = useState<string | null>(null);
  const code = failure instanceof AccountDeletionError ? failure.code : undefined;
  const signingIn = appGoogle.pending || browserGoogle.isPending;

  async function submit() {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setFailure(null);
    try {
      await remove.mutateAsync(hasPassword ? { password: value } : { confirmEmail: value.trim() });
      // No access-lost prompts for this account's workspaces from here on.
      markBeingRemoved(user.id);
      onDeleted();
    } catch (error) {
      setFailure(error);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  async function signInAgain() {
    if (!workspaceId) return;
    markReauth(user.id);
    setBrowserFailure(null);
    const path = accountPath(workspaceId);
    if (getNativePlatform()?.signInInBrowser) {
      const outcome = await appGoogle.start({ purpose: 'reauth', returnTo: path, userId: user.id, hint: user.email });
      if (!outcome.ok) return;
      if (outcome.session?.user.id === user.id) return setFailure(null);
      if (outcome.session) toast.success(reauthElsewhereText(outcome.session.user.email));
      onClose();
      return;
    }
    browserGoogle.mutate(
      { callbackURL: path + '?delete=1', errorCallbackURL: path, loginHint: user.email },
      { onError: (error) => setBrowserFailure(authErrorText(error)) },
    );
  }

  return (
    <FormDialog
      name="delete-account"
      texts={DELETE_TEXT}
      destructive
      busy={busy}
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <ul className="list-disc pl-5 text-sm opacity-80">
        {DELETE_TEXT.list.map((line) => (
          <li key={line}>{line}</li>
        ))}
      </ul>
      {hasPassword ? (
        <Field label={DELETE_TEXT.password} type="password" autoComplete="current-password" autoFocus required value={value} onChange={(event) => setValue(event.target.value)} />
      ) : (
        <Field label={DELETE_TEXT.confirmEmail} type="email" autoComplete="off" required value={value} onChange={(event) => setValue(event.target.value)} />
      )}
      {failure !== null && (
        <div role="alert" className="text-sm text-red-600">
          <p>{accountDeletionErrorText(failure)}</p>
          {code === TRANSFER_FIRST && failure instanceof AccountDeletionError && (
            <ul data-transfer-first="" className="mt-1 list-disc pl-5">
              {failure.workspaces.map((workspace) => (
                <li key={workspace.id}>
                  <Link to={`/w/${workspace.id}/settings/general`} className="underline" onClick={onClose}>
                    {workspace.name}
                  </Link>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {code === REAUTH_REQUIRED && (
        <Button variant="outline" className="w-fit" disabled={signingIn} onClick={() => void signInAgain()}>
          {DELETE_TEXT.reauth}
        </Button>
      )}
      <InlineError text={appGoogle.message ?? browserFailure} />
    </FormDialog>
  );
}
