// What the server's agent changed on one page, from the workspace's activity log, and undoing it: one entry, or
// all of them. A conflict (the page changed since) comes back as such, so the person can be asked to force it.
import { undoActivity, UNDO_CONFLICT } from '../../chat/activity-undo';
import { apiFetch, jsonBody } from '../../session/connection';

export interface PageAgentChange {
  id: string;
  summary: string;
  createdAt: string;
  source: string;
}

const activityPath = (workspaceId: string) => '/api/v1/workspaces/' + encodeURIComponent(workspaceId) + '/activity';
const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The entries on the page that are not undone and can be undone. */
export async function listPageAgentChanges(workspaceId: string, pageId: string): Promise<PageAgentChange[]> {
  const answer = (await (await apiFetch(activityPath(workspaceId) + '?' + new URLSearchParams({ targetId: pageId }).toString())).json()) as { items?: unknown } | null;
  const items = Array.isArray(answer?.items) ? (answer.items as Record<string, unknown>[]) : [];
  return items
    .filter((item) => typeof item === 'object' && item !== null && text(item.id) !== '' && !item.undoneAt && item.undoable !== false)
    .map((item) => ({ id: text(item.id), summary: text(item.summary), createdAt: text(item.createdAt), source: text(item.tokenName) || text(item.source) }));
}

/** What an undo came to: done, or a conflict naming the ids to repeat with force. */
export type UndoOutcome = { kind: 'done' } | { kind: 'conflict'; retry: string[] } | { kind: 'failed'; message: string };

export async function undoPageChange(workspaceId: string, id: string, force: boolean): Promise<UndoOutcome> {
  return (await undoActivity(workspaceId, id, force)) === 'conflict' ? { kind: 'conflict', retry: [id] } : { kind: 'done' };
}

export async function undoPageChanges(workspaceId: string, ids: string[], force: boolean): Promise<UndoOutcome> {
  const response = await apiFetch(activityPath(workspaceId) + '/undo', { method: 'POST', ...jsonBody(force ? { ids, force: true } : { ids }) });
  const answer = (await response.json().catch(() => null)) as { failed?: unknown; notRun?: unknown } | null;
  const failed = Array.isArray(answer?.failed) ? (answer.failed as { id?: unknown; code?: unknown; message?: unknown }[]) : [];
  const notRun = Array.isArray(answer?.notRun) ? answer.notRun.filter((id): id is string => typeof id === 'string') : [];
  const first = failed.find((item) => typeof item?.id === 'string');
  if (!first) return { kind: 'done' };
  if (first.code === UNDO_CONFLICT) return { kind: 'conflict', retry: [first.id as string, ...notRun] };
  return { kind: 'failed', message: text(first.message) };
}
