// The page tree as the flat list of rows the sidebar draws: walk from the top level, emit each visible child and
// descend into it when it is expanded. Databases are leaves: their rows are pages, but never listed here.
import { compareByOrder } from '../../documents/order-keys';
import type { NodeKind } from '../../model/node-record';

export interface TreeRow {
  id: string;
  parentId: string | null;
  depth: number;
  hasChildren: boolean;
  expanded: boolean;
  kind: NodeKind;
  journal: boolean;
  leaf?: true;
}

/** What flattening reads about a node; `children` may come in any order. */
export interface FlattenSource {
  children(parentId: string | null): readonly { id: string; order: string; trashed: boolean; journal: boolean }[];
  kind(id: string): NodeKind;
  isExpanded(id: string): boolean;
}

function visibleChildren(source: FlattenSource, parentId: string | null) {
  return source
    .children(parentId)
    .filter((entry) => !entry.trashed && !(parentId === null && entry.journal))
    .sort((a, b) => compareByOrder(a.order, a.id, b.order, b.id));
}

export function flattenTree(source: FlattenSource, topLevelOnly = false): TreeRow[] {
  const rows: TreeRow[] = [];
  // An explicit stack instead of recursion: deep trees must not overflow the call stack.
  const stack: { parentId: string | null; depth: number; items: ReturnType<typeof visibleChildren>; at: number }[] = [
    { parentId: null, depth: 0, items: visibleChildren(source, null), at: 0 },
  ];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.at >= frame.items.length) {
      stack.pop();
      continue;
    }
    const entry = frame.items[frame.at++];
    const kind = source.kind(entry.id);
    const leaf = kind === 'database';
    // A closed row only needs to know that it has a visible child; sorting waits until it is opened.
    const hasChildren = !leaf && !topLevelOnly && source.children(entry.id).some((child) => !child.trashed);
    const expanded = hasChildren && source.isExpanded(entry.id);
    const row: TreeRow = { id: entry.id, parentId: frame.parentId, depth: frame.depth, hasChildren, expanded, kind, journal: entry.journal };
    if (leaf) row.leaf = true;
    rows.push(row);
    if (expanded) stack.push({ parentId: entry.id, depth: frame.depth + 1, items: visibleChildren(source, entry.id), at: 0 });
  }
  return rows;
}

/** The index of the last row of the subtree that starts at `index`. */
export function subtreeEnd(rows: readonly TreeRow[], index: number): number {
  const depth = rows[index].depth;
  let end = index;
  while (end + 1 < rows.length && rows[end + 1].depth > depth) end++;
  return end;
}

/** Each row's place among its siblings (from 1) and their number: a virtual list draws only some of them, so
 *  assistive technology is told both instead of counting the rows it sees. */
export function siblingPlaces(rows: readonly TreeRow[]): { position: number[]; count: number[] } {
  const seen = new Map<string | null, number>();
  const position = rows.map((row) => {
    const at = (seen.get(row.parentId) ?? 0) + 1;
    seen.set(row.parentId, at);
    return at;
  });
  return { position, count: rows.map((row) => seen.get(row.parentId)!) };
}
