// The database document's five maps and the records every reader builds from them. Readers never throw on stored
// data: a wrong type, a missing map, an unknown option or property reads as absent.
import { isCoverValue } from '../model/cover';
import * as Y from 'yjs';
import { isNodeId } from '../model/new-id';
import { isColorName, type ColorName } from '../editor/schema/colors';
import { compareByOrder } from '../documents/order-keys';

export const PROPERTY_TYPES = [
  'title',
  'text',
  'number',
  'select',
  'multi_select',
  'status',
  'date',
  'checkbox',
  'person',
  'url',
  'created_time',
  'created_by',
  'edited_time',
  'edited_by',
  'started_time',
  'completed_time',
  'unique_id',
] as const;

export type PropertyType = (typeof PROPERTY_TYPES)[number];

const TYPE_SET: ReadonlySet<string> = new Set(PROPERTY_TYPES);

export const READ_ONLY_TYPES: ReadonlySet<PropertyType> = new Set([
  'created_time',
  'created_by',
  'edited_time',
  'edited_by',
  'started_time',
  'completed_time',
  'unique_id',
]);

export const OPTION_TYPES: ReadonlySet<PropertyType> = new Set(['select', 'multi_select', 'status']);

export const STATUS_GROUPS = ['todo', 'in_progress', 'done'] as const;
export type StatusGroup = (typeof STATUS_GROUPS)[number];

export type NumberFormat = 'plain' | 'commas' | 'percent' | 'currency';
export const NUMBER_FORMATS: readonly NumberFormat[] = ['plain', 'commas', 'percent', 'currency'];

/** Keys of a row map that are row fields, never cells. */
export const ROW_FIELDS: ReadonlySet<string> = new Set([
  'order',
  'icon',
  'cover',
  'createdAt',
  'createdBy',
  'editedAt',
  'editedBy',
  'trashedAt',
  'trashedBy',
  'startedAt',
  'doneAt',
  'number',
]);

export const MAX_NUMBER = 2147483647;
export const MAX_TEXT = 10000;

export interface OptionRecord {
  id: string;
  name: string;
  color: ColorName;
  order: string;
  group?: StatusGroup;
}

export interface PropertyRecord {
  id: string;
  name: string;
  type: PropertyType;
  order: string;
  options: OptionRecord[];
  number?: { format: NumberFormat; currency?: string };
  prefix?: string;
  /** For started_time and completed_time: the task property their times follow. */
  task?: string;
}

export interface RowCover {
  kind: 'gallery' | 'blob' | 'url';
  value: string;
  positionY: number;
}

export interface RowRecord {
  id: string;
  order: string;
  icon?: string;
  cover?: RowCover;
  createdAt: number;
  createdBy: string;
  editedAt: number;
  editedBy: string;
  trashedAt?: number;
  trashedBy?: string;
  startedAt?: number;
  doneAt?: number;
  number?: number;
  cells: Record<string, unknown>;
}

export interface RowTemplate {
  id: string;
  name: string;
  defaultTitle?: string;
  icon?: string;
  cover?: RowCover;
  cells: Record<string, unknown>;
  order: string;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export type DbMap = Y.Map<unknown>;

export const metaMap = (doc: Y.Doc): DbMap => doc.getMap('meta');
export const propertiesMap = (doc: Y.Doc): Y.Map<DbMap> => doc.getMap('properties');
export const viewsMap = (doc: Y.Doc): Y.Map<DbMap> => doc.getMap('views');
export const rowsMap = (doc: Y.Doc): Y.Map<DbMap> => doc.getMap('rows');
export const templatesMap = (doc: Y.Doc): Y.Map<DbMap> => doc.getMap('templates');

export function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

export function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export function validNumber(value: unknown): number | undefined {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= MAX_NUMBER
    ? (value as number)
    : undefined;
}

/** Stored version; absent reads as 1. */
export function docVersion(doc: Y.Doc): number {
  return finite(metaMap(doc).get('version')) ?? 1;
}

export function isCellKey(key: string): boolean {
  return isNodeId(key) && !ROW_FIELDS.has(key);
}

export function readCover(value: unknown): RowCover | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const cover = value as Record<string, unknown>;
  if (!isCoverValue(cover.kind, cover.value)) return undefined;
  const y = finite(cover.positionY) ?? 50;
  return { kind: cover.kind, value: cover.value as string, positionY: Math.min(100, Math.max(0, y)) };
}

export function byOrder<T extends { id: string; order: string }>(a: T, b: T): number {
  return compareByOrder(a.order, a.id, b.order, b.id);
}

function readOptions(map: unknown, status: boolean): OptionRecord[] {
  if (!(map instanceof Y.Map)) return [];
  const options: OptionRecord[] = [];
  for (const [id, stored] of map as Y.Map<unknown>) {
    if (!(stored instanceof Y.Map)) continue;
    const color = stored.get('color');
    const option: OptionRecord = {
      id,
      name: text(stored.get('name')) ?? '',
      color: isColorName(color) ? color : 'default',
      order: text(stored.get('order')) ?? '',
    };
    const group = stored.get('group');
    if (status && (STATUS_GROUPS as readonly unknown[]).includes(group)) option.group = group as StatusGroup;
    options.push(option);
  }
  return options.sort(byOrder);
}

/** Every property in order. Only the first title property is the title; any other reads as text. */
export function readProperties(doc: Y.Doc): PropertyRecord[] {
  const properties: PropertyRecord[] = [];
  for (const [id, map] of propertiesMap(doc)) {
    if (!(map instanceof Y.Map)) continue;
    const storedType = map.get('type');
    const type: PropertyType = TYPE_SET.has(storedType as string) ? (storedType as PropertyType) : 'text';
    const property: PropertyRecord = {
      id,
      name: text(map.get('name')) ?? '',
      type,
      order: text(map.get('order')) ?? '',
      options: readOptions(map.get('options'), type === 'status'),
    };
    const number = map.get('number');
    if (typeof number === 'object' && number !== null && !Array.isArray(number)) {
      const stored = number as Record<string, unknown>;
      const format = (NUMBER_FORMATS as readonly unknown[]).includes(stored.format)
        ? (stored.format as NumberFormat)
        : 'plain';
      property.number = typeof stored.currency === 'string' ? { format, currency: stored.currency } : { format };
    }
    const prefix = text(map.get('prefix'));
    if (prefix) property.prefix = prefix;
    properties.push(property);
  }
  properties.sort(byOrder);
  let titleSeen = false;
  for (const property of properties) {
    if (property.type !== 'title') continue;
    if (titleSeen) property.type = 'text';
    titleSeen = true;
  }
  return properties;
}

export function titleProperty(properties: readonly PropertyRecord[]): PropertyRecord | undefined {
  return properties.find((property) => property.type === 'title');
}

/** A version 1 row, everything read from its row map. */
export function readRowMap(id: string, map: DbMap): RowRecord {
  const row = readRowFields(id, map);
  readPageFields(row, map);
  const trashedAt = finite(map.get('trashedAt'));
  if (trashedAt !== undefined) row.trashedAt = trashedAt;
  const trashedBy = text(map.get('trashedBy'));
  if (trashedBy !== undefined) row.trashedBy = trashedBy;
  return row;
}

/** Order, icon, cover and creation: from the row map in version 1, from the page node in version 2. */
export function readPageFields(row: RowRecord, source: Y.Map<unknown>): void {
  row.order = text(source.get('order')) ?? '';
  const icon = text(source.get('icon'));
  if (icon) row.icon = icon;
  const cover = readCover(source.get('cover'));
  if (cover) row.cover = cover;
  row.createdAt = finite(source.get('createdAt')) ?? 0;
  row.createdBy = text(source.get('createdBy')) ?? '';
}

/** The fields every version keeps in the row map, and the cells. */
export function readRowFields(id: string, map: DbMap | undefined): RowRecord {
  const row: RowRecord = { id, order: '', createdAt: 0, createdBy: '', editedAt: 0, editedBy: '', cells: {} };
  if (!map) return row;
  row.editedAt = finite(map.get('editedAt')) ?? 0;
  row.editedBy = text(map.get('editedBy')) ?? '';
  const startedAt = finite(map.get('startedAt'));
  if (startedAt !== undefined) row.startedAt = startedAt;
  const doneAt = finite(map.get('doneAt'));
  if (doneAt !== undefined) row.doneAt = doneAt;
  const number = validNumber(map.get('number'));
  if (number !== undefined) row.number = number;
  for (const [key, value] of map) if (isCellKey(key)) row.cells[key] = value;
  return row;
}
