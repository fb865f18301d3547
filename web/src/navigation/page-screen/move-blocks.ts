// The page screen's side of "Move to…": the blocks are added at the end of the chosen page, opened through the
// workspace's document manager. The editor removes them from its own page only once this has resolved.

import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { appendBlocks } from '../../editor/edits';
import { newId } from '../../model/new-id';

/**
 * The containers copied with a new id for each one inside. Ids are unique only within a page: the target may hold
 * the same ids already (blocks copied there before), and undoing the move here brings the originals back.
 */
export function withNewIds(node: PMNode): PMNode {
  if (node.type.name !== 'blockContainer' && node.type.name !== 'blockGroup') return node;
  const children: PMNode[] = [];
  node.forEach((child) => void children.push(withNewIds(child)));
  const attrs = node.type.name === 'blockContainer' ? { ...node.attrs, id: newId() } : node.attrs;
  return node.type.create(attrs, children, node.marks);
}

export interface MoveTargets {
  index: Y.Doc;
  docs: Pick<DocManager, 'openPage'>;
}

/** Appends copies of the blocks to the page; rejects, writing nothing, when the page is gone, trashed or won't open. */
export async function appendToPage(targets: MoveTargets, pageId: string, blocks: readonly PMNode[]): Promise<void> {
  const node = getNode(targets.index, pageId);
  if (!node || node.kind !== 'page' || isInTrash(targets.index, pageId)) throw new Error('The page is not there any more.');
  const handle = await targets.docs.openPage(pageId);
  try {
    appendBlocks(handle.doc, blocks.map(withNewIds), ORIGIN_LOCAL);
  } finally {
    handle.release();
  }
}
