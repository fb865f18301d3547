// Rows: page nodes of the index document (through the tree changes) plus row maps of the database document.
// Every check runs before the first write; every row change sets editedAt and editedBy.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { nodesMap, type NodeOrigin } from '../model/node-record';
import { createNode, moveNode, renameNode, setNodeCover, setNodeIcon, trashNode } from '../documents/tree-changes';
import { getNode } from '../documents/tree-queries';
import { validateCell } from './cells';
import { DatabaseError } from './errors';
import {
  readCover,
  READ_ONLY_TYPES,
  rowsMap,
  titleProperty,
  viewsMap,
  type PropertyRecord,
  type RowCover,
  type RowRecord,
} from './layout';
import { orderBetween, type Anchor } from './order-between';
import { checkDatabase, childMap, properties, property, transactDb, viewMap, type OpContext } from './op-context';
import { readRow, readSnapshot } from './snapshot';
import { applyStageChange, stageOfValue, taskProperty } from './tasks';
import { manualOrder } from './sorts';
import { text } from './layout';

export function rows(ctx: OpContext): Map<string, RowRecord> {
  return readSnapshot(ctx.dbDoc, ctx.indexDoc, ctx.dbId).rows;
}

/** One row, read alone (an edit must not read the whole database). */
export function row(ctx: OpContext, id: string): RowRecord {
  const found = readRow(ctx.dbDoc, properties(ctx), id, ctx.indexDoc, ctx.dbId);
  if (!found) throw new DatabaseError('Unknown row: ' + id);
  return found;
}

function rowMap(ctx: OpContext, id: string): Y.Map<unknown> {
  return childMap(rowsMap(ctx.dbDoc) as unknown as Y.Map<unknown>, id);
}

function touch(ctx: OpContext, map: Y.Map<unknown>): void {
  map.set('editedAt', ctx.now());
  map.set('editedBy', ctx.userId);
}

/** Checked cells: property id to the value to store (null clears). */
export function checkCells(
  ctx: OpContext,
  cells: Record<string, unknown>,
  list = properties(ctx),
): Map<string, unknown> {
  const checked = new Map<string, unknown>();
  for (const [propId, value] of Object.entries(cells)) {
    const found = list.find((candidate) => candidate.id === propId);
    if (!found) throw new DatabaseError('Unknown property: ' + propId);
    checked.set(propId, validateCell(found, value, { timeZone: ctx.timeZone }));
  }
  return checked;
}

/** Writes checked cells (not the title) into a row map, with the task stage change. */
function writeCells(
  ctx: OpContext,
  list: readonly PropertyRecord[],
  map: Y.Map<unknown>,
  cells: Map<string, unknown>,
): void {
  const task = taskProperty(list, text(ctx.dbDoc.getMap('meta').get('taskProp')));
  const title = titleProperty(list);
  for (const [propId, value] of cells) {
    if (propId === title?.id) continue;
    const before = map.get(propId);
    if (value === null) map.delete(propId);
    else map.set(propId, value);
    if (task?.id === propId) applyStageChange(map, stageOfValue(task, before), stageOfValue(task, value), ctx.now());
  }
  touch(ctx, map);
}

function checkAnchor(ctx: OpContext, id: string | undefined): void {
  if (id !== undefined) row(ctx, id);
}

export interface AddRowInput {
  title?: string;
  cells?: Record<string, unknown>;
  id?: string;
  icon?: string;
  after?: string;
  before?: string;
  /** Who made the row when it is not the person (the assistant). */
  origin?: NodeOrigin;
}

export function addRow(ctx: OpContext, input: AddRowInput): string {
  checkDatabase(ctx);
  const list = properties(ctx);
  const cells = checkCells(ctx, input.cells ?? {}, list);
  const titleId = titleProperty(list)?.id;
  const title = input.title ?? (titleId ? (cells.get(titleId) as string | null) : null) ?? '';
  if (title.length > 10000) throw new RangeError('Text is over 10000 characters');
  checkAnchor(ctx, input.after);
  checkAnchor(ctx, input.before);
  const id = input.id ?? newId();
  if (nodesMap(ctx.indexDoc).has(id)) throw new DatabaseError('A row with this id exists: ' + id);
  createNode(ctx.indexDoc, {
    id,
    kind: 'page',
    title,
    icon: input.icon,
    parentId: ctx.dbId,
    after: input.after,
    origin: input.origin,
    userId: ctx.userId,
  });
  if (input.before !== undefined) moveNode(ctx.indexDoc, id, { parentId: ctx.dbId, before: input.before });
  transactDb(ctx, () => writeCells(ctx, list, rowMap(ctx, id), cells));
  return id;
}

/** Writes one cell; false when the value equals the stored one. */
export function setCell(ctx: OpContext, rowId: string, propId: string, value: unknown): boolean {
  const current = row(ctx, rowId);
  const found = property(ctx, propId);
  if (READ_ONLY_TYPES.has(found.type)) throw new DatabaseError(`${found.type} cells are read-only`);
  const stored = validateCell(found, value, { timeZone: ctx.timeZone });
  if (found.type === 'title') {
    const title = typeof stored === 'string' ? stored.trim() : '';
    if ((getNode(ctx.indexDoc, rowId)?.title ?? '') === title) return true;
    renameNode(ctx.indexDoc, rowId, title);
    transactDb(ctx, () => touch(ctx, rowMap(ctx, rowId)));
    return true;
  }
  if (JSON.stringify(current.cells[propId] ?? null) === JSON.stringify(stored)) return true;
  const list = properties(ctx);
  transactDb(ctx, () => writeCells(ctx, list, rowMap(ctx, rowId), new Map([[propId, stored]])));
  return true;
}

export function trashRows(ctx: OpContext, ids: readonly string[]): number {
  for (const id of ids) row(ctx, id);
  for (const id of ids) trashNode(ctx.indexDoc, id);
  transactDb(ctx, () => {
    for (const id of ids) {
      const map = rowMap(ctx, id);
      map.set('trashedBy', ctx.userId);
      touch(ctx, map);
    }
  });
  return ids.length;
}

export function setRowIcon(ctx: OpContext, id: string, icon: string | null): void {
  row(ctx, id);
  setNodeIcon(ctx.indexDoc, id, icon);
  transactDb(ctx, () => touch(ctx, rowMap(ctx, id)));
}

export function setRowCover(ctx: OpContext, id: string, cover: RowCover | null): void {
  row(ctx, id);
  if (cover && !readCover(cover)) throw new DatabaseError('Invalid cover');
  try {
    setNodeCover(ctx.indexDoc, id, cover);
  } catch (error) {
    throw new DatabaseError((error as Error).message);
  }
  transactDb(ctx, () => touch(ctx, rowMap(ctx, id)));
}

export function moveRow(ctx: OpContext, id: string, anchor: Anchor): void {
  row(ctx, id);
  const target = 'before' in anchor ? anchor.before : anchor.after;
  checkAnchor(ctx, target);
  if (target === id) throw new DatabaseError('Unknown anchor: ' + id);
  moveNode(ctx.indexDoc, id, { parentId: ctx.dbId, ...anchor });
  transactDb(ctx, () => touch(ctx, rowMap(ctx, id)));
}

/** One copy per row, right after it, with the title, icon, cover and every writable cell; the new ids. */
export function duplicateRows(ctx: OpContext, ids: readonly string[]): string[] {
  const all = rows(ctx);
  const originals = ids.map((id) => {
    const found = all.get(id);
    if (!found) throw new DatabaseError('Unknown row: ' + id);
    return found;
  });
  const list = properties(ctx);
  const titleId = titleProperty(list)?.id;
  const made: string[] = [];
  for (const original of originals) {
    const copyId = newId();
    const title = titleId ? ((original.cells[titleId] as string | undefined) ?? '') : '';
    createNode(ctx.indexDoc, {
      id: copyId,
      kind: 'page',
      title,
      icon: original.icon,
      cover: original.cover,
      parentId: ctx.dbId,
      after: original.id,
      userId: ctx.userId,
    });
    const cells = new Map<string, unknown>();
    for (const found of list) {
      if (READ_ONLY_TYPES.has(found.type) || found.type === 'title' || !(found.id in original.cells)) continue;
      cells.set(found.id, structuredClone(original.cells[found.id]));
    }
    transactDb(ctx, () => writeCells(ctx, list, rowMap(ctx, copyId), cells));
    made.push(copyId);
  }
  return made;
}

export interface MoveCardInput {
  rowId: string;
  viewId: string;
  before?: string;
  after?: string;
  set?: { propId: string; value: unknown };
}

/** A board move: optionally a cell first (a lane change), then the card key among the view's cards. */
export function moveCard(ctx: OpContext, input: MoveCardInput): void {
  const map = viewMap(ctx, input.viewId);
  row(ctx, input.rowId);
  const stored = input.set
    ? validateCell(property(ctx, input.set.propId), input.set.value, { timeZone: ctx.timeZone })
    : undefined;
  const view = readSnapshot(ctx.dbDoc, ctx.indexDoc, ctx.dbId).views.find(
    (candidate) => candidate.id === input.viewId,
  )!;
  const cards = [...rows(ctx).values()].map((candidate) => ({ id: candidate.id, order: manualOrder(view, candidate) }));
  const anchor: Anchor | undefined =
    input.before !== undefined
      ? { before: input.before }
      : input.after !== undefined
        ? { after: input.after }
        : undefined;
  if (anchor) checkAnchor(ctx, 'before' in anchor ? anchor.before : anchor.after);
  const key = orderBetween(cards, anchor, input.rowId);
  if (input.set) setCell(ctx, input.rowId, input.set.propId, stored);
  transactDb(ctx, () => childMap(map, 'cardOrder').set(input.rowId, key));
}

/** Deletes row maps and their card order entries (pages deleted for good). */
export function purgeRows(ctx: OpContext, ids: readonly string[]): void {
  transactDb(ctx, () => dropRowMaps(ctx.dbDoc, ids));
}

/** The row maps and card order entries of rows whose pages are gone, in the caller's transaction. */
export function dropRowMaps(dbDoc: Y.Doc, ids: readonly string[]): void {
  for (const id of ids) rowsMap(dbDoc).delete(id);
  for (const [, view] of viewsMap(dbDoc)) {
    const cardOrder = view instanceof Y.Map ? view.get('cardOrder') : undefined;
    if (cardOrder instanceof Y.Map) for (const id of ids) if (cardOrder.has(id)) cardOrder.delete(id);
  }
}

/** Replaces a user id in row creators, editors, trashers and person cells; the number of values replaced. */
export function reassignUser(ctx: OpContext, from: string, to: string): number {
  let count = 0;
  const people = properties(ctx)
    .filter((found) => found.type === 'person')
    .map((found) => found.id);
  const rowIds = new Set<string>();
  transactDb(ctx, () => {
    for (const [id, map] of rowsMap(ctx.dbDoc)) {
      if (!(map instanceof Y.Map)) continue;
      rowIds.add(id);
      for (const field of ['createdBy', 'editedBy', 'trashedBy']) {
        if (map.get(field) === from) {
          map.set(field, to);
          count += 1;
        }
      }
      for (const propId of people) {
        const value = map.get(propId);
        if (!Array.isArray(value) || !value.includes(from)) continue;
        map.set(propId, [...new Set(value.map((item) => (item === from ? to : item)))]);
        count += 1;
      }
    }
  });
  const nodes = nodesMap(ctx.indexDoc);
  ctx.indexDoc.transact(() => {
    for (const entry of readSnapshot(ctx.dbDoc, ctx.indexDoc, ctx.dbId).rows.keys()) {
      const node = nodes.get(entry);
      if (node instanceof Y.Map && node.get('createdBy') === from) {
        node.set('createdBy', to);
        count += 1;
      }
    }
  }, 'local');
  return count;
}
