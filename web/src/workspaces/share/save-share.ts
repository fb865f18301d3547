// Writes a share as a new page of the workspace's inbox (or its root): the content first, then the tree node, then
// both flushed, so the page is never listed without its text.
import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { createNode } from '../../documents/tree-changes';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { pageFragment, writeFragment } from '../../editor/schema';
import { readSettingsMap } from '../../model/node-record';
import { newId } from '../../model/new-id';

export interface SaveShareInput {
  docs: DocManager;
  indexDoc: Y.Doc;
  userId: string;
  title: string;
  content: PMNode;
  link: string | null;
}

/** The inbox folder when the workspace has one that is a folder and not in the trash, else the root. */
export function shareParent(indexDoc: Y.Doc): string | null {
  const inbox = readSettingsMap(indexDoc).inboxFolderId;
  if (!inbox) return null;
  const node = getNode(indexDoc, inbox);
  return node?.kind === 'folder' && !isInTrash(indexDoc, inbox) ? inbox : null;
}

export async function saveShare({ docs, indexDoc, userId, title, content, link }: SaveShareInput): Promise<string> {
  const pageId = newId();
  const page = await docs.openPage(pageId);
  try {
    writeFragment(pageFragment(page.doc), content);
  } finally {
    page.release();
  }
  createNode(indexDoc, {
    id: pageId,
    kind: 'page',
    parentId: shareParent(indexDoc),
    userId,
    title: title.trim(),
    origin: { by: 'user', reviewed: true, ...(link ? { sourceUrl: link } : {}) },
  });
  if (!(await docs.flush())) throw new Error('The page could not be saved');
  return pageId;
}
