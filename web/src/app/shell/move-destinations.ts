// The places the move dialog offers for a node: every node in tree order with its depth, leaving out the node and
// its subtree, the trash, journal pages with what is below them, and databases unless a plain page is moved.
import type * as Y from 'yjs';
import { getNode } from '../../documents/tree-queries';
import { treeIndex } from '../../documents/tree-index';
import { compareByOrder } from '../../documents/order-keys';
import { displayTitle } from '../../navigation/tree-actions/display-title';

export interface Destination {
  id: string;
  title: string;
  depth: number;
  parentId: string | null;
  hasChildren: boolean;
  /** Titles from the top level down to this node. */
  path: string;
}

export function moveDestinations(index: Y.Doc, movingId: string): Destination[] {
  const moving = getNode(index, movingId);
  const plainPage = moving?.kind === 'page' && moving.journalDate === undefined;
  const tree = treeIndex(index);
  const out: Destination[] = [];
  const visit = (parentId: string | null, depth: number, path: string[]) => {
    const entries = [...tree.children(parentId)].sort((a, b) => compareByOrder(a.order, a.id, b.order, b.id));
    for (const entry of entries) {
      if (entry.id === movingId || entry.trashed || entry.journal) continue;
      const node = getNode(index, entry.id);
      if (!node) continue;
      if (node.kind === 'database' && !plainPage) continue;
      const title = displayTitle(node);
      const at = out.length;
      out.push({ id: node.id, title, depth, parentId, hasChildren: false, path: [...path, title].join(' / ') });
      // The contents of a database are never destinations.
      if (node.kind !== 'database') visit(node.id, depth + 1, [...path, title]);
      out[at].hasChildren = out.length > at + 1;
    }
  };
  visit(null, 0, []);
  return out;
}

export function filterDestinations(list: Destination[], filter: string): Destination[] {
  const wanted = filter.trim().toLowerCase();
  return wanted ? list.filter((entry) => entry.title.toLowerCase().includes(wanted)) : list;
}
