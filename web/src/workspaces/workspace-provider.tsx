// Opening a workspace for the screens under "/w/$workspaceId": its registry entry, document manager, index and
// user documents, the page tree repaired, the tree's undo manager and the access of this person, held on every
// document while it is read-only. A server workspace waits for the session's answer before anything starts.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Link } from '@tanstack/react-router';
import type * as Y from 'yjs';
import { useStore } from './store-context';
import { FilesProvider } from '../files/files-context';
import { PendingUploadOffer } from './upload/pending-upload-offer';
import { nodesMap, settingsMap } from '../model/node-record';
import { isMarkedRemoteOrigin, ORIGIN_REMOTE_SYNC, ORIGIN_REMOTE_TAB } from '../documents/origins';
import { formatDocName } from '../model/doc-name';
import type { DocManager } from '../documents/doc-manager';
import { onSessionRejected } from '../session/connection';
import { useServerInfo, useSession } from '../session/use-session';
import { runnerActive, sameAccess, startAccessRunner, type AccessRunner } from './access-runner';
import { guardManager } from './read-only-guard';
import { runAccessPass } from './use-server-workspaces';
import { repairTree, repairTreeIds } from '../documents/tree-repair';
import type { LocalWorkspace } from '../documents/workspace-registry';
import type { ReadOnlyReason } from './read-only';
import type { WorkspaceAccount } from './workspace-account';
import { SyncContext, useWorkspaceSync } from './workspace-sync';
import { openWorkspace, type OpenedState, type OpenedValue, type OpenedWorkspace } from './open-workspace';

export { installReadOnlyGuard, ReadOnlyWorkspaceError } from './read-only-guard';

export interface WorkspaceAccess {
  readOnly: boolean;
  reason: ReadOnlyReason | null;
  syncEnabled: boolean;
  canManage: boolean;
}

export interface WorkspaceValue extends OpenedValue {
  /** Starts a reconciliation pass; absent in values built by tests. */
  refreshAccess?: () => void;
  /** This person's access with the session's account; values built by tests leave it to `info`. */
  access?: WorkspaceAccess;
  /** The signed-in account; absent while nobody is signed in. */
  account?: WorkspaceAccount;
}

type State = { kind: 'loading' } | { kind: 'error'; message: string } | OpenedState;


const WorkspaceContext = createContext<WorkspaceValue | null>(null);

/** A ready workspace given directly, for tests and benchmarks that build their own documents. */
export function WorkspaceValueProvider({ value, children }: { value: WorkspaceValue; children: ReactNode }) {
  return <WorkspaceContext.Provider value={value}>{children}</WorkspaceContext.Provider>;
}

export function useWorkspace(): WorkspaceValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error('useWorkspace must be used within a WorkspaceProvider');
  return value;
}

/** The first matching row wins. */
export function workspaceAccess(info: LocalWorkspace, signedOut: boolean, sessionUserId: string | null = null): WorkspaceAccess {
  if (!info.server) return { readOnly: false, reason: null, syncEnabled: false, canManage: false };
  if (signedOut) return { readOnly: true, reason: 'signed-out', syncEnabled: false, canManage: false };
  if (sessionUserId && info.accountId && sessionUserId !== info.accountId) {
    return { readOnly: true, reason: 'other-account', syncEnabled: false, canManage: false };
  }
  if (info.removed) return { readOnly: true, reason: 'removed', syncEnabled: false, canManage: false };
  if (info.role === 'viewer') return { readOnly: true, reason: 'viewer', syncEnabled: true, canManage: false };
  return { readOnly: false, reason: null, syncEnabled: true, canManage: info.role === 'owner' || info.role === 'admin' };
}

export function useWorkspaceAccess(): WorkspaceAccess {
  const value = useWorkspace();
  return value.access ?? workspaceAccess(value.info, value.signedOut);
}

export interface SessionAccount {
  /** The session answered or failed, or there is no server with accounts to ask. */
  settled: boolean;
  userId: string | null;
}

/** The session's account as access reads it: none from the moment a 401 dropped the token until a new answer. */
export function useSessionAccount(): SessionAccount {
  const info = useServerInfo();
  const session = useSession();
  const [rejectedAt, setRejectedAt] = useState<number | null>(null);
  useEffect(() => onSessionRejected(() => setRejectedAt(Date.now())), []);
  const asks = info.data?.hasUsers === true;
  const settled = info.status !== 'pending' && (!asks || session.status !== 'pending');
  const rejected = rejectedAt !== null && session.dataUpdatedAt <= rejectedAt;
  return { settled, userId: asks && !rejected ? (session.data?.user.id ?? null) : null };
}

const isRemote = (origin: unknown) => origin === ORIGIN_REMOTE_TAB || origin === ORIGIN_REMOTE_SYNC || isMarkedRemoteOrigin(origin);

/** Repairs the tree once, then again for the ids that other tabs or the server change. */
export function watchRepairs(index: Y.Doc): () => void {
  let fullDone = false;
  let pending = new Set<string>();
  let queued = false;
  const full = setTimeout(() => {
    fullDone = true;
    repairTree(index);
  }, 0);
  const run = () => {
    queued = false;
    const ids = pending;
    pending = new Set();
    if (fullDone) repairTreeIds(index, ids);
    else {
      fullDone = true;
      repairTree(index);
    }
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(run);
  };
  const onNodes = (events: Y.YEvent<Y.Map<unknown>>[], transaction: Y.Transaction) => {
    if (!isRemote(transaction.origin)) return;
    for (const event of events) {
      if (event.target === nodesMap(index)) for (const key of event.keys.keys()) pending.add(key);
      else if (event.path.length > 0) pending.add(String(event.path[0]));
    }
    queue();
  };
  // A folder role set elsewhere may name a node that is trashed or gone here.
  const onSettings = (event: Y.YMapEvent<unknown>, transaction: Y.Transaction) => {
    if (!isRemote(transaction.origin)) return;
    for (const key of event.keys.keys()) {
      const id = settingsMap(index).get(key);
      if (typeof id === 'string') pending.add(id);
    }
    queue();
  };
  nodesMap(index).observeDeep(onNodes);
  settingsMap(index).observe(onSettings);
  return () => {
    clearTimeout(full);
    nodesMap(index).unobserveDeep(onNodes);
    settingsMap(index).unobserve(onSettings);
  };
}

function useOpenWorkspace(workspaceId: string): State {
  const { ctx, workspaces } = useStore();
  const [state, setState] = useState<State>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    let opened: OpenedWorkspace | null = null;
    setState({ kind: 'loading' });
    openWorkspace(ctx.store, workspaces, workspaceId, () => live).then(
      (result) => {
        opened = result;
        if (live) setState(result.state);
        else result.close();
      },
      (error: unknown) => {
        if (live) setState({ kind: 'error', message: error instanceof Error ? error.message : String(error) });
      },
    );
    return () => {
      live = false;
      opened?.close();
    };
  }, [ctx, workspaces, workspaceId]);
  return state;
}

/**
 * While read-only, every document of the manager refuses this person's edits (the viewer's own user document
 * excepted) and the tree's undo stack is emptied. Applied while rendering, so the screens below never see the
 * documents unguarded, not even in their first effects.
 */
function useReadOnlyGuard(value: WorkspaceValue | null, access: WorkspaceAccess | null): void {
  const held = useRef<{ docs: DocManager; writable: string | null; remove: () => void } | null>(null);
  const wanted = value && access?.readOnly ? value : null;
  const writable = wanted && access?.reason === 'viewer' ? formatDocName({ kind: 'user', workspaceId: wanted.workspaceId, userId: wanted.userId }) : null;
  const apply = () => {
    if (held.current && held.current.docs === wanted?.docs && held.current.writable === writable) return;
    held.current?.remove();
    held.current = null;
    if (!wanted) return;
    wanted.undo.clear();
    held.current = { docs: wanted.docs, writable, remove: guardManager(wanted.docs, writable) };
  };
  apply();
  const latest = useRef(apply);
  latest.current = apply;
  // Put back after a remount that kept the render (React's strict mode does that), taken off when the provider goes.
  useEffect(() => {
    latest.current();
    return () => {
      held.current?.remove();
      held.current = null;
    };
  }, []);
}

/** The reconciliation runner of an open server workspace of the session's account, handed out as `refreshAccess`. */
function useAccessRunner(opened: WorkspaceValue | null, info: LocalWorkspace | null, userId: string | null, onEntry: (entry: LocalWorkspace) => void): () => void {
  const { ctx, workspaces } = useStore();
  const client = useQueryClient();
  const latest = useRef({ info, userId, onEntry });
  latest.current = { info, userId, onEntry };
  const runner = useRef<AccessRunner | null>(null);
  const active = Boolean(opened && info && runnerActive(info, opened.signedOut, userId));
  useEffect(() => {
    if (!active || !opened || !userId) return;
    const stillActive = () => latest.current.info !== null && latest.current.userId === userId && runnerActive(latest.current.info, opened.signedOut, userId);
    const started = startAccessRunner({
      isActive: stillActive,
      pass: async () => {
        const entry = await runAccessPass({ store: ctx.store, registry: workspaces, client, accountId: userId, workspaceId: opened.workspaceId });
        const current = latest.current.info;
        if (entry && current && !sameAccess(entry, current) && stillActive()) latest.current.onEntry(entry);
      },
    });
    runner.current = started;
    return () => {
      started.stop();
      if (runner.current === started) runner.current = null;
    };
  }, [active, opened, userId, ctx, workspaces, client]);
  return useCallback(() => runner.current?.refresh(), []);
}

export function WorkspaceProvider({ workspaceId, children }: { workspaceId: string; children: ReactNode }) {
  const state = useOpenWorkspace(workspaceId);
  const { ctx } = useStore();
  const session = useSessionAccount();
  const opened = state.kind === 'ready' ? state.value : null;
  // A server workspace opens only once the session answered: until then nobody can tell whose it is here.
  const waiting = Boolean(opened?.info.server && !session.settled);
  const [replaced, setReplaced] = useState<{ of: WorkspaceValue; info: LocalWorkspace } | null>(null);
  const info = opened ? (replaced?.of === opened ? replaced.info : opened.info) : null;
  const onEntry = useCallback((entry: LocalWorkspace) => opened && setReplaced({ of: opened, info: entry }), [opened]);
  const live = waiting ? null : opened;
  const refreshAccess = useAccessRunner(live, info, session.userId, onEntry);
  const access = live && info ? workspaceAccess(info, live.signedOut, session.userId) : null;
  const value = useMemo<WorkspaceValue | null>(
    () => (live && info && access ? { ...live, info, access, refreshAccess } : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [live, info, access?.readOnly, access?.reason, access?.syncEnabled, access?.canManage, refreshAccess],
  );
  useReadOnlyGuard(value, access);
  useEffect(() => (value ? watchRepairs(value.indexDoc) : undefined), [value?.indexDoc]); // eslint-disable-line react-hooks/exhaustive-deps
  const ownSession = Boolean(info?.accountId && session.userId === info.accountId);
  const sync = useWorkspaceSync(ctx, value?.docs ?? null, info, Boolean(access?.syncEnabled && ownSession), access?.reason === 'viewer', refreshAccess);
  if (state.kind === 'loading' || waiting) return <div aria-busy="true" className="h-full" />;
  if (state.kind === 'missing') {
    return (
      <main data-screen="workspace-missing" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
        <h1 className="text-xl font-semibold">Workspace not found</h1>
        <p className="text-sm opacity-70">This workspace does not exist on this device.</p>
        <Link to="/" className="text-sm underline">
          Go to Norvane
        </Link>
      </main>
    );
  }
  if (state.kind === 'error') {
    return (
      <main data-screen="workspace-error" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
        <h1 className="text-xl font-semibold">This workspace could not be opened</h1>
        <p className="text-sm opacity-70">{state.message}</p>
        <button type="button" className="rounded-md border px-3 py-1.5 text-sm" onClick={() => location.reload()}>
          Reload
        </button>
      </main>
    );
  }
  if (!value) return <div aria-busy="true" className="h-full" />;
  return (
    <WorkspaceContext.Provider value={value}>
      <SyncContext.Provider value={sync}>
        {/* Uploads follow the sync connection: only for the session's own account, and only once it exists. */}
        <FilesProvider workspaceId={workspaceId} syncs={sync !== null}>
          {children}
          <PendingUploadOffer workspaceId={workspaceId} />
        </FilesProvider>
      </SyncContext.Provider>
    </WorkspaceContext.Provider>
  );
}
