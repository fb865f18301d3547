// Changing a property's type with its values converted, and the task-tracking step run when a status appears.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { formatCell, readCheckboxText } from './cells';
import { DatabaseError } from './errors';
import {
  MAX_TEXT,
  metaMap,
  OPTION_TYPES,
  READ_ONLY_TYPES,
  rowsMap,
  text,
  viewsMap,
  type PropertyRecord,
  type PropertyType,
} from './layout';
import { readNumber } from './number-text';
import { cycleColor } from './option-ops';
import { childMap, properties, property, propertyMap, transactDb, views, type OpContext } from './op-context';
import { writeProperty } from './property-ops';
import { readSnapshot } from './snapshot';
import { taskProperty } from './tasks';
import { textKey } from './text-key';
import { keysBetween } from '../documents/order-keys';

const LIST_TO_TEXT: ReadonlySet<PropertyType> = new Set([
  'number',
  'select',
  'multi_select',
  'status',
  'date',
  'checkbox',
]);

/** True when a change of type keeps the values. */
export function keepsValues(from: PropertyType, to: PropertyType): boolean {
  if (from === to) return true;
  if (from === 'unique_id') return to === 'text' || to === 'number';
  if (from === 'title' || to === 'title' || READ_ONLY_TYPES.has(from) || READ_ONLY_TYPES.has(to)) return false;
  if (OPTION_TYPES.has(from) && OPTION_TYPES.has(to)) return true;
  if (from === 'text') return to === 'number' || to === 'select' || to === 'multi_select' || to === 'checkbox';
  if (to === 'text') return LIST_TO_TEXT.has(from);
  return false;
}

export interface TypeChangeOptions {
  viewId?: string;
  locale: string;
  timeZone: string;
  /** Told the name of a checkbox kept as the task property when the property becomes a status. */
  keptCheckbox?: (name: string) => void;
}

export interface TypeChangeResult {
  converted: number;
  cleared: number;
}

function isEmpty(value: unknown): boolean {
  return (
    value === undefined ||
    value === null ||
    value === '' ||
    value === false ||
    (Array.isArray(value) && value.length === 0)
  );
}

function splitNames(text: string, multiple: boolean): string[] {
  return (multiple ? text.split(',') : [text]).map((part) => part.trim()).filter((part) => part !== '');
}

export function changePropertyType(
  ctx: OpContext,
  propId: string,
  to: PropertyType,
  options: TypeChangeOptions,
): TypeChangeResult {
  const list = properties(ctx);
  const from = property(ctx, propId);
  if (from.type === 'title' || to === 'title') throw new DatabaseError('The title property cannot change type');
  if (from.type === to) return { converted: 0, cleared: 0 };
  if (to === 'unique_id' && list.some((other) => other.type === 'unique_id')) {
    throw new DatabaseError('A database has one Unique ID property');
  }
  const snapshot = readSnapshot(ctx.dbDoc, ctx.indexDoc, ctx.dbId);
  const map = propertyMap(ctx, propId);
  const result = { converted: 0, cleared: 0 };
  const multiple = to === 'multi_select';
  // Options made from text: distinct names in row order, compared without case, first spelling kept.
  const newOptions = new Map<string, { id: string; name: string }>();
  if (from.type === 'text' && (to === 'select' || to === 'multi_select')) {
    for (const row of snapshot.rows.values()) {
      const value = row.cells[propId];
      if (typeof value !== 'string') continue;
      for (const name of splitNames(value, multiple)) {
        const key = name.toLowerCase();
        if (!newOptions.has(key)) newOptions.set(key, { id: newId(), name });
      }
    }
  }
  const optionName = (id: unknown) => from.options.find((option) => option.id === id)?.name;
  const convert = (value: unknown, row: { number?: number }): unknown => {
    if (from.type === 'unique_id') {
      if (row.number === undefined) return null;
      if (to === 'text') return from.prefix ? `${from.prefix}-${row.number}` : String(row.number);
      return to === 'number' ? row.number : null;
    }
    if (isEmpty(value)) return null;
    switch (to) {
      case 'number':
        return from.type === 'text' && typeof value === 'string' ? readNumber(value, options.locale) : null;
      case 'text': {
        let shown: string | null = null;
        if (from.type === 'number' && typeof value === 'number') shown = String(value);
        else if (from.type === 'checkbox') shown = value === true ? 'Yes' : 'No';
        else if (from.type === 'date')
          shown = formatCell(from, value, { locale: options.locale, timeZone: options.timeZone });
        else if (OPTION_TYPES.has(from.type)) {
          const ids = Array.isArray(value) ? value : [value];
          shown = ids
            .map(optionName)
            .filter((name) => name !== undefined)
            .join(', ');
        }
        return shown ? shown.slice(0, MAX_TEXT) : null;
      }
      case 'select':
      case 'multi_select':
      case 'status': {
        if (from.type === 'text' && typeof value === 'string') {
          const ids = splitNames(value, multiple)
            .map((name) => newOptions.get(name.toLowerCase())?.id)
            .filter((id): id is string => !!id);
          const unique = [...new Set(ids)];
          if (unique.length === 0) return null;
          return multiple ? unique : unique[0];
        }
        if (OPTION_TYPES.has(from.type)) {
          const ids = (Array.isArray(value) ? value : [value]).filter((id) => optionName(id) !== undefined);
          if (ids.length === 0) return null;
          return multiple ? ids : ids[0];
        }
        return null;
      }
      case 'checkbox':
        return from.type === 'text' && typeof value === 'string' && readCheckboxText(value) === true ? true : null;
    }
    return null;
  };
  transactDb(ctx, () => {
    const rowMaps = rowsMap(ctx.dbDoc);
    for (const row of snapshot.rows.values()) {
      const value = row.cells[propId];
      if (from.type !== 'unique_id' && value === undefined) continue;
      const next = convert(value, row);
      const stored = rowMaps.get(row.id);
      if (next === null || next === undefined) {
        if (stored instanceof Y.Map && stored.has(propId)) stored.delete(propId);
        if (!isEmpty(value) || (from.type === 'unique_id' && row.number !== undefined)) result.cleared += 1;
      } else {
        childMap(rowMaps as unknown as Y.Map<unknown>, row.id).set(propId, next);
        result.converted += 1;
      }
    }
    map.set('type', to);
    if (to === 'number') map.set('number', { format: 'plain' });
    else map.delete('number');
    map.delete('prefix');
    if (OPTION_TYPES.has(to)) {
      const stored = childMap(map, 'options');
      const keys = keysBetween(from.options.at(-1)?.order ?? null, null, newOptions.size);
      let i = 0;
      for (const option of newOptions.values()) {
        const optionMap = new Y.Map<unknown>();
        optionMap.set('name', option.name);
        optionMap.set('color', cycleColor(from.options.length + i));
        optionMap.set('order', keys[i]);
        stored.set(option.id, optionMap);
        i += 1;
      }
      for (const [, option] of stored) {
        if (!(option instanceof Y.Map)) continue;
        if (to === 'status' && !option.has('group')) option.set('group', 'todo');
        if (to !== 'status' && option.has('group')) option.delete('group');
      }
    } else map.delete('options');
    if (to === 'status') {
      const kept = trackTasks(ctx, propId, options.viewId, list).keptCheckbox;
      if (kept !== undefined) options.keptCheckbox?.(kept);
    }
  });
  return result;
}

export interface TaskTrackingResult {
  /** The checkbox kept as the task property, when one was kept. */
  keptCheckbox?: string;
}

/**
 * Inside the caller's transaction: "Started on" and "Completed on", those missing (by type, or by name trimmed and
 * without letter case), after `after`, visible only in the given table view or else the first one. Whether any was.
 */
function writeTaskDateColumns(ctx: OpContext, after: string, viewId: string | undefined): boolean {
  const present = (type: PropertyType, name: string) =>
    properties(ctx).some((other) => other.type === type || other.name.trim().toLowerCase() === name.toLowerCase());
  const table =
    views(ctx).find((view) => view.id === viewId && view.type === 'table') ??
    views(ctx).find((view) => view.type === 'table');
  let added = false;
  for (const [type, name] of [
    ['started_time', 'Started on'],
    ['completed_time', 'Completed on'],
  ] as const) {
    if (present(type, name)) continue;
    const id = writeProperty(ctx, { name, type, after });
    for (const [key, view] of viewsMap(ctx.dbDoc)) {
      const columns = childMap(view, 'columns');
      const column = columns.get(id) as Record<string, unknown>;
      columns.set(id, { ...column, visible: key === table?.id });
    }
    after = id;
    added = true;
  }
  return added;
}

const isTaskType = (type: PropertyType) => type === 'status' || type === 'checkbox';

/** Pins the property the database's tasks follow; it must be a status or a checkbox. */
export function pinTaskProperty(ctx: OpContext, propId: string): void {
  const chosen = properties(ctx).find((other) => other.id === propId);
  if (!chosen || !isTaskType(chosen.type)) throw new DatabaseError('Tasks follow a Status or Checkbox property');
  transactDb(ctx, () => metaMap(ctx.dbDoc).set('taskProp', propId));
}

/** "Add date columns": the missing task date columns after the task property, in the given table view. */
export function addTaskDateColumns(ctx: OpContext, viewId?: string): boolean {
  const task = taskProperty(properties(ctx), text(metaMap(ctx.dbDoc).get('taskProp')));
  if (!task) throw new DatabaseError('Tasks follow a Status or Checkbox property');
  return transactDb(ctx, () => writeTaskDateColumns(ctx, task.id, viewId));
}

/** Inside the caller's transaction: date columns for a first status, and the task property pinned when needed. */
function trackTasks(
  ctx: OpContext,
  propId: string,
  viewId: string | undefined,
  before: readonly PropertyRecord[],
): TaskTrackingResult {
  const result: TaskTrackingResult = {};
  const hadStatus = before.some((other) => other.type === 'status' && other.id !== propId);
  if (!hadStatus) writeTaskDateColumns(ctx, propId, viewId);
  const meta = metaMap(ctx.dbDoc);
  const pinned = text(meta.get('taskProp'));
  const validPin = before.find(
    (other) => other.id === pinned && (other.type === 'status' || other.type === 'checkbox'),
  );
  if (!validPin) {
    const first = before.find((other) => (other.type === 'status' || other.type === 'checkbox') && other.id !== propId);
    if (first?.type === 'status') meta.set('taskProp', first.id);
    else if (first?.type === 'checkbox') {
      const snapshot = readSnapshot(ctx.dbDoc, ctx.indexDoc, ctx.dbId);
      if ([...snapshot.rows.values()].some((row) => row.cells[first.id] === true)) {
        meta.set('taskProp', first.id);
        result.keptCheckbox = first.name;
      }
    }
  } else if (validPin.type === 'checkbox') result.keptCheckbox = validPin.name;
  return result;
}

/** The task-tracking step for a status property just added (its own transaction). */
export function ensureStatusTaskTracking(ctx: OpContext, propId: string, viewId?: string): TaskTrackingResult {
  const before = properties(ctx).filter((other) => other.id !== propId);
  return transactDb(ctx, () => trackTasks(ctx, propId, viewId, before));
}
