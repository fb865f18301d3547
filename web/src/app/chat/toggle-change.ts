// Undoing and reapplying a change the agent made in this browser, from its card: an edit writes back the old (or
// new) title and Markdown, a move puts the item under its old (or new) parent, a rename writes back the old title.
// Each toggle is its own step of the undo history.
import type { PageChange } from '../../chat/thread-shape';
import { moveNode, renameNode } from '../../documents/tree-changes';
import { TreeCycleError, TreeKindError } from '../../documents/tree-errors';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { setExpanded } from '../../documents/user-doc';
import { markdownToBlocks } from '../../editor/convert';
import { replacePageContent } from '../../editor/edits/page-content';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';

export const TOGGLE_TEXTS = {
  moveGone: 'Item is no longer available to move',
  destinationGone: 'Destination folder is no longer available',
  cannotMove: "It can't be moved there",
  moveFailed: 'Could not move item',
  renameGone: 'Item is no longer available to rename',
  editFailed: 'Could not change the page',
  reverted: 'Reverted AI change',
  reapplied: 'Reapplied AI change',
} as const;

type Workspace = Pick<WorkspaceValue, 'indexDoc' | 'userDoc' | 'docs' | 'undo'>;

/** Changes made by the server's agent are undone through the server; the others only when their old state is known. */
export function canToggle(change: PageChange): boolean {
  if (change.activityId) return false;
  if (change.kind === 'edit') return true;
  if (change.kind === 'move') return change.beforeParentId !== undefined;
  if (change.kind === 'rename') return change.beforeTitle !== undefined;
  return false;
}

const gone = (workspace: Workspace, id: string) => !getNode(workspace.indexDoc, id) || isInTrash(workspace.indexDoc, id);

async function toggleEdit(workspace: Workspace, change: PageChange, back: boolean): Promise<void> {
  const title = back ? change.beforeTitle : change.afterTitle;
  const markdown = back ? change.beforeMarkdown : change.afterMarkdown;
  if (title !== undefined && getNode(workspace.indexDoc, change.pageId)) renameNode(workspace.indexDoc, change.pageId, title);
  if (markdown === undefined) return;
  const handle = await workspace.docs.openPage(change.pageId);
  try {
    replacePageContent(handle.doc, markdownToBlocks(markdown));
  } finally {
    handle.release();
  }
}

function toggleMove(workspace: Workspace, change: PageChange, back: boolean): void {
  if (gone(workspace, change.pageId)) throw new Error(TOGGLE_TEXTS.moveGone);
  const parentId = (back ? change.beforeParentId : change.afterParentId) ?? null;
  if (parentId !== null && gone(workspace, parentId)) throw new Error(TOGGLE_TEXTS.destinationGone);
  try {
    moveNode(workspace.indexDoc, change.pageId, { parentId });
  } catch (failure) {
    if (failure instanceof TreeCycleError || failure instanceof TreeKindError) throw new Error(TOGGLE_TEXTS.cannotMove);
    throw new Error(failure instanceof Error && failure.message ? failure.message : TOGGLE_TEXTS.moveFailed);
  }
  if (parentId !== null) setExpanded(workspace.userDoc, parentId, true);
}

function toggleRename(workspace: Workspace, change: PageChange, back: boolean): void {
  if (gone(workspace, change.pageId)) throw new Error(TOGGLE_TEXTS.renameGone);
  renameNode(workspace.indexDoc, change.pageId, (back ? change.beforeTitle : change.afterTitle) ?? '');
}

/** Undoes the change when it stands, reapplies it when it was undone; gives the change as it now is. */
export async function togglePageChange(workspace: Workspace, change: PageChange): Promise<PageChange> {
  const back = !change.reverted;
  workspace.undo.stopCapturing();
  if (change.kind === 'edit') await toggleEdit(workspace, change, back);
  else if (change.kind === 'move') toggleMove(workspace, change, back);
  else if (change.kind === 'rename') toggleRename(workspace, change, back);
  workspace.undo.stopCapturing();
  await workspace.docs.flush();
  return { ...change, reverted: back };
}
