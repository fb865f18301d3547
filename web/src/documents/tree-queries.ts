// Reading the page tree of an index document. Sibling order is the order key as plain text, then the id.
import * as Y from 'yjs';
import { nodesMap, readNode, readSettingsMap, type NodeRecord, type WorkspaceSettings } from '../model/node-record';
import { compareByOrder } from './order-keys';
import { treeIndex } from './tree-index';

export function getNode(doc: Y.Doc, id: string): NodeRecord | undefined {
  const map = nodesMap(doc).get(id);
  return map instanceof Y.Map ? readNode(id, map) : undefined;
}

export function listNodes(doc: Y.Doc): NodeRecord[] {
  const records: NodeRecord[] = [];
  for (const [id, map] of nodesMap(doc)) if (map instanceof Y.Map) records.push(readNode(id, map));
  return records;
}

function records(doc: Y.Doc, ids: Iterable<string>): NodeRecord[] {
  const result: NodeRecord[] = [];
  for (const id of ids) {
    const record = getNode(doc, id);
    if (record) result.push(record);
  }
  return result;
}

/** Children in sibling order, without trashed ones, and at the root without journal pages. */
export function listChildren(doc: Y.Doc, parentId: string | null): NodeRecord[] {
  const entries = treeIndex(doc).children(parentId);
  const visible = entries.filter((entry) => !entry.trashed && !(parentId === null && entry.journal));
  return records(doc, visible.map((entry) => entry.id));
}

export function listChildPages(doc: Y.Doc, parentId: string | null): NodeRecord[] {
  return listChildren(doc, parentId).filter((record) => record.kind === 'page');
}

/** The records from the root down to the node itself; a loop in a damaged tree stops at the repeated node. */
export function ancestors(doc: Y.Doc, id: string): NodeRecord[] {
  const path: NodeRecord[] = [];
  const seen = new Set<string>();
  let current = getNode(doc, id);
  while (current && !seen.has(current.id)) {
    seen.add(current.id);
    path.push(current);
    current = current.parentId === null ? undefined : getNode(doc, current.parentId);
  }
  return path.reverse();
}

/** Every descendant, trashed ones included, breadth first. */
export function descendants(doc: Y.Doc, id: string): NodeRecord[] {
  const index = treeIndex(doc);
  const seen = new Set<string>([id]);
  const order: string[] = [];
  const queue = [id];
  for (let i = 0; i < queue.length; i++) {
    for (const child of index.children(queue[i])) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      order.push(child.id);
      queue.push(child.id);
    }
  }
  return records(doc, order);
}

/** The node or one of its ancestors is in the trash. */
export function isInTrash(doc: Y.Doc, id: string): boolean {
  const index = treeIndex(doc);
  const seen = new Set<string>();
  let current = index.get(id);
  while (current && !seen.has(current.id)) {
    if (current.trashed) return true;
    seen.add(current.id);
    current = current.parentId === null ? undefined : index.get(current.parentId);
  }
  return false;
}

/** A page whose parent is a database is a row of that database. */
export function isRow(doc: Y.Doc, id: string): boolean {
  const node = getNode(doc, id);
  if (!node || node.kind !== 'page' || node.parentId === null) return false;
  return getNode(doc, node.parentId)?.kind === 'database';
}

/**
 * What the trash screen lists: nodes trashed on their own (or whose trashing node is gone or back), newest first,
 * then in sibling order.
 */
export function listTrash(doc: Y.Doc): NodeRecord[] {
  const all = listNodes(doc);
  const byId = new Map(all.map((record) => [record.id, record]));
  return all
    .filter((record) => {
      if (record.trashedAt === undefined) return false;
      if (record.trashedWith === undefined) return true;
      return byId.get(record.trashedWith)?.trashedAt === undefined;
    })
    .sort((a, b) => b.trashedAt! - a.trashedAt! || compareByOrder(a.order, a.id, b.order, b.id));
}

export function readSettings(doc: Y.Doc): WorkspaceSettings {
  return readSettingsMap(doc);
}
