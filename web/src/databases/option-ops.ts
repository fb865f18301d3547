// Options of select, multi-select and status properties.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { COLOR_NAMES, isColorName, type ColorName } from '../editor/schema/colors';
import { DatabaseError } from './errors';
import { OPTION_TYPES, rowsMap, STATUS_GROUPS, viewsMap, type PropertyRecord, type StatusGroup } from './layout';
import { orderBetween, type Anchor } from './order-between';
import { childMap, property, propertyMap, transactDb, type OpContext } from './op-context';

/** Palette entry 1 + (n mod 9): gray, brown, orange, … red, then gray again. */
export function cycleColor(count: number): ColorName {
  return COLOR_NAMES[1 + (count % (COLOR_NAMES.length - 1))];
}

export function optionProperty(ctx: OpContext, propId: string): PropertyRecord {
  const found = property(ctx, propId);
  if (!OPTION_TYPES.has(found.type)) throw new DatabaseError('This property has no options');
  return found;
}

function optionMap(ctx: OpContext, propId: string, optionId: string): Y.Map<unknown> {
  optionProperty(ctx, propId);
  const options = propertyMap(ctx, propId).get('options');
  const map = options instanceof Y.Map ? options.get(optionId) : undefined;
  if (!(map instanceof Y.Map)) throw new DatabaseError('Unknown option: ' + optionId);
  return map;
}

function checkGroup(found: PropertyRecord, group: string | undefined): void {
  if (group === undefined) return;
  if (found.type !== 'status') throw new DatabaseError('Only status options have a group');
  if (!(STATUS_GROUPS as readonly string[]).includes(group)) throw new DatabaseError('Unknown status group: ' + group);
}

export interface NewOption {
  name: string;
  color?: string;
  group?: StatusGroup;
}

/** Writes a checked option inside the caller's transaction; `count` options are there already. */
export function writeOption(
  ctx: OpContext,
  found: PropertyRecord,
  input: NewOption,
  count = found.options.length,
  id = newId(),
): string {
  const stored = new Y.Map<unknown>();
  stored.set('name', input.name.trim());
  stored.set('color', input.color ?? cycleColor(count));
  stored.set('order', orderBetween(property(ctx, found.id).options));
  if (found.type === 'status') stored.set('group', input.group ?? 'todo');
  childMap(propertyMap(ctx, found.id), 'options').set(id, stored);
  return id;
}

export function checkOption(found: PropertyRecord, input: NewOption): void {
  if (input.color !== undefined && !isColorName(input.color)) throw new DatabaseError('Unknown color: ' + input.color);
  checkGroup(found, input.group);
}

export function addOption(ctx: OpContext, propId: string, input: NewOption): string {
  const found = optionProperty(ctx, propId);
  checkOption(found, input);
  return transactDb(ctx, () => writeOption(ctx, found, input));
}

export function renameOption(ctx: OpContext, propId: string, optionId: string, name: string): void {
  const map = optionMap(ctx, propId, optionId);
  transactDb(ctx, () => map.set('name', name.trim()));
}

export function recolorOption(ctx: OpContext, propId: string, optionId: string, color: string): void {
  const map = optionMap(ctx, propId, optionId);
  if (!isColorName(color)) throw new DatabaseError('Unknown color: ' + color);
  transactDb(ctx, () => map.set('color', color));
}

export function setOptionGroup(ctx: OpContext, propId: string, optionId: string, group: StatusGroup): void {
  const map = optionMap(ctx, propId, optionId);
  checkGroup(property(ctx, propId), group);
  transactDb(ctx, () => map.set('group', group));
}

export function reorderOption(ctx: OpContext, propId: string, optionId: string, anchor: Anchor): void {
  const map = optionMap(ctx, propId, optionId);
  const order = orderBetween(property(ctx, propId).options, anchor, optionId);
  transactDb(ctx, () => map.set('order', order));
}

/** Clears the option from cells, lists and the lane order and hidden lists of views grouped by the property. */
export function deleteOption(ctx: OpContext, propId: string, optionId: string): void {
  optionMap(ctx, propId, optionId);
  transactDb(ctx, () => {
    (propertyMap(ctx, propId).get('options') as Y.Map<unknown>).delete(optionId);
    for (const [, row] of rowsMap(ctx.dbDoc)) {
      if (!(row instanceof Y.Map)) continue;
      const value = row.get(propId);
      if (value === optionId) row.delete(propId);
      else if (Array.isArray(value) && value.includes(optionId)) {
        const rest = value.filter((id) => id !== optionId);
        if (rest.length > 0) row.set(propId, rest);
        else row.delete(propId);
      }
    }
    for (const [, view] of viewsMap(ctx.dbDoc)) {
      const groupBy = view instanceof Y.Map ? view.get('groupBy') : undefined;
      if (typeof groupBy !== 'object' || groupBy === null || (groupBy as { propId?: unknown }).propId !== propId)
        continue;
      const stored = { ...(groupBy as Record<string, unknown>) };
      for (const key of ['order', 'hidden']) {
        if (Array.isArray(stored[key])) stored[key] = (stored[key] as unknown[]).filter((id) => id !== optionId);
      }
      view.set('groupBy', stored);
    }
  });
}
