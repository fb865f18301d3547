// The decisions of chat sync, kept apart from the requests and timers that carry them out: which thread needs an
// upload, what its badge says, how the local list follows the server's, and how two copies of a thread merge.
import { LIST_KEPT_ON_SERVER } from './chat-api';
import { stubFromEntry, type ChatListEntry, type ChatThread } from './thread-shape';

export type ChatSyncState = 'off' | 'device' | 'synced' | 'retrying' | 'syncing';

export function needsUpload(thread: ChatThread): boolean {
  if (thread.stub || thread.tooLargeToSync || thread.messages.length === 0) return false;
  return thread.syncedAt === undefined || thread.updatedAt > thread.syncedAt;
}

export interface SyncMarks {
  syncOn: boolean;
  blocked: boolean;
  failed: boolean;
}

export function syncStateOf(thread: ChatThread, marks: SyncMarks): ChatSyncState | null {
  if (!thread.stub && thread.messages.length === 0) return null;
  if (!marks.syncOn) return 'off';
  if (thread.tooLargeToSync) return 'device';
  if (thread.stub || !needsUpload(thread)) return 'synced';
  if (marks.blocked) return 'device';
  return marks.failed ? 'retrying' : 'syncing';
}

export interface ReconcileInput {
  /** Ids uploading now or uploaded since the list was asked for: a list older than the upload must not touch them. */
  protectedIds: ReadonlySet<string>;
  streamingId: string | null;
  /** Ids whose deletion the server is owed: never brought back as stubs. */
  owedDeletes: ReadonlySet<string>;
}

export interface ReconcileResult {
  threads: ChatThread[];
  /** Full threads the server holds a newer copy of: read again when opened. */
  staleIds: string[];
  changed: boolean;
}

export function reconcile(local: readonly ChatThread[], server: readonly ChatListEntry[], input: ReconcileInput): ReconcileResult {
  const byId = new Map(server.map((entry) => [entry.id, entry]));
  // The server lists only its newest chats: below the oldest of a full list, absence says nothing.
  const floor = server.length >= LIST_KEPT_ON_SERVER ? Math.min(...server.map((entry) => entry.updatedAt)) : null;
  const threads: ChatThread[] = [];
  const staleIds: string[] = [];
  let changed = false;
  for (const thread of local) {
    const entry = byId.get(thread.id);
    if (!entry) {
      const kept = input.protectedIds.has(thread.id) || (!thread.stub && (thread.syncedAt === undefined || (floor !== null && thread.updatedAt <= floor)));
      if (kept) threads.push(thread);
      else if (!thread.stub && thread.id === input.streamingId) {
        const { syncedAt: _gone, ...rest } = thread;
        threads.push(rest);
        changed = true;
      } else changed = true;
      continue;
    }
    if (thread.stub) {
      const fresh = stubFromEntry(entry);
      if (fresh.updatedAt !== thread.updatedAt || fresh.title !== thread.title) {
        threads.push(fresh);
        changed = true;
      } else threads.push(thread);
      continue;
    }
    if (entry.updatedAt > thread.updatedAt) staleIds.push(thread.id);
    if (entry.updatedAt === thread.updatedAt && thread.syncedAt !== entry.updatedAt) {
      threads.push({ ...thread, syncedAt: entry.updatedAt });
      changed = true;
    } else threads.push(thread);
  }
  const localIds = new Set(local.map((thread) => thread.id));
  for (const entry of server) {
    if (localIds.has(entry.id) || input.owedDeletes.has(entry.id)) continue;
    threads.push(stubFromEntry(entry));
    changed = true;
  }
  return { threads, staleIds, changed };
}

/** A server copy taken as a whole: the server holds exactly this version. */
export function fromServer(copy: ChatThread): ChatThread {
  const { stub: _stub, ...thread } = copy;
  return { ...thread, syncedAt: copy.updatedAt };
}

/**
 * Both copies' messages, the server's order first. The merged `updatedAt` is later than both, so the merge is
 * uploaded again and the other devices take it.
 */
export function mergeThreads(local: ChatThread, server: ChatThread, now: number): ChatThread {
  const localNewer = local.updatedAt > server.updatedAt;
  const localById = new Map(local.messages.map((message) => [message.id, message]));
  const serverIds = new Set(server.messages.map((message) => message.id));
  const messages = [
    ...server.messages.map((message) => (localNewer ? (localById.get(message.id) ?? message) : message)),
    ...local.messages.filter((message) => !serverIds.has(message.id)),
  ];
  const newer = localNewer ? local : server;
  const summary =
    local.summary && server.summary ? (server.summary.updatedAt > local.summary.updatedAt ? server.summary : local.summary) : (local.summary ?? server.summary);
  const merged: ChatThread = {
    id: local.id,
    title: newer.title,
    createdAt: Math.min(local.createdAt, server.createdAt),
    updatedAt: Math.max(now, local.updatedAt + 1, server.updatedAt + 1),
    contextPageIds: newer.contextPageIds,
    messages,
  };
  if (summary) merged.summary = summary;
  if (local.syncedAt !== undefined) merged.syncedAt = local.syncedAt;
  return merged;
}
