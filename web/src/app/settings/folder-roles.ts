// The choices of the Inbox and Archive folder rows: every folder outside the trash, labelled with its path.
import type * as Y from 'yjs';
import { ancestors, isInTrash, listNodes } from '../../documents/tree-queries';

export const UNTITLED = 'Untitled';

export interface FolderChoice {
  id: string;
  label: string;
}

const titleOf = (title: string) => (title.trim() === '' ? UNTITLED : title);

export function folderChoices(indexDoc: Y.Doc): FolderChoice[] {
  return listNodes(indexDoc)
    .filter((node) => node.kind === 'folder' && !isInTrash(indexDoc, node.id))
    .map((node) => {
      const path = ancestors(indexDoc, node.id).slice(0, -1).map((above) => titleOf(above.title));
      const title = titleOf(node.title);
      return { id: node.id, label: path.length === 0 ? title : path.join(' / ') + ' / ' + title };
    })
    .sort((a, b) => a.label.localeCompare(b.label) || a.id.localeCompare(b.id));
}
