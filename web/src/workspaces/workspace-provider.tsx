// Opening a workspace for the screens under "/w/$workspaceId": its registry entry, document manager, index and
// user documents, the page tree repaired, the tree's undo manager and the access of this person.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import * as Y from 'yjs';
import { useStore } from './store-context';
import { FilesProvider } from '../files/files-context';
import { LAST_WORKSPACE_KEY } from '../model/names/meta-keys';
import { createDocManager, type DocHandle, type DocManager } from '../documents/doc-manager';
import { acquireDocManager, releaseDocManager } from '../documents/manager-registry';
import { nodesMap, settingsMap } from '../model/node-record';
import { ORIGIN_LOCAL, ORIGIN_REMOTE_SYNC, ORIGIN_REMOTE_TAB } from '../documents/origins';
import { repairTree, repairTreeIds } from '../documents/tree-repair';
import type { LocalWorkspace } from '../documents/workspace-registry';
import type { ReadOnlyReason } from './read-only';
import type { WorkspaceAccount } from './workspace-account';
import { SyncContext, useWorkspaceSync } from './workspace-sync';

export interface WorkspaceAccess {
  readOnly: boolean;
  reason: ReadOnlyReason | null;
  syncEnabled: boolean;
  canManage: boolean;
}

export interface WorkspaceValue {
  workspaceId: string;
  info: LocalWorkspace;
  docs: DocManager;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  signedOut: boolean;
  undo: Y.UndoManager;
  /** The signed-in account; absent while nobody is signed in (this build has no sessions yet). */
  account?: WorkspaceAccount;
}

type State =
  | { kind: 'loading' }
  | { kind: 'missing' }
  | { kind: 'error'; message: string }
  | { kind: 'ready'; value: WorkspaceValue };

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

/** The first matching row wins; this build has no session, so the session's account never differs. */
export function workspaceAccess(info: LocalWorkspace, signedOut: boolean): WorkspaceAccess {
  if (!info.server) return { readOnly: false, reason: null, syncEnabled: false, canManage: false };
  if (signedOut) return { readOnly: true, reason: 'signed-out', syncEnabled: false, canManage: false };
  if (info.removed) return { readOnly: true, reason: 'removed', syncEnabled: false, canManage: false };
  if (info.role === 'viewer') return { readOnly: true, reason: 'viewer', syncEnabled: true, canManage: false };
  return { readOnly: false, reason: null, syncEnabled: true, canManage: info.role === 'owner' || info.role === 'admin' };
}

export function useWorkspaceAccess(): WorkspaceAccess {
  const { info, signedOut } = useWorkspace();
  return workspaceAccess(info, signedOut);
}

const REMOTE = new Set<unknown>([ORIGIN_REMOTE_TAB, ORIGIN_REMOTE_SYNC]);

/** Repairs the tree once, then again for the ids that other tabs or the server change. */
function watchRepairs(index: Y.Doc): () => void {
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
  const onNodes = (events: Y.YEvent<Y.Map<unknown>>[], transaction: Y.Transaction) => {
    if (!REMOTE.has(transaction.origin)) return;
    for (const event of events) {
      if (event.target === nodesMap(index)) for (const key of event.keys.keys()) pending.add(key);
      else if (event.path.length > 0) pending.add(String(event.path[0]));
    }
    if (!queued) {
      queued = true;
      queueMicrotask(run);
    }
  };
  nodesMap(index).observeDeep(onNodes);
  return () => {
    clearTimeout(full);
    nodesMap(index).unobserveDeep(onNodes);
  };
}

function useOpenWorkspace(workspaceId: string): State {
  const { ctx, workspaces } = useStore();
  const [state, setState] = useState<State>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    let manager: DocManager | null = null;
    const handles: DocHandle[] = [];
    let stopRepairs: (() => void) | null = null;
    let undo: Y.UndoManager | null = null;
    setState({ kind: 'loading' });
    (async () => {
      const [localUser, list] = await Promise.all([workspaces.ensureLocalUser(), workspaces.listWorkspaces()]);
      const info = list.find((entry) => entry.id === workspaceId);
      if (!info) return live && setState({ kind: 'missing' });
      const userId = info.server && info.accountId ? info.accountId : localUser.id;
      const signedOut = info.server ? (await ctx.store.getMeta<boolean>('account.signed_out')) === true : false;
      if (!live) return;
      manager = acquireDocManager(ctx.store, workspaceId, createDocManager);
      const [index, user] = await Promise.all([manager.openIndex(), manager.openUser(userId)]);
      handles.push(index, user);
      if (!live) return;
      stopRepairs = watchRepairs(index.doc);
      undo = new Y.UndoManager([nodesMap(index.doc), settingsMap(index.doc)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
      ctx.store.setMeta(LAST_WORKSPACE_KEY, workspaceId).catch(() => {});
      setState({ kind: 'ready', value: { workspaceId, info, docs: manager, indexDoc: index.doc, userDoc: user.doc, userId, signedOut, undo } });
    })().catch((error: unknown) => {
      if (live) setState({ kind: 'error', message: error instanceof Error ? error.message : String(error) });
    });
    return () => {
      live = false;
      stopRepairs?.();
      undo?.destroy();
      handles.forEach((handle) => handle.release());
      if (manager) releaseDocManager(workspaceId, manager);
    };
  }, [ctx, workspaces, workspaceId]);
  return state;
}

export function WorkspaceProvider({ workspaceId, children }: { workspaceId: string; children: ReactNode }) {
  const state = useOpenWorkspace(workspaceId);
  const { ctx } = useStore();
  const ready = state.kind === 'ready' ? state.value : null;
  const sync = useWorkspaceSync(ctx, ready?.docs ?? null, ready?.info ?? null, ready ? workspaceAccess(ready.info, ready.signedOut).syncEnabled : false);
  if (state.kind === 'loading') return <div aria-busy="true" className="h-full" />;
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
  return (
    <WorkspaceContext.Provider value={state.value}>
      <SyncContext.Provider value={sync}>
        <FilesProvider workspaceId={workspaceId} syncs={workspaceAccess(state.value.info, state.value.signedOut).syncEnabled}>
          {children}
        </FilesProvider>
      </SyncContext.Provider>
    </WorkspaceContext.Provider>
  );
}
