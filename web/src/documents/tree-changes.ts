// Changes to the page tree. Each is one Yjs transaction with origin "local" (one undo step), and every rule is
// checked before the first write. Rules only see this replica: a merge with another device can still produce a
// cycle or an orphan, which the tree repair fixes.
import { isCoverValue } from '../model/cover';
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { checkJournalDate } from '../model/journal-date';
import {
  isDefaultOrigin,
  nodesMap,
  readNode,
  setField,
  settingsMap,
  type NodeCover,
  type NodeKind,
  type NodeOrigin,
  type NodeRecord,
} from '../model/node-record';
import { keyBetween } from './order-keys';
import { ORIGIN_LOCAL } from './origins';
import { TreeCycleError, TreeKindError } from './tree-errors';
import { treeIndex } from './tree-index';
import { descendants, getNode, isInTrash } from './tree-queries';

export interface CreateNodeInput {
  id?: string;
  kind: NodeKind;
  title?: string;
  icon?: string;
  parentId: string | null;
  order?: string;
  /** Place right after this sibling. */
  after?: string;
  movedAt?: number;
  origin?: NodeOrigin;
  journalDate?: string;
  mode?: 'canvas';
  cover?: NodeCover;
  trashedAt?: number;
  trashedWith?: string;
  createdAt?: number;
  updatedAt?: number;
  userId: string;
}

export interface MovePlace {
  parentId: string | null;
  before?: string;
  after?: string;
}

const now = () => Date.now();

function transactLocal<T>(doc: Y.Doc, change: () => T): T {
  let result!: T;
  doc.transact(() => {
    result = change();
  }, ORIGIN_LOCAL);
  return result;
}

function nodeMap(doc: Y.Doc, id: string): Y.Map<unknown> {
  const map = nodesMap(doc).get(id);
  if (!(map instanceof Y.Map)) throw new Error('Unknown node: ' + id);
  return map;
}

function parentLabel(parentId: string | null): string {
  return parentId ?? 'the root';
}

export function checkCover(cover: NodeCover): void {
  if (cover.kind !== 'gallery' && cover.kind !== 'blob' && cover.kind !== 'url') {
    throw new Error('Invalid cover kind: ' + String(cover.kind));
  }
  if (typeof cover.value !== 'string' || cover.value === '') throw new Error('Cover value is empty');
  if (!isCoverValue(cover.kind, cover.value)) {
    throw new Error(cover.kind === 'blob' ? 'A blob cover must be a blob reference' : 'A link cover must be an https address');
  }
  const y = cover.positionY;
  if (typeof y !== 'number' || !Number.isFinite(y) || y < 0 || y > 100) {
    throw new Error('Cover positionY must be between 0 and 100');
  }
}

/** The parent must exist (or be the root) and, unless `allowTrashed`, not be in the trash. */
function checkParent(doc: Y.Doc, parentId: string | null, allowTrashed = false): NodeRecord | null {
  if (parentId === null) return null;
  const parent = getNode(doc, parentId);
  if (!parent) throw new Error('Unknown node: ' + parentId);
  if (!allowTrashed && isInTrash(doc, parentId)) throw new Error('Parent is in the trash: ' + parentId);
  return parent;
}

function checkKindUnder(parent: NodeRecord | null, kind: NodeKind): void {
  if (parent?.kind === 'database' && kind !== 'page') throw new TreeKindError();
}

/**
 * The order key for a place among a parent's children, `skip` (the node being moved) left out: right after
 * `after`, right before `before`, or at the end.
 */
function orderFor(doc: Y.Doc, parentId: string | null, place: { before?: string; after?: string }, skip?: string) {
  const siblings = treeIndex(doc).children(parentId).filter((entry) => entry.id !== skip);
  const anchor = place.after ?? place.before;
  if (anchor === undefined) return keyBetween(siblings.at(-1)?.order ?? null, null);
  const index = siblings.findIndex((entry) => entry.id === anchor);
  if (index < 0) throw new Error('Sibling ' + anchor + ' is not a child of ' + parentLabel(parentId));
  if (place.after !== undefined) return keyBetween(siblings[index].order, siblings[index + 1]?.order ?? null);
  return keyBetween(siblings[index - 1]?.order ?? null, siblings[index].order);
}

export function createNode(doc: Y.Doc, input: CreateNodeInput): NodeRecord {
  const id = input.id ?? newId();
  if (nodesMap(doc).has(id)) throw new Error('Node already exists: ' + id);
  const parent = checkParent(doc, input.parentId, input.trashedAt !== undefined);
  checkKindUnder(parent, input.kind);
  if (input.cover) checkCover(input.cover);
  if (input.journalDate !== undefined) checkJournalDate(input.journalDate);
  const order = input.order ?? orderFor(doc, input.parentId, { after: input.after });
  const time = now();
  const createdAt = input.createdAt ?? time;
  return transactLocal(doc, () => {
    const map = new Y.Map<unknown>();
    nodesMap(doc).set(id, map);
    setField(map, 'kind', input.kind);
    setField(map, 'title', (input.title ?? '').trim());
    setField(map, 'icon', input.icon);
    map.set('parentId', input.parentId);
    setField(map, 'order', order);
    setField(map, 'movedAt', input.movedAt ?? time);
    if (input.origin && !isDefaultOrigin(input.origin)) map.set('origin', { ...input.origin });
    setField(map, 'journalDate', input.journalDate);
    setField(map, 'mode', input.mode);
    if (input.cover) map.set('cover', { ...input.cover });
    setField(map, 'trashedAt', input.trashedAt);
    setField(map, 'trashedWith', input.trashedWith);
    setField(map, 'createdAt', createdAt);
    setField(map, 'createdBy', input.userId);
    setField(map, 'updatedAt', input.updatedAt ?? createdAt);
    treeIndex(doc).refresh(id);
    return readNode(id, map);
  });
}

/** Checks a move and returns the new order key; shared by moves, archiving and restoring. */
function planMove(doc: Y.Doc, id: string, place: MovePlace): string {
  const node = getNode(doc, id);
  if (!node) throw new Error('Unknown node: ' + id);
  const parent = checkParent(doc, place.parentId);
  checkKindUnder(parent, node.kind);
  if (place.parentId !== null) {
    const seen = new Set<string>();
    for (let at: string | null = place.parentId; at !== null && !seen.has(at); at = getNode(doc, at)?.parentId ?? null) {
      if (at === id) throw new TreeCycleError();
      seen.add(at);
    }
  }
  if (place.after === id || place.before === id) throw new Error('Cannot position a node relative to itself');
  return orderFor(doc, place.parentId, place, id);
}

function writeMove(doc: Y.Doc, id: string, parentId: string | null, order: string, time: number): Y.Map<unknown> {
  const map = nodeMap(doc, id);
  map.set('parentId', parentId);
  setField(map, 'order', order);
  setField(map, 'movedAt', time);
  setField(map, 'updatedAt', time);
  treeIndex(doc).refresh(id);
  return map;
}

export function moveNode(doc: Y.Doc, id: string, place: MovePlace): void {
  const order = planMove(doc, id, place);
  transactLocal(doc, () => writeMove(doc, id, place.parentId, order, now()));
}

/** Sets one node's fields and its updatedAt, after checking that the node exists. */
function updateNode(doc: Y.Doc, id: string, change: (map: Y.Map<unknown>) => void): void {
  const map = nodeMap(doc, id);
  transactLocal(doc, () => {
    change(map);
    setField(map, 'updatedAt', now());
    treeIndex(doc).refresh(id);
  });
}

export function renameNode(doc: Y.Doc, id: string, title: string): void {
  updateNode(doc, id, (map) => map.set('title', title.trim()));
}

export function setNodeIcon(doc: Y.Doc, id: string, icon: string | null | undefined): void {
  updateNode(doc, id, (map) => setField(map, 'icon', icon || null));
}

export function setNodeMode(doc: Y.Doc, id: string, mode: 'canvas' | null | undefined): void {
  updateNode(doc, id, (map) => setField(map, 'mode', mode === 'canvas' ? 'canvas' : null));
}

export function setFullWidth(doc: Y.Doc, id: string, on: boolean): void {
  updateNode(doc, id, (map) => setField(map, 'fullWidth', on ? true : null));
}

export function setNodeCover(doc: Y.Doc, id: string, cover: NodeCover | null | undefined): void {
  if (cover) checkCover(cover);
  updateNode(doc, id, (map) => (cover ? map.set('cover', { ...cover }) : setField(map, 'cover', null)));
}

export function setEncrypted(doc: Y.Doc, ids: string[], on: boolean): void {
  const maps = ids.map((id) => nodeMap(doc, id));
  const time = now();
  transactLocal(doc, () => {
    for (const map of maps) {
      setField(map, 'encrypted', on ? true : null);
      setField(map, 'updatedAt', time);
    }
  });
}

/** Marks an agent-made node as reviewed (or not); true when something changed. */
export function setReviewed(doc: Y.Doc, id: string, reviewed: boolean): boolean {
  const map = nodeMap(doc, id);
  const stored = map.get('origin');
  if (typeof stored !== 'object' || stored === null) return false;
  const origin = stored as NodeOrigin;
  if (origin.reviewed === reviewed) return false;
  transactLocal(doc, () => {
    map.set('origin', { ...origin, reviewed });
    setField(map, 'updatedAt', now());
  });
  return true;
}

/** Trashes a node; descendants not yet trashed go with it and remember who took them (`trashedWith`). */
export function trashNode(doc: Y.Doc, id: string): void {
  const map = nodeMap(doc, id);
  if (typeof map.get('trashedAt') === 'number') return;
  const time = now();
  const taken = descendants(doc, id).filter((record) => record.trashedAt === undefined);
  transactLocal(doc, () => {
    map.set('trashedAt', time);
    setField(map, 'updatedAt', time);
    treeIndex(doc).refresh(id);
    for (const record of taken) {
      const child = nodeMap(doc, record.id);
      child.set('trashedAt', time);
      child.set('trashedWith', id);
      treeIndex(doc).refresh(record.id);
    }
  });
}

/**
 * Brings a node back with exactly what was trashed with it (a page trashed on its own before stays in the trash).
 * A node whose parent is gone or still in the trash comes back at the end of the root.
 */
export function restoreNode(doc: Y.Doc, id: string): void {
  const map = nodeMap(doc, id);
  if (typeof map.get('trashedAt') !== 'number') return;
  const trashedWith = map.get('trashedWith');
  const key = typeof trashedWith === 'string' ? trashedWith : id;
  const together = descendants(doc, id).filter((record) => record.trashedWith === key);
  const time = now();
  transactLocal(doc, () => {
    map.delete('trashedAt');
    setField(map, 'trashedWith', null);
    setField(map, 'updatedAt', time);
    treeIndex(doc).refresh(id);
    for (const record of together) {
      const child = nodeMap(doc, record.id);
      child.delete('trashedAt');
      child.delete('trashedWith');
      treeIndex(doc).refresh(record.id);
    }
    const parentId = map.get('parentId');
    if (typeof parentId === 'string' && (!getNode(doc, parentId) || isInTrash(doc, parentId))) {
      writeMove(doc, id, null, orderFor(doc, null, {}, id), time);
    }
  });
}

/** Removes the node and everything below it; returns the page and database ids whose documents go too. */
export function deleteNodes(doc: Y.Doc, id: string): { pageIds: string[]; databaseIds: string[] } {
  const root = getNode(doc, id);
  if (!root) throw new Error('Unknown node: ' + id);
  const removed = [root, ...descendants(doc, id)];
  const removedIds = new Set(removed.map((record) => record.id));
  return transactLocal(doc, () => {
    for (const record of removed) {
      nodesMap(doc).delete(record.id);
      treeIndex(doc).refresh(record.id);
    }
    const settings = settingsMap(doc);
    for (const key of ['inboxFolderId', 'archiveFolderId']) {
      const value = settings.get(key);
      if (typeof value === 'string' && removedIds.has(value)) settings.delete(key);
    }
    return {
      pageIds: removed.filter((record) => record.kind === 'page').map((record) => record.id),
      databaseIds: removed.filter((record) => record.kind === 'database').map((record) => record.id),
    };
  });
}

export function archiveNode(doc: Y.Doc, id: string): void {
  const archiveId = settingsMap(doc).get('archiveFolderId');
  if (typeof archiveId !== 'string' || !getNode(doc, archiveId)) throw new Error('No archive folder is set');
  const node = getNode(doc, id);
  if (!node) throw new Error('Unknown node: ' + id);
  if (node.parentId === archiveId) return;
  const order = planMove(doc, id, { parentId: archiveId });
  transactLocal(doc, () => {
    const map = writeMove(doc, id, archiveId, order, now());
    map.set('archivedFrom', node.parentId);
  });
}

export function unarchiveNode(doc: Y.Doc, id: string): void {
  const map = nodeMap(doc, id);
  if (!map.has('archivedFrom')) return;
  const from = map.get('archivedFrom');
  const back = typeof from === 'string' && getNode(doc, from) && !isInTrash(doc, from) ? from : null;
  const order = planMove(doc, id, { parentId: back });
  transactLocal(doc, () => {
    writeMove(doc, id, back, order, now());
    map.delete('archivedFrom');
  });
}

export function setFolderRole(doc: Y.Doc, role: 'inbox' | 'archive', folderId: string | null): void {
  if (folderId !== null && getNode(doc, folderId)?.kind !== 'folder') throw new Error('Not a folder: ' + folderId);
  const key = role === 'inbox' ? 'inboxFolderId' : 'archiveFolderId';
  transactLocal(doc, () => setField(settingsMap(doc), key, folderId));
}

export function setWorkspaceInfo(doc: Y.Doc, info: { name?: string; icon?: string | null }): void {
  transactLocal(doc, () => {
    const settings = settingsMap(doc);
    if (info.name !== undefined) settings.set('name', info.name);
    if ('icon' in info) setField(settings, 'icon', info.icon || null);
  });
}
