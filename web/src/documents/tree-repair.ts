// Repair of a page tree that merging made inconsistent: rule checks only see one replica, so two devices can
// together make a cycle (each moved one folder into the other) or an orphan (one deleted a parent while the other
// added a child). Nodes with a missing parent and one node of every cycle move to the root, and folder roles that
// point at a gone or trashed folder are cleared. Every choice depends only on the document state, so tabs and
// devices repairing the same state make the same changes.
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../model/node-record';
import { ORIGIN_REPAIR } from './origins';
import { treeIndex } from './tree-index';
import { isInTrash } from './tree-queries';

export interface RepairResult {
  danglingMoved: string[];
  cyclesBroken: string[];
  rolesCleared: string[];
}

const ROLE_KEYS = ['inboxFolderId', 'archiveFolderId'];

function movedAt(doc: Y.Doc, id: string): number {
  const value = nodesMap(doc).get(id)?.get('movedAt');
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** The node of a cycle that is cut loose: the latest moved, ties going to the larger id. */
function cutOf(doc: Y.Doc, cycle: string[]): string {
  return cycle.reduce((best, id) => {
    const a = movedAt(doc, id);
    const b = movedAt(doc, best);
    return a > b || (a === b && id > best) ? id : best;
  });
}

/**
 * Walks up from each start until the root, a dangling node or a node already seen; a walk that meets its own path
 * has found a cycle. `parentOf` returns undefined for a node whose parent is missing (it becomes dangling).
 */
function findCycles(
  doc: Y.Doc,
  starts: Iterable<string>,
  parentOf: (id: string) => string | null | undefined,
  dangling: Set<string>,
): string[] {
  const seen = new Set<string>();
  const cuts: string[] = [];
  for (const start of starts) {
    const path: string[] = [];
    const onPath = new Set<string>();
    let current: string | null = start;
    while (current !== null && !seen.has(current)) {
      if (onPath.has(current)) {
        cuts.push(cutOf(doc, path.slice(path.indexOf(current))));
        break;
      }
      path.push(current);
      onPath.add(current);
      if (dangling.has(current)) break;
      const parent = parentOf(current);
      if (parent === undefined) {
        dangling.add(current);
        break;
      }
      current = parent;
    }
    for (const id of path) seen.add(id);
  }
  return cuts;
}

function applyFix(doc: Y.Doc, dangling: string[], cuts: string[]): RepairResult {
  const cyclesBroken = [...new Set(cuts)].sort();
  // Moving nodes to the root only takes ancestors away, so a role that is fine now stays fine after the moves.
  const roleBroken = ROLE_KEYS.some((key) => {
    const value = settingsMap(doc).get(key);
    return typeof value === 'string' && (!nodesMap(doc).has(value) || isInTrash(doc, value));
  });
  if (dangling.length === 0 && cyclesBroken.length === 0 && !roleBroken) {
    return { danglingMoved: [], cyclesBroken: [], rolesCleared: [] };
  }
  const cleared: string[] = [];
  doc.transact(() => {
    const index = treeIndex(doc);
    for (const id of [...dangling, ...cyclesBroken]) {
      nodesMap(doc).get(id)?.set('parentId', null);
      index.refresh(id);
    }
    // Checked again after the moves: a folder cut out of a cycle below a trashed node is no longer in the trash.
    for (const key of ROLE_KEYS) {
      const value = settingsMap(doc).get(key);
      if (typeof value !== 'string') continue;
      if (!nodesMap(doc).has(value) || isInTrash(doc, value)) {
        settingsMap(doc).delete(key);
        cleared.push(key);
      }
    }
  }, ORIGIN_REPAIR);
  return { danglingMoved: dangling, cyclesBroken, rolesCleared: cleared };
}

/** Checks the whole tree. */
export function repairTree(doc: Y.Doc): RepairResult {
  const nodes = nodesMap(doc);
  const parents = new Map<string, string | null>();
  for (const [id, map] of nodes) {
    const parentId = map instanceof Y.Map ? map.get('parentId') : null;
    parents.set(id, typeof parentId === 'string' ? parentId : null);
  }
  const dangling = new Set<string>();
  for (const [id, parentId] of parents) if (parentId !== null && !parents.has(parentId)) dangling.add(id);
  const sortedDangling = [...dangling].sort();
  const cuts = findCycles(doc, parents.keys(), (id) => parents.get(id) ?? null, dangling);
  return applyFix(doc, sortedDangling, cuts);
}

/** Checks only what a change touched: the changed ids that still exist, and the children of those that are gone. */
export function repairTreeIds(doc: Y.Doc, changedIds: Iterable<string>): RepairResult {
  const index = treeIndex(doc);
  const starts: string[] = [];
  const dangling = new Set<string>();
  for (const id of changedIds) {
    const entry = index.get(id);
    if (entry) {
      starts.push(id);
      if (entry.parentId !== null && !index.has(entry.parentId)) dangling.add(id);
    } else {
      for (const child of index.children(id)) dangling.add(child.id);
    }
  }
  const parentOf = (id: string) => {
    const parentId = index.get(id)?.parentId ?? null;
    if (parentId === null) return null;
    return index.has(parentId) ? parentId : undefined;
  };
  const cuts = findCycles(doc, starts, parentOf, dangling);
  return applyFix(doc, [...dangling].sort(), cuts);
}
