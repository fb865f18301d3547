// What the server's agent changed on one page, from the workspace's activity log, and undoing it: one entry, or
// all of them. A conflict (the page changed since) comes back as such, so the person can be asked to force it.
import { readActivity, undoActivity, undoEntries, UNDO_CONFLICT } from '../../chat/activity-log';

export interface PageAgentChange {
  id: string;
  summary: string;
  createdAt: string;
  source: string;
}

/** The entries on the page that are not undone and can be undone. */
export async function listPageAgentChanges(workspaceId: string, pageId: string): Promise<PageAgentChange[]> {
  const { items } = await readActivity(workspaceId, new URLSearchParams({ targetId: pageId }));
  return items
    .filter((entry) => !entry.undoneAt && entry.undoable)
    .map((entry) => ({ id: entry.id, summary: entry.summary, createdAt: entry.createdAt, source: entry.tokenName ?? entry.source ?? '' }));
}

/** What an undo came to: done, or a conflict naming the ids to repeat with force. */
export type UndoOutcome = { kind: 'done' } | { kind: 'conflict'; retry: string[] } | { kind: 'failed'; message: string };

export async function undoPageChange(workspaceId: string, id: string, force: boolean): Promise<UndoOutcome> {
  return (await undoActivity(workspaceId, id, force)) === 'conflict' ? { kind: 'conflict', retry: [id] } : { kind: 'done' };
}

export async function undoPageChanges(workspaceId: string, ids: string[], force: boolean): Promise<UndoOutcome> {
  const { failed, notRun } = await undoEntries(workspaceId, ids, force);
  const first = failed[0];
  if (!first) return { kind: 'done' };
  if (first.code === UNDO_CONFLICT) return { kind: 'conflict', retry: [first.id, ...notRun] };
  return { kind: 'failed', message: typeof first.message === 'string' ? first.message : '' };
}
