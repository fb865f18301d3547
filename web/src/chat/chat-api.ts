// The server's copy of a person's chats in one workspace, through the session's `apiFetch`. Every failure is the
// connection's `WorkspaceRequestError`, so the sync loop tells them apart by status and code.
import { apiFetch, jsonBody } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';
import { readListEntry, readThread, type ChatListEntry, type ChatThread } from './thread-shape';
import type { UploadBody } from './upload-body';

/** The server keeps and lists at most this many of a person's chats per workspace. */
export const LIST_KEPT_ON_SERVER = 200;
export const CHAT_CONFLICT = 'CHAT_CONFLICT';
export const UNEXPECTED_CHAT = 'Unexpected chat response';

const chatsPath = (workspaceId: string) => `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/ai/chats`;
const chatPath = (workspaceId: string, chatId: string) => `${chatsPath(workspaceId)}/${encodeURIComponent(chatId)}`;

async function readJson(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

export async function listChats(workspaceId: string, signal?: AbortSignal): Promise<ChatListEntry[]> {
  const body = await readJson(await apiFetch(chatsPath(workspaceId), { signal }));
  if (!Array.isArray(body)) throw new WorkspaceRequestError(UNEXPECTED_CHAT, 500);
  return body.map(readListEntry).filter((entry) => entry !== undefined);
}

/** The server's copy; `stub` never set, `syncedAt` left to the caller. */
export async function readChat(workspaceId: string, chatId: string, signal?: AbortSignal): Promise<ChatThread> {
  const body = await readJson(await apiFetch(chatPath(workspaceId, chatId), { signal }));
  const entry = readListEntry(body);
  const thread = entry && readThread({ ...(body as object), stub: false });
  if (!thread || thread.id !== chatId) throw new WorkspaceRequestError(UNEXPECTED_CHAT, 500);
  return thread;
}

/** Refused with `CHAT_CONFLICT` (status 409) when the server holds a newer copy. */
export async function saveChat(workspaceId: string, chatId: string, body: UploadBody): Promise<ChatListEntry> {
  const answer = await readJson(await apiFetch(chatPath(workspaceId, chatId), { method: 'PUT', ...jsonBody(body) }));
  const entry = readListEntry(answer);
  if (!entry) throw new WorkspaceRequestError(UNEXPECTED_CHAT, 500);
  return entry;
}

export async function deleteChat(workspaceId: string, chatId: string): Promise<void> {
  await apiFetch(chatPath(workspaceId, chatId), { method: 'DELETE' });
}

export async function deleteAllChats(workspaceId: string): Promise<number> {
  const answer = await readJson(await apiFetch(chatsPath(workspaceId), { method: 'DELETE' }));
  const deleted = (answer as { deleted?: unknown } | null)?.deleted;
  return typeof deleted === 'number' ? deleted : 0;
}

export const isConflict = (failure: unknown) => failure instanceof WorkspaceRequestError && failure.code === CHAT_CONFLICT;
export const statusOf = (failure: unknown) => (failure instanceof WorkspaceRequestError ? failure.status : 0);
