// Views: adding, naming, duplicating, deleting, type, filter, sorts, grouping, wrap and columns.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { DatabaseError } from './errors';
import { GROUPABLE_TYPES } from './groups';
import { newViewMap } from './init';
import { finite, viewsMap, type PropertyRecord } from './layout';
import { orderBetween, type Anchor } from './order-between';
import { childMap, properties, property, transactDb, view, viewMap, views, type OpContext } from './op-context';
import {
  MAX_CONDITIONS,
  MAX_SORTS,
  viewColumns,
  type ViewFilter,
  type ViewGroupBy,
  type ViewSort,
  type ViewType,
} from './views';

/** The property a board groups by: the first status, else select, else checkbox, else person. */
export function boardGroupProperty(list: readonly PropertyRecord[]): PropertyRecord | undefined {
  for (const type of ['status', 'select', 'checkbox', 'person']) {
    const found = list.find((candidate) => candidate.type === type);
    if (found) return found;
  }
  return undefined;
}

export interface AddViewInput {
  name: string;
  type: ViewType;
  after?: string;
  groupBy?: ViewGroupBy;
}

/** Writes a new view inside the caller's transaction; a board needs a groupable property already. */
export function writeView(ctx: OpContext, input: AddViewInput, id = newId()): string {
  const list = properties(ctx);
  const order = orderBetween(views(ctx), input.after !== undefined ? { after: input.after } : undefined);
  const columns: Record<string, unknown> = {};
  for (const item of list) {
    columns[item.id] = { visible: input.type === 'table' || item.type === 'title', order: item.order };
  }
  const map = newViewMap(input.name.trim() || 'View', input.type, order, columns);
  const groupBy = input.groupBy ?? (input.type === 'kanban' ? groupFor(list) : undefined);
  if (groupBy) map.set('groupBy', { ...groupBy });
  viewsMap(ctx.dbDoc).set(id, map);
  return id;
}

function groupFor(list: readonly PropertyRecord[]): ViewGroupBy | undefined {
  const found = boardGroupProperty(list);
  return found ? { propId: found.id } : undefined;
}

export function renameView(ctx: OpContext, id: string, name: string): void {
  const map = viewMap(ctx, id);
  transactDb(ctx, () => map.set('name', name.trim() || 'View'));
}

export function duplicateView(ctx: OpContext, id: string): string {
  const original = view(ctx, id);
  const all = views(ctx);
  const order = orderBetween(all, { after: id });
  return transactDb(ctx, () => {
    const copyId = newId();
    const map = newViewMap(original.name + ' copy', original.type, order, original.columns, original.cardOrder);
    if (original.filter) map.set('filter', structuredClone(original.filter));
    if (original.sorts) map.set('sorts', structuredClone(original.sorts));
    if (original.groupBy) map.set('groupBy', structuredClone(original.groupBy));
    if (original.wrap) map.set('wrap', true);
    viewsMap(ctx.dbDoc).set(copyId, map);
    return copyId;
  });
}

export function deleteView(ctx: OpContext, id: string): void {
  viewMap(ctx, id);
  if (views(ctx).length <= 1) throw new DatabaseError('A database needs at least one view');
  transactDb(ctx, () => viewsMap(ctx.dbDoc).delete(id));
}

export function reorderView(ctx: OpContext, id: string, anchor: Anchor): void {
  const map = viewMap(ctx, id);
  const order = orderBetween(views(ctx), anchor, id);
  transactDb(ctx, () => map.set('order', order));
}

export function checkFilter(filter: ViewFilter | null): void {
  if (filter && filter.conditions.length > MAX_CONDITIONS)
    throw new DatabaseError('A filter has at most 20 conditions');
}

export function setFilter(ctx: OpContext, id: string, filter: ViewFilter | null): void {
  const map = viewMap(ctx, id);
  checkFilter(filter);
  transactDb(ctx, () => (filter ? map.set('filter', structuredClone(filter)) : map.delete('filter')));
}

export function checkSorts(sorts: readonly ViewSort[]): void {
  if (sorts.length > MAX_SORTS) throw new DatabaseError('A view has at most 5 sorts');
}

export function setSorts(ctx: OpContext, id: string, sorts: ViewSort[]): void {
  const map = viewMap(ctx, id);
  checkSorts(sorts);
  transactDb(ctx, () => (sorts.length > 0 ? map.set('sorts', structuredClone(sorts)) : map.delete('sorts')));
}

export function checkGroupBy(ctx: OpContext, groupBy: ViewGroupBy | null): void {
  if (!groupBy) return;
  const found = property(ctx, groupBy.propId);
  if (!GROUPABLE_TYPES.has(found.type)) throw new DatabaseError(`Cannot group by a ${found.type} property`);
}

export function setGroupBy(ctx: OpContext, id: string, groupBy: ViewGroupBy | null): void {
  const map = viewMap(ctx, id);
  checkGroupBy(ctx, groupBy);
  transactDb(ctx, () => (groupBy ? map.set('groupBy', structuredClone(groupBy)) : map.delete('groupBy')));
}

export function setWrap(ctx: OpContext, id: string, wrap: boolean): void {
  const map = viewMap(ctx, id);
  transactDb(ctx, () => (wrap ? map.set('wrap', true) : map.delete('wrap')));
}

export function checkWidth(width: number | undefined): void {
  if (width !== undefined && (finite(width) === undefined || width <= 0))
    throw new DatabaseError('Invalid column width');
}

export function setColumn(
  ctx: OpContext,
  id: string,
  propId: string,
  change: { visible?: boolean; width?: number },
): void {
  const map = viewMap(ctx, id);
  const found = view(ctx, id);
  property(ctx, propId);
  checkWidth(change.width);
  const column = viewColumns(properties(ctx), found).find((candidate) => candidate.property.id === propId)!;
  transactDb(ctx, () => {
    const stored: Record<string, unknown> = { visible: change.visible ?? column.visible, order: column.order };
    const width = change.width ?? column.width;
    if (width !== undefined) stored.width = width;
    childMap(map, 'columns').set(propId, stored);
  });
}

export function reorderColumn(ctx: OpContext, id: string, propId: string, anchor: Anchor): void {
  const map = viewMap(ctx, id);
  property(ctx, propId);
  const columns = viewColumns(properties(ctx), view(ctx, id));
  const order = orderBetween(
    columns.map((column) => ({ id: column.property.id, order: column.order })),
    anchor,
    propId,
  );
  const column = columns.find((candidate) => candidate.property.id === propId)!;
  transactDb(ctx, () => {
    const stored: Record<string, unknown> = { visible: column.visible, order };
    if (column.width !== undefined) stored.width = column.width;
    childMap(map, 'columns').set(propId, stored);
  });
}

export function setViewTypeStored(map: Y.Map<unknown>, type: ViewType): void {
  map.set('type', type);
}
