// The chats of one workspace in the browser's local storage, under three keys:
//   "norvane:ai-chats:{id}"        JSON list of full threads (at most 50)
//   "norvane:ai-chat-stubs:{id}"   JSON list of {id, title, createdAt, updatedAt, syncedAt} (at most 200; removed when empty)
//   "norvane:ai-chat-deletes:{id}" JSON list of thread ids the server is still owed a deletion of (the last 500)
// A key that cannot be read is an empty list. Several tabs share the keys: the last writer wins, and the others
// read them again only on the reset event.
import { AI_CHAT_DELETES_PREFIX, AI_CHAT_STUBS_PREFIX, AI_CHATS_PREFIX } from '../model/names/storage-keys';
import { AI_CHATS_RESET_EVENT } from '../model/names/event-names';
import { NEW_CHAT_TITLE, readThread, stubOf, type ChatThread } from './thread-shape';

export const FULL_THREADS_KEPT = 50;
export const STUBS_KEPT = 200;
export const OWED_DELETES_KEPT = 500;

const chatsKey = (workspaceId: string) => AI_CHATS_PREFIX + workspaceId;
const stubsKey = (workspaceId: string) => AI_CHAT_STUBS_PREFIX + workspaceId;
const deletesKey = (workspaceId: string) => AI_CHAT_DELETES_PREFIX + workspaceId;

function readList(key: string): unknown[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** Storage that is full or switched off loses this write; the threads stay in memory. */
function write(key: string, value: unknown[] | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // nothing more to do: the next save tries again
  }
}

/**
 * Newest first (full threads before stubs on equal times), each id once: the 50 newest full threads stay whole,
 * a further stub or a further thread the server holds becomes a stub while fewer than 200 stubs are taken, and
 * anything else is dropped: a thread that was never synced is lost once 50 newer ones exist.
 */
export function normaliseList(threads: readonly ChatThread[]): ChatThread[] {
  const sorted = [...threads].sort((a, b) => b.updatedAt - a.updatedAt || Number(a.stub === true) - Number(b.stub === true));
  const seen = new Set<string>();
  const kept: ChatThread[] = [];
  let full = 0;
  let stubs = 0;
  for (const thread of sorted) {
    if (seen.has(thread.id)) continue;
    seen.add(thread.id);
    if (!thread.stub && full < FULL_THREADS_KEPT) {
      kept.push(thread);
      full += 1;
    } else if ((thread.stub || thread.syncedAt !== undefined) && stubs < STUBS_KEPT) {
      kept.push(thread.stub ? thread : stubOf(thread));
      stubs += 1;
    }
  }
  return kept;
}

export function loadThreads(workspaceId: string): ChatThread[] {
  const full = readList(chatsKey(workspaceId)).map((raw) => readThread(raw));
  const stubs = readList(stubsKey(workspaceId)).map((raw) => readThread(typeof raw === 'object' && raw !== null ? { ...raw, stub: true } : raw));
  return normaliseList([...full, ...stubs].filter((thread) => thread !== undefined));
}

/** Normalises, writes, and gives the list as kept. */
export function saveThreads(workspaceId: string, threads: readonly ChatThread[]): ChatThread[] {
  const kept = normaliseList(threads);
  const full = kept.filter((thread) => !thread.stub);
  const stubs = kept
    .filter((thread) => thread.stub)
    .map(({ id, title, createdAt, updatedAt, syncedAt }) => ({ id, title, createdAt, updatedAt, syncedAt }));
  write(chatsKey(workspaceId), full.map(storedForm));
  write(stubsKey(workspaceId), stubs.length > 0 ? stubs : null);
  return kept;
}

/** The failure codes are for this session's screen only. */
function storedForm(thread: ChatThread): ChatThread {
  if (!thread.messages.some((message) => message.errorCode !== undefined)) return thread;
  return { ...thread, messages: thread.messages.map(({ errorCode: _code, ...message }) => message) };
}

export function loadOwedDeletes(workspaceId: string): string[] {
  return readList(deletesKey(workspaceId)).filter((id): id is string => typeof id === 'string' && id !== '');
}

export function saveOwedDeletes(workspaceId: string, ids: readonly string[]): void {
  const unique = [...new Set(ids)].slice(-OWED_DELETES_KEPT);
  write(deletesKey(workspaceId), unique.length > 0 ? unique : null);
}

/** Forgets every chat of the workspace on this device. */
export function clearChatStore(workspaceId: string): void {
  write(chatsKey(workspaceId), null);
  write(stubsKey(workspaceId), null);
  write(deletesKey(workspaceId), null);
}

export function announceChatsReset(workspaceId: string): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(AI_CHATS_RESET_EVENT, { detail: workspaceId }));
}

export function onChatsReset(workspaceId: string, listener: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const follow = (event: Event) => {
    if ((event as CustomEvent<unknown>).detail === workspaceId) listener();
  };
  window.addEventListener(AI_CHATS_RESET_EVENT, follow);
  return () => window.removeEventListener(AI_CHATS_RESET_EVENT, follow);
}

export const TITLE_LENGTH = 60;

/** A thread's title from its first message: one line, at most 60 characters. */
export function threadTitleFrom(firstMessage: string): string {
  const line = firstMessage.replace(/\s+/g, ' ').trim();
  if (line === '') return NEW_CHAT_TITLE;
  if (line.length <= TITLE_LENGTH) return line;
  return line.slice(0, TITLE_LENGTH - 3).trimEnd() + '…';
}
