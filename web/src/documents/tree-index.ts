// A per-document cache of parent -> children for the page tree, so that listing children does not scan every node.
//
// Invariants: every node of `nodes` has exactly one entry, filed under its parent id (the root under ROOT_KEY, a
// dangling parent under that missing id); a child list is sorted by sibling order (order key, then id) the first
// time it is read and kept sorted on insert from then on. The nodes map is watched deeply, so changes from other
// tabs and devices refresh the ids they touch; changes made here refresh explicitly, because observers only run
// when the outermost transaction ends and a change may read the tree again inside it.
import * as Y from 'yjs';
import { nodesMap } from '../model/node-record';
import { compareByOrder } from './order-keys';

export const ROOT_KEY = '\u0000root';

export interface TreeEntry {
  id: string;
  parentId: string | null;
  order: string;
  trashed: boolean;
  journal: boolean;
}

interface ChildList {
  items: TreeEntry[];
  sorted: boolean;
}

function parentKey(parentId: string | null): string {
  return parentId ?? ROOT_KEY;
}

function compareEntries(a: TreeEntry, b: TreeEntry): number {
  return compareByOrder(a.order, a.id, b.order, b.id);
}

/** Index of the first item not below `entry` (binary search over a sorted list). */
function lowerBound(items: TreeEntry[], entry: TreeEntry): number {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (compareEntries(items[mid], entry) < 0) low = mid + 1;
    else high = mid;
  }
  return low;
}

function readEntry(id: string, map: Y.Map<unknown>): TreeEntry {
  const parentId = map.get('parentId');
  const order = map.get('order');
  const trashedAt = map.get('trashedAt');
  return {
    id,
    parentId: typeof parentId === 'string' ? parentId : null,
    order: typeof order === 'string' ? order : '',
    trashed: typeof trashedAt === 'number' && Number.isFinite(trashedAt),
    journal: typeof map.get('journalDate') === 'string',
  };
}

export class TreeIndex {
  private readonly lists = new Map<string, ChildList>();
  private readonly entries = new Map<string, TreeEntry>();
  private readonly nodes: Y.Map<Y.Map<unknown>>;

  constructor(doc: Y.Doc) {
    this.nodes = nodesMap(doc);
    for (const [id, map] of this.nodes) {
      if (map instanceof Y.Map) this.file(readEntry(id, map), false);
    }
    this.nodes.observeDeep((events) => {
      const touched = new Set<string>();
      for (const event of events) {
        if (event.target === this.nodes) {
          for (const key of (event as Y.YMapEvent<unknown>).keysChanged) touched.add(key);
        } else if (event.path.length > 0) {
          touched.add(String(event.path[0]));
        }
      }
      for (const id of touched) this.refresh(id);
    });
  }

  /** The entry of a node, or undefined when it is not in the document. */
  get(id: string): TreeEntry | undefined {
    return this.entries.get(id);
  }

  has(id: string): boolean {
    return this.entries.has(id);
  }

  /** All children of a parent in sibling order, trashed and journal pages included. Do not modify. */
  children(parentId: string | null): readonly TreeEntry[] {
    const list = this.lists.get(parentKey(parentId));
    if (!list) return [];
    if (!list.sorted) {
      list.items.sort(compareEntries);
      list.sorted = true;
    }
    return list.items;
  }

  /** Re-reads one node from the document: its entry moves to its current parent and place, or goes away. */
  refresh(id: string): void {
    const previous = this.entries.get(id);
    if (previous) this.unfile(previous);
    const map = this.nodes.get(id);
    if (map instanceof Y.Map) this.file(readEntry(id, map), true);
  }

  private file(entry: TreeEntry, keepSorted: boolean): void {
    this.entries.set(entry.id, entry);
    const key = parentKey(entry.parentId);
    let list = this.lists.get(key);
    if (!list) {
      list = { items: [], sorted: true };
      this.lists.set(key, list);
    }
    if (list.sorted && keepSorted) list.items.splice(lowerBound(list.items, entry), 0, entry);
    else {
      list.items.push(entry);
      list.sorted = false;
    }
  }

  private unfile(entry: TreeEntry): void {
    this.entries.delete(entry.id);
    const key = parentKey(entry.parentId);
    const list = this.lists.get(key);
    if (!list) return;
    let index = -1;
    if (list.sorted) {
      index = lowerBound(list.items, entry);
      if (list.items[index] !== entry) index = list.items.indexOf(entry);
    } else {
      index = list.items.indexOf(entry);
    }
    if (index >= 0) list.items.splice(index, 1);
    if (list.items.length === 0) this.lists.delete(key);
  }
}

const indexes = new WeakMap<Y.Doc, TreeIndex>();

/** The tree index of a document, built on first use and kept for the document's life. */
export function treeIndex(doc: Y.Doc): TreeIndex {
  let index = indexes.get(doc);
  if (!index) {
    index = new TreeIndex(doc);
    indexes.set(doc, index);
  }
  return index;
}
