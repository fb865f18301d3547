// The view record read from the `views` map, and the columns a view shows.
import * as Y from 'yjs';
import { byOrder, finite, text, viewsMap, type PropertyRecord } from './layout';
import { compareByOrder } from '../documents/order-keys';

export type ViewType = 'table' | 'kanban';

export interface FilterCondition {
  id?: string;
  propId: string;
  operator: string;
  value?: unknown;
}

export interface ViewFilter {
  op: 'and' | 'or';
  conditions: FilterCondition[];
}

export interface ViewSort {
  propId: string;
  dir: 'asc' | 'desc';
}

export interface ViewGroupBy {
  propId: string;
  hideEmpty?: true;
  order?: string[];
  hidden?: string[];
}

export interface ViewColumnSetting {
  visible: boolean;
  order: string;
  width?: number;
}

export interface ViewRecord {
  id: string;
  name: string;
  type: ViewType;
  order: string;
  filter?: ViewFilter;
  sorts?: ViewSort[];
  groupBy?: ViewGroupBy;
  columns: Record<string, ViewColumnSetting>;
  cardOrder: Record<string, string>;
  wrap?: true;
}

export const MAX_CONDITIONS = 20;
export const MAX_SORTS = 5;
export const NONE_GROUP = '__none__';

function plain(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

function readFilter(value: unknown): ViewFilter | undefined {
  const stored = plain(value);
  if (!stored || !Array.isArray(stored.conditions)) return undefined;
  const conditions: FilterCondition[] = [];
  for (const item of stored.conditions) {
    const condition = plain(item);
    if (!condition || typeof condition.propId !== 'string' || typeof condition.operator !== 'string') continue;
    const read: FilterCondition = { propId: condition.propId, operator: condition.operator };
    if (typeof condition.id === 'string') read.id = condition.id;
    if ('value' in condition) read.value = condition.value;
    conditions.push(read);
  }
  return { op: stored.op === 'or' ? 'or' : 'and', conditions };
}

function readSorts(value: unknown): ViewSort[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const sorts: ViewSort[] = [];
  for (const item of value) {
    const sort = plain(item);
    if (!sort || typeof sort.propId !== 'string') continue;
    sorts.push({ propId: sort.propId, dir: sort.dir === 'desc' ? 'desc' : 'asc' });
  }
  return sorts;
}

const textList = (value: unknown): string[] | undefined =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined;

function readGroupBy(value: unknown): ViewGroupBy | undefined {
  const stored = plain(value);
  if (!stored || typeof stored.propId !== 'string') return undefined;
  const groupBy: ViewGroupBy = { propId: stored.propId };
  if (stored.hideEmpty === true) groupBy.hideEmpty = true;
  const order = textList(stored.order);
  if (order) groupBy.order = order;
  const hidden = textList(stored.hidden);
  if (hidden) groupBy.hidden = hidden;
  return groupBy;
}

export function readView(id: string, map: Y.Map<unknown>): ViewRecord {
  const view: ViewRecord = {
    id,
    name: text(map.get('name')) ?? '',
    type: map.get('type') === 'kanban' ? 'kanban' : 'table',
    order: text(map.get('order')) ?? '',
    columns: {},
    cardOrder: {},
  };
  const filter = readFilter(map.get('filter'));
  if (filter) view.filter = filter;
  const sorts = readSorts(map.get('sorts'));
  if (sorts) view.sorts = sorts;
  const groupBy = readGroupBy(map.get('groupBy'));
  if (groupBy) view.groupBy = groupBy;
  const columns = map.get('columns');
  if (columns instanceof Y.Map) {
    for (const [propId, stored] of columns as Y.Map<unknown>) {
      const column = plain(stored);
      if (!column) continue;
      const setting: ViewColumnSetting = { visible: column.visible !== false, order: text(column.order) ?? '' };
      const width = finite(column.width);
      if (width !== undefined) setting.width = width;
      view.columns[propId] = setting;
    }
  }
  const cardOrder = map.get('cardOrder');
  if (cardOrder instanceof Y.Map) {
    for (const [rowId, key] of cardOrder as Y.Map<unknown>) if (typeof key === 'string') view.cardOrder[rowId] = key;
  }
  if (map.get('wrap') === true) view.wrap = true;
  return view;
}

export function readViews(doc: Y.Doc): ViewRecord[] {
  const views: ViewRecord[] = [];
  for (const [id, map] of viewsMap(doc)) if (map instanceof Y.Map) views.push(readView(id, map));
  return views.sort(byOrder);
}

export interface ViewColumn {
  property: PropertyRecord;
  visible: boolean;
  order: string;
  width?: number;
}

/** One column per property in column order (the property's own order when the view has none), ties by id. */
export function viewColumns(properties: readonly PropertyRecord[], view: ViewRecord): ViewColumn[] {
  const columns = properties.map((property) => {
    const setting = view.columns[property.id];
    const column: ViewColumn = {
      property,
      visible: property.type === 'title' || setting?.visible !== false,
      order: setting?.order ?? property.order,
    };
    if (setting?.width !== undefined) column.width = setting.width;
    return column;
  });
  return columns.sort((a, b) => compareByOrder(a.order, a.property.id, b.order, b.property.id));
}
