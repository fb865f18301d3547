// Properties: adding, renaming, formats, prefixes, order, deleting and duplicating; every view keeps a column entry.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { DatabaseError } from './errors';
import { newPropertyMap } from './init';
import {
  NUMBER_FORMATS,
  OPTION_TYPES,
  propertiesMap,
  rowsMap,
  viewsMap,
  type NumberFormat,
  type PropertyRecord,
  type PropertyType,
} from './layout';
import { orderBetween, type Anchor } from './order-between';
import { childMap, properties, property, propertyMap, transactDb, views, type OpContext } from './op-context';
import { viewColumns, type ViewRecord } from './views';

const PREFIX = /^[A-Z][A-Z0-9]{0,9}$/;

/** A prefix stored upper-case; empty means none. */
export function normalizePrefix(prefix: string): string {
  const upper = prefix.trim().toUpperCase();
  if (upper !== '' && !PREFIX.test(upper)) {
    throw new DatabaseError('A prefix starts with a letter and has 1 to 10 letters or digits (for example ZQ)');
  }
  return upper;
}

export interface AddPropertyInput {
  name: string;
  type: PropertyType;
  after?: string;
  number?: { format: NumberFormat; currency?: string };
  prefix?: string;
  /** Column placement per view: after this column, or first among the non-title columns. */
  column?: { viewId: string; afterPropId?: string; first?: boolean };
}

/** The column order key for a new property in a view. */
function columnOrder(
  list: readonly PropertyRecord[],
  view: ViewRecord,
  after: string | undefined,
  first?: boolean,
): string {
  const columns = viewColumns(list, view).map((column) => ({ id: column.property.id, order: column.order }));
  if (first) {
    const firstOther = viewColumns(list, view).find((column) => column.property.type !== 'title');
    return firstOther ? orderBetween(columns, { before: firstOther.property.id }) : orderBetween(columns);
  }
  if (after && columns.some((column) => column.id === after)) return orderBetween(columns, { after });
  return orderBetween(columns);
}

export function checkNewProperty(ctx: OpContext, input: AddPropertyInput): string | undefined {
  if (input.type === 'title') throw new DatabaseError('A database has one title property');
  const prefix = input.prefix === undefined ? '' : normalizePrefix(input.prefix);
  if (prefix !== '' && input.type !== 'unique_id') throw new DatabaseError('Only a Unique ID property has a prefix');
  const list = properties(ctx);
  if (input.type === 'unique_id' && list.some((p) => p.type === 'unique_id')) {
    throw new DatabaseError('A database has one Unique ID property');
  }
  if (input.after !== undefined) property(ctx, input.after);
  return prefix || undefined;
}

/** Writes a new property (checked first); returns its id. Runs inside the caller's transaction. */
export function writeProperty(ctx: OpContext, input: AddPropertyInput, id = newId()): string {
  const prefix = checkNewProperty(ctx, input);
  const list = properties(ctx);
  const order = orderBetween(list, input.after !== undefined ? { after: input.after } : undefined);
  const map = newPropertyMap(input.name.trim(), input.type, order);
  if (input.type === 'number') map.set('number', input.number ? { ...input.number } : { format: 'plain' });
  if (prefix) map.set('prefix', prefix);
  const all = views(ctx);
  propertiesMap(ctx.dbDoc).set(id, map);
  for (const view of all) {
    const placed = input.column?.viewId === view.id ? input.column : undefined;
    const key = columnOrder(list, view, placed?.afterPropId ?? input.after, placed?.first);
    const visible = placed ? true : view.type === 'table';
    childMap(viewsMap(ctx.dbDoc).get(view.id)!, 'columns').set(id, { visible, order: key });
  }
  return id;
}

export function renameProperty(ctx: OpContext, id: string, name: string): void {
  const map = propertyMap(ctx, id);
  transactDb(ctx, () => map.set('name', name.trim() || 'Untitled'));
}

export function setNumberFormat(ctx: OpContext, id: string, format: NumberFormat, currency?: string): void {
  if (property(ctx, id).type !== 'number') throw new DatabaseError('Not a number property');
  const stored: NumberFormat = NUMBER_FORMATS.includes(format) ? format : 'plain';
  const map = propertyMap(ctx, id);
  transactDb(ctx, () =>
    map.set('number', stored === 'currency' && currency ? { format: stored, currency } : { format: stored }),
  );
}

export function setPropertyPrefix(ctx: OpContext, id: string, prefix: string): void {
  if (property(ctx, id).type !== 'unique_id') throw new DatabaseError('Not a Unique ID property');
  const stored = normalizePrefix(prefix);
  const map = propertyMap(ctx, id);
  transactDb(ctx, () => (stored ? map.set('prefix', stored) : map.delete('prefix')));
}

export function reorderProperty(ctx: OpContext, id: string, anchor: Anchor): void {
  const order = orderBetween(properties(ctx), anchor, id);
  const map = propertyMap(ctx, id);
  transactDb(ctx, () => map.set('order', order));
}

export function deleteProperty(ctx: OpContext, id: string): void {
  if (property(ctx, id).type === 'title') throw new DatabaseError('The title property cannot be deleted');
  transactDb(ctx, () => removeProperty(ctx, id));
}

/** Removes a property, its cells and its column entries (inside the caller's transaction). */
export function removeProperty(ctx: OpContext, id: string): void {
  propertiesMap(ctx.dbDoc).delete(id);
  for (const [, row] of rowsMap(ctx.dbDoc)) if (row instanceof Y.Map && row.has(id)) row.delete(id);
  for (const [, view] of viewsMap(ctx.dbDoc)) {
    const columns = view instanceof Y.Map ? view.get('columns') : undefined;
    if (columns instanceof Y.Map && columns.has(id)) columns.delete(id);
  }
}

/** "{name} copy" after the original with copies of its options and values; returns the new id. */
export function duplicateProperty(ctx: OpContext, id: string, viewId?: string): string {
  const original = property(ctx, id);
  if (original.type === 'title') throw new DatabaseError('The title property cannot be duplicated');
  if (original.type === 'unique_id') throw new DatabaseError('A Unique ID cannot be duplicated');
  return transactDb(ctx, () => {
    const copyId = newId();
    writeProperty(
      ctx,
      {
        name: original.name + ' copy',
        type: original.type,
        after: id,
        number: original.number,
        column: viewId ? { viewId, afterPropId: id } : undefined,
      },
      copyId,
    );
    const map = propertiesMap(ctx.dbDoc).get(copyId)!;
    const mapping = new Map<string, string>();
    if (OPTION_TYPES.has(original.type)) {
      const options = new Y.Map<unknown>();
      map.set('options', options);
      for (const option of original.options) {
        const optionId = newId();
        mapping.set(option.id, optionId);
        const stored = new Y.Map<unknown>();
        stored.set('name', option.name);
        stored.set('color', option.color);
        stored.set('order', option.order);
        if (option.group) stored.set('group', option.group);
        options.set(optionId, stored);
      }
    }
    for (const [, row] of rowsMap(ctx.dbDoc)) {
      if (!(row instanceof Y.Map) || !row.has(id)) continue;
      const value = row.get(id);
      if (typeof value === 'string' && mapping.has(value)) row.set(copyId, mapping.get(value));
      else if (Array.isArray(value))
        row.set(
          copyId,
          value.map((item) => mapping.get(item) ?? item),
        );
      else row.set(copyId, typeof value === 'object' && value !== null ? { ...(value as object) } : value);
    }
    return copyId;
  });
}
