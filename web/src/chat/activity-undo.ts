// Undoing a change the server's agent made, by its activity id. The server refuses with UNDO_CONFLICT when the
// item changed since; the person may then undo anyway.
import { apiFetch, jsonBody } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';

export const UNDO_CONFLICT = 'UNDO_CONFLICT';

export type ActivityUndo = 'undone' | 'conflict';

export async function undoActivity(workspaceId: string, activityId: string, force = false): Promise<ActivityUndo> {
  const path = `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/activity/${encodeURIComponent(activityId)}/undo`;
  try {
    await apiFetch(path, { method: 'POST', ...jsonBody(force ? { force: true } : {}) });
    return 'undone';
  } catch (failure) {
    if (failure instanceof WorkspaceRequestError && failure.status === 409 && failure.code === UNDO_CONFLICT) return 'conflict';
    throw failure;
  }
}
