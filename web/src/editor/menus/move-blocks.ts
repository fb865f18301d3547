// "Move to…": the host writes the blocks into the chosen page first; only once that has worked are they removed
// here, so a failed write loses nothing.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { deleteRun, findRun, type BlockRun } from '../core/block-run';

/** Adds the blocks (containers) at the end of the page; rejects when nothing was written there. */
export type MoveBlocksTo = (pageId: string, blocks: PMNode[]) => Promise<void>;

export const movedNotice = (title: string): string => `Moved to “${title}”`;
/** The blocks were written there but changed here meanwhile, so they stay here too. */
export const copiedNotice = (title: string): string => `Copied to “${title}”`;
export const MOVE_FAILED = "Couldn't move the blocks";

interface Editor {
  readonly state: EditorState;
  readonly isDestroyed?: boolean;
  dispatch(tr: Transaction): void;
}

/** The run found again, when it still holds the same blocks as written; else null. */
export function sameRun(state: EditorState, nodes: readonly PMNode[]): BlockRun | null {
  const now = findRun(state.doc, nodes);
  return now && now.nodes.every((node, i) => node.eq(nodes[i])) ? now : null;
}

/** Moves the run to the page; the notice says how it went. True when the blocks left this page. */
export async function moveBlocksAway(
  editor: Editor,
  run: BlockRun,
  target: { id: string; title: string },
  moveTo: MoveBlocksTo,
  notice: (text: string) => void,
): Promise<boolean> {
  const nodes = run.nodes;
  try {
    await moveTo(target.id, nodes);
  } catch {
    notice(MOVE_FAILED);
    return false;
  }
  const still = editor.isDestroyed ? null : sameRun(editor.state, nodes);
  if (!still) {
    notice(copiedNotice(target.title));
    return false;
  }
  editor.dispatch(deleteRun(editor.state.tr, still).scrollIntoView());
  notice(movedNotice(target.title));
  return true;
}
