// Chat sync while a chat is open: the server's list reconciled into the local one, each changed thread uploaded
// 2 s after its last change, deletions the server is owed sent until they land. Uploads and deletions run one at a
// time through one queue, so two saves of threads never overlap. The marks (in flight, failed, stale, blocked,
// upload times) live only as long as this object: a panel opened again starts without them.
import { deleteChat, isConflict, listChats, readChat, saveChat, statusOf } from './chat-api';
import { fromServer, mergeThreads, needsUpload, reconcile, syncStateOf, type ChatSyncState } from './sync-rules';
import { loadOwedDeletes, onChatsReset, saveOwedDeletes } from './thread-store';
import type { ChatThread } from './thread-shape';
import { uploadBody } from './upload-body';

export const UPLOAD_DELAY_MS = 2000;

export type Opening = null | 'loading' | 'offline';

export interface ChatSyncHost {
  workspaceId: string;
  /** The stored list as it is now. */
  threads(): readonly ChatThread[];
  applySync(change: (threads: readonly ChatThread[]) => ChatThread[]): void;
  now?: () => number;
  /** Waits `ms`, then runs `run`; gives the cancel. */
  schedule?: (run: () => void, ms: number) => () => void;
}

export interface ChatSync {
  /** The panel's view changed: the threads, the active one, the one streaming. */
  follow(active: ChatThread, streamingId: string | null): void;
  refreshList(): Promise<void>;
  deleteRemote(id: string): void;
  syncStateOf(thread: ChatThread): ChatSyncState | null;
  opening(): Opening;
  subscribe(listener: () => void): () => void;
  /** Every waiting upload starts now. */
  flushWaiting(): void;
  /** Resolves once the queue is empty. */
  idle(): Promise<void>;
  dispose(): void;
}

const defaultSchedule = (run: () => void, ms: number) => {
  const timer = setTimeout(run, ms);
  return () => clearTimeout(timer);
};

export function createChatSync(host: ChatSyncHost): ChatSync {
  const now = host.now ?? Date.now;
  const schedule = host.schedule ?? defaultSchedule;
  const { workspaceId } = host;
  const listeners = new Set<() => void>();
  const inFlight = new Set<string>();
  const failedAt = new Map<string, number>();
  const stale = new Set<string>();
  const uploadedAt = new Map<string, number>();
  const timers = new Map<string, { updatedAt: number; cancel: () => void; run: () => void }>();
  let blocked = false;
  let disposed = false;
  let opening: Opening = null;
  let openingId: string | null = null;
  let streamingId: string | null = null;
  let active: ChatThread | null = null;
  let queue: Promise<void> = Promise.resolve();

  const changed = () => {
    for (const listener of listeners) listener();
  };
  const find = (id: string) => host.threads().find((thread) => thread.id === id);
  const setOpening = (next: Opening) => {
    if (next === opening) return;
    opening = next;
    changed();
  };

  function enqueue(task: () => Promise<void>): Promise<void> {
    queue = queue.then(task).catch(() => undefined);
    return queue;
  }

  const replace = (id: string, change: (thread: ChatThread) => ChatThread) =>
    host.applySync((threads) => threads.map((thread) => (thread.id === id ? change(thread) : thread)));

  function markTooLarge(id: string) {
    replace(id, (thread) => ({ ...thread, tooLargeToSync: true }));
  }

  function noteUploaded(id: string, updatedAt: number) {
    uploadedAt.set(id, now());
    stale.delete(id);
    failedAt.delete(id);
    replace(id, (thread) => (!thread.stub && (thread.syncedAt === undefined || thread.syncedAt < updatedAt) ? { ...thread, syncedAt: updatedAt } : thread));
  }

  /** Status 413 and 400: too large; 403: nothing more this time the chat is open; else tried again later. */
  function noteFailure(id: string, failure: unknown, updatedAt: number) {
    const status = statusOf(failure);
    if (status === 413 || status === 400) markTooLarge(id);
    else if (status === 403) blocked = true;
    else failedAt.set(id, updatedAt);
  }

  async function upload(id: string): Promise<void> {
    const thread = find(id);
    if (!thread || !needsUpload(thread) || id === streamingId || blocked) return;
    const body = uploadBody(thread);
    if (!body) return markTooLarge(id);
    inFlight.add(id);
    try {
      try {
        await saveChat(workspaceId, id, body);
        return noteUploaded(id, body.updatedAt);
      } catch (failure) {
        if (!isConflict(failure)) return noteFailure(id, failure, thread.updatedAt);
      }
      let merged: ChatThread;
      try {
        const server = fromServer(await readChat(workspaceId, id));
        merged = mergeThreads(find(id) ?? thread, server, now());
      } catch (failure) {
        return noteFailure(id, failure, thread.updatedAt);
      }
      replace(id, () => merged);
      const second = uploadBody(merged);
      if (!second) return markTooLarge(id);
      try {
        await saveChat(workspaceId, id, second);
        noteUploaded(id, second.updatedAt);
      } catch (failure) {
        if (isConflict(failure)) failedAt.set(id, merged.updatedAt);
        else noteFailure(id, failure, merged.updatedAt);
      }
    } finally {
      inFlight.delete(id);
      changed();
      scheduleUploads();
    }
  }

  function scheduleUploads() {
    if (disposed || blocked) return;
    // A thread uploads 2 s after its last change; a timer already set for this version is left to run.
    for (const thread of host.threads()) {
      const waiting = timers.get(thread.id);
      if (!needsUpload(thread) || thread.id === streamingId || inFlight.has(thread.id) || failedAt.get(thread.id) === thread.updatedAt) {
        continue;
      }
      if (waiting?.updatedAt === thread.updatedAt) continue;
      waiting?.cancel();
      const run = () => {
        timers.delete(thread.id);
        void enqueue(() => upload(thread.id));
      };
      timers.set(thread.id, { updatedAt: thread.updatedAt, run, cancel: schedule(run, UPLOAD_DELAY_MS) });
    }
  }

  async function sendOwedDeletes(): Promise<void> {
    for (const id of loadOwedDeletes(workspaceId)) {
      try {
        await deleteChat(workspaceId, id);
      } catch (failure) {
        if (statusOf(failure) !== 404) continue;
      }
      saveOwedDeletes(workspaceId, loadOwedDeletes(workspaceId).filter((owed) => owed !== id));
    }
  }

  async function refreshList(): Promise<void> {
    if (disposed) return;
    const started = now();
    const list = await listChats(workspaceId);
    if (disposed) return;
    failedAt.clear();
    // The list was made before these deletions land: it may still name them.
    const owedDeletes = new Set(loadOwedDeletes(workspaceId));
    await enqueue(sendOwedDeletes);
    for (const id of loadOwedDeletes(workspaceId)) owedDeletes.add(id);
    const protectedIds = new Set(inFlight);
    for (const [id, at] of uploadedAt) if (at >= started) protectedIds.add(id);
    const result = reconcile(host.threads(), list, { protectedIds, streamingId, owedDeletes });
    for (const id of result.staleIds) stale.add(id);
    if (result.changed) host.applySync(() => result.threads);
    changed();
    scheduleUploads();
    if (active) void openActive(active);
  }

  /** A stub, or a thread the server holds a newer copy of, is read when it is the one shown. */
  async function openActive(thread: ChatThread): Promise<void> {
    if (thread.id === streamingId || openingId === thread.id) return;
    if (!thread.stub && !stale.has(thread.id)) return;
    openingId = thread.id;
    if (thread.stub) setOpening('loading');
    try {
      const server = fromServer(await readChat(workspaceId, thread.id));
      if (disposed) return;
      stale.delete(thread.id);
      replace(thread.id, (local) => (local.stub || !needsUpload(local) ? server : mergeThreads(local, server, now())));
      setOpening(null);
      scheduleUploads();
    } catch (failure) {
      if (disposed) return;
      if (thread.stub && statusOf(failure) === 404) {
        host.applySync((threads) => threads.filter((local) => local.id !== thread.id));
        setOpening(null);
      } else setOpening(thread.stub ? 'offline' : null);
    } finally {
      openingId = null;
    }
  }

  // The window regaining focus or the network coming back may mean other devices changed the list.
  const onTrigger = () => void refreshList().catch(() => undefined);
  const events = typeof window === 'undefined' ? null : window;
  events?.addEventListener('focus', onTrigger);
  events?.addEventListener('online', onTrigger);
  const stopReset = onChatsReset(workspaceId, onTrigger);
  function flushWaiting() {
    const waiting = [...timers.values()];
    for (const timer of waiting) {
      timer.cancel();
      timer.run();
    }
  }

  return {
    follow(nextActive, nextStreaming) {
      const switched = active?.id !== nextActive.id;
      active = nextActive;
      streamingId = nextStreaming;
      if (switched && opening !== null) setOpening(null);
      scheduleUploads();
      void openActive(nextActive);
    },
    refreshList,
    deleteRemote(id) {
      timers.get(id)?.cancel();
      timers.delete(id);
      saveOwedDeletes(workspaceId, [...loadOwedDeletes(workspaceId), id]);
      void enqueue(sendOwedDeletes).then(() => refreshList().catch(() => undefined));
    },
    syncStateOf: (thread) => syncStateOf(thread, { syncOn: true, blocked, failed: failedAt.has(thread.id) }),
    opening: () => opening,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    flushWaiting,
    idle: async () => {
      let seen: Promise<void>;
      do {
        seen = queue;
        await seen;
      } while (seen !== queue);
    },
    /** A closing chat sends what waits at once; the queue finishes, nothing new is asked. */
    dispose() {
      events?.removeEventListener('focus', onTrigger);
      events?.removeEventListener('online', onTrigger);
      stopReset();
      flushWaiting();
      disposed = true;
      listeners.clear();
    },
  };
}
