// The workspace's activity log on the server: what agents changed, read a page at a time, and undoing entries one by
// one or several at once. The server refuses with UNDO_CONFLICT when the item changed since; the person may then
// undo anyway.
import { apiFetch, jsonBody } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';

export const UNDO_CONFLICT = 'UNDO_CONFLICT';

export interface ActivityEntry {
  id: string;
  summary: string;
  targetId?: string;
  targetTitle?: string;
  tokenId?: string;
  tokenName?: string;
  source?: string;
  userId?: string;
  createdAt: string;
  undoneAt?: string;
  undoable: boolean;
}

export interface ActivityPage {
  items: ActivityEntry[];
  nextCursor: string | null;
}

const optional = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

export function readEntry(raw: unknown): ActivityEntry | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const loose = raw as Record<string, unknown>;
  const id = optional(loose.id);
  if (!id) return null;
  const entry: ActivityEntry = { id, summary: typeof loose.summary === 'string' ? loose.summary : '', createdAt: optional(loose.createdAt) ?? '', undoable: loose.undoable !== false };
  for (const key of ['targetId', 'targetTitle', 'tokenId', 'tokenName', 'source', 'userId', 'undoneAt'] as const) {
    const value = optional(loose[key]);
    if (value !== undefined) entry[key] = value;
  }
  return entry;
}

const activityPath = (workspaceId: string) => '/api/v1/workspaces/' + encodeURIComponent(workspaceId) + '/activity';

/** One page of the log; `query` holds the server's filters (limit, cursor, source, tokenId, targetId). */
export async function readActivity(workspaceId: string, query: URLSearchParams): Promise<ActivityPage> {
  const answer = (await (await apiFetch(activityPath(workspaceId) + '?' + query.toString())).json()) as { items?: unknown; nextCursor?: unknown } | null;
  const items = Array.isArray(answer?.items) ? answer.items.map(readEntry).filter((entry): entry is ActivityEntry => entry !== null) : [];
  return { items, nextCursor: optional(answer?.nextCursor) ?? null };
}

export function isUndoConflict(error: unknown): boolean {
  return error instanceof WorkspaceRequestError && error.status === 409 && error.code === UNDO_CONFLICT;
}

export async function undoEntry(workspaceId: string, entryId: string, force: boolean): Promise<unknown> {
  const response = await apiFetch(activityPath(workspaceId) + '/' + encodeURIComponent(entryId) + '/undo', { method: 'POST', ...jsonBody(force ? { force: true } : {}) });
  return response.json().catch(() => null);
}

export type ActivityUndo = 'undone' | 'conflict';

export async function undoActivity(workspaceId: string, activityId: string, force = false): Promise<ActivityUndo> {
  try {
    await undoEntry(workspaceId, activityId, force);
    return 'undone';
  } catch (failure) {
    if (isUndoConflict(failure)) return 'conflict';
    throw failure;
  }
}

export interface UndoManyResult {
  failed: { id: string; code: string; message: string }[];
  notRun: string[];
}

/** Runs in the order given and stops at the first failure; what was left is `notRun`. */
export async function undoEntries(workspaceId: string, ids: string[], force: boolean): Promise<UndoManyResult> {
  const response = await apiFetch(activityPath(workspaceId) + '/undo', { method: 'POST', ...jsonBody(force ? { ids, force: true } : { ids }) });
  const answer = (await response.json()) as { failed?: unknown; notRun?: unknown } | null;
  const failed = Array.isArray(answer?.failed)
    ? answer.failed.filter((item): item is UndoManyResult['failed'][number] => typeof item === 'object' && item !== null && typeof (item as { id?: unknown }).id === 'string')
    : [];
  const notRun = Array.isArray(answer?.notRun) ? answer.notRun.filter((id): id is string => typeof id === 'string') : [];
  return { failed, notRun };
}
