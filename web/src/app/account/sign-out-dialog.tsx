// The sign-out dialog, opened through `useSignOutDialog`: before the session ends the person decides whether to
// wait for unsent edits and whether this account's notes stay here read-only or go. After an account deletion the
// same dialog closes the session and only "Continue" ends it.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useRouter } from '@tanstack/react-router';
import { isNativeApp } from '../../platform/load';
import { useServerInfo, useSession } from '../../session/use-session';
import type { SyncConnection } from '../../sync/sync-connection';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Spinner } from '../../ui/spinner';
import { workspacesOfAccount } from '../../workspaces/reconcile';
import { useStore } from '../../workspaces/store-context';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { flushUnsent, runSignOut } from './sign-out-flow';
import {
  KEEP_OPTION,
  keepHint,
  notesChoiceTitle,
  placeWord,
  REMOVE_HINT,
  removeOption,
  SIGN_OUT_BUTTONS,
  signOutDescription,
  signOutKind,
  signOutTitle,
  unsentText,
  type SignOutRequest,
} from './sign-out-texts';

export const SETTLE_WAIT_MS = 30_000;

type Phase = 'idle' | 'working' | 'waiting';
type Pressed = 'proceed' | 'anyway' | 'wait';

export interface SignOutDialogHandle {
  signOut(): void;
  signOutEverywhere(): void;
  afterDeletion(): void;
  /** The dialog is working: waiting for the server or signing out. */
  pending: boolean;
  dialog: ReactNode;
}

export function useSignOutDialog(): SignOutDialogHandle {
  const [request, setRequest] = useState<SignOutRequest | null>(null);
  const [pending, setPending] = useState(false);
  const close = useCallback(() => {
    setRequest(null);
    setPending(false);
  }, []);
  return {
    signOut: useCallback(() => setRequest({ everywhere: false, deleted: false }), []),
    signOutEverywhere: useCallback(() => setRequest({ everywhere: true, deleted: false }), []),
    afterDeletion: useCallback(() => setRequest({ everywhere: false, deleted: true }), []),
    pending,
    dialog: request ? <SignOutDialog request={request} onBusy={setPending} onClose={close} /> : null,
  };
}

function usePendingCount(connection: SyncConnection | null): number {
  const [count, setCount] = useState(() => connection?.pending.get() ?? 0);
  useEffect(() => {
    if (!connection) return setCount(0);
    setCount(connection.pending.get());
    return connection.pending.subscribe(setCount);
  }, [connection]);
  return count;
}

/** The account's server workspaces on this device, read once when the dialog opens; null while reading. */
function useAccountWorkspaces(userId: string | null): string[] | null {
  const { workspaces } = useStore();
  const [ids, setIds] = useState<string[] | null>(null);
  useEffect(() => {
    let live = true;
    void workspaces
      .listWorkspaces()
      .then((list) => (userId ? workspacesOfAccount(list, userId).map((entry) => entry.id) : []))
      .catch(() => [])
      .then((found) => live && setIds(found));
    return () => {
      live = false;
    };
  }, [workspaces, userId]);
  return ids;
}

function SignOutDialog({ request, onBusy, onClose }: { request: SignOutRequest; onBusy(busy: boolean): void; onClose(): void }) {
  const client = useQueryClient();
  const router = useRouter();
  const { ctx, workspaces } = useStore();
  const info = useServerInfo().data ?? null;
  const session = useSession().data ?? null;
  const connection = useSyncConnection();
  const pendingCount = usePendingCount(connection);
  // The account is the one signed in when the dialog opened: the session is gone once the sign-out ran.
  const [userId] = useState(() => session?.user.id ?? null);
  const accountIds = useAccountWorkspaces(userId);
  const [phase, setPhaseState] = useState<Phase>('idle');
  const [pressed, setPressed] = useState<Pressed | null>(null);
  const [keep, setKeep] = useState(false);
  const started = useRef(false);
  const stopWaiting = useRef<(() => void) | null>(null);

  const kind = signOutKind(request);
  const place = placeWord(isNativeApp());
  const unsent = unsentText(kind, pendingCount);
  const sealedKept = info?.features?.e2ee === true && session !== null;
  const working = phase === 'working';

  const setPhase = (next: Phase) => {
    setPhaseState(next);
    onBusy(next !== 'idle');
  };

  async function proceed(button: Pressed) {
    if (started.current) return;
    started.current = true;
    stopWaiting.current?.();
    setPressed(button);
    setPhase('working');
    try {
      await runSignOut({
        request,
        keep,
        userId,
        workspaceIds: accountIds ?? [],
        place,
        client,
        store: ctx.store,
        registry: workspaces,
        leave: () => {
          onClose();
          router.history.replace('/');
        },
      });
    } finally {
      setPhase('idle');
    }
  }

  async function waitThenProceed() {
    setPressed('wait');
    setPhase('waiting');
    const interrupted = new Promise<void>((resolve) => (stopWaiting.current = resolve));
    await Promise.race([flushUnsent().then(() => connection?.settle(SETTLE_WAIT_MS)), interrupted]);
    stopWaiting.current = null;
    await proceed('wait');
  }

  const cancel = () => {
    stopWaiting.current?.();
    onClose();
  };
  const dismissable = !working && kind !== 'deleted';
  const spin = (button: Pressed) => (working && pressed === button ? <Spinner /> : null);

  return (
    <Dialog open onOpenChange={(open) => !open && dismissable && cancel()}>
      <DialogContent
        data-dialog="sign-out"
        title={signOutTitle(kind)}
        description={signOutDescription(kind, place)}
        size="md"
        onInteractOutside={(event) => !dismissable && event.preventDefault()}
        onEscapeKeyDown={(event) => !dismissable && event.preventDefault()}
      >
        {unsent && (
          <p data-unsent="" className="mt-3 rounded-md bg-amber-50 px-3 py-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100">
            {unsent}
          </p>
        )}
        {accountIds !== null && accountIds.length > 0 && (
          <fieldset className="mt-4 flex flex-col gap-2" disabled={working}>
            <legend className="mb-1 text-sm font-medium">{notesChoiceTitle(place)}</legend>
            <NotesOption name="sign-out-notes" checked={!keep} onChange={() => setKeep(false)} label={removeOption(place)} hint={REMOVE_HINT} />
            <NotesOption name="sign-out-notes" checked={keep} onChange={() => setKeep(true)} label={KEEP_OPTION} hint={keepHint(sealedKept)} />
          </fieldset>
        )}
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          {kind === 'deleted' ? (
            <Button disabled={working || accountIds === null} onClick={() => void proceed('proceed')}>
              {spin('proceed')}
              {SIGN_OUT_BUTTONS.continue}
            </Button>
          ) : (
            <>
              <Button variant="ghost" disabled={working} onClick={cancel}>
                {SIGN_OUT_BUTTONS.cancel}
              </Button>
              {pendingCount > 0 ? (
                <>
                  <Button variant="outline" disabled={working || accountIds === null} onClick={() => void proceed('anyway')}>
                    {spin('anyway')}
                    {SIGN_OUT_BUTTONS.anyway}
                  </Button>
                  <Button disabled={phase !== 'idle' || accountIds === null} onClick={() => void waitThenProceed()}>
                    {(phase === 'waiting' || (working && pressed === 'wait')) && <Spinner />}
                    {phase === 'waiting' ? SIGN_OUT_BUTTONS.waiting : SIGN_OUT_BUTTONS.wait}
                  </Button>
                </>
              ) : (
                <Button disabled={working || accountIds === null} onClick={() => void proceed('proceed')}>
                  {spin('proceed')}
                  {kind === 'everywhere' ? SIGN_OUT_BUTTONS.everywhere : SIGN_OUT_BUTTONS.signOut}
                </Button>
              )}
            </>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}

function NotesOption({ name, checked, onChange, label, hint }: { name: string; checked: boolean; onChange(): void; label: string; hint: string }) {
  return (
    <label className="flex cursor-pointer items-start gap-2 rounded-md border border-black/10 p-2.5 text-sm dark:border-white/15">
      <input type="radio" name={name} checked={checked} onChange={onChange} className="mt-0.5" />
      <span className="flex flex-col">
        <span>{label}</span>
        <span className="text-xs opacity-70">{hint}</span>
      </span>
    </label>
  );
}
