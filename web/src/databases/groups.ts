// Board lanes and grouped tables: one group per option, checkbox state or person, the empty group first.
import type { ColorName } from '../editor/schema/colors';
import { collator } from './natural-order';
import { STATUS_GROUPS, type PropertyRecord, type RowRecord, type StatusGroup } from './layout';
import type { QueryContext } from './query-context';
import { NONE_GROUP, type ViewGroupBy } from './views';

export interface RowGroup {
  key: string;
  label: string;
  rowIds: string[];
  color?: ColorName;
  statusGroup?: StatusGroup;
}

export const GROUPABLE_TYPES: ReadonlySet<string> = new Set(['select', 'status', 'checkbox', 'person']);

function naturalGroups(property: PropertyRecord, rows: readonly RowRecord[], context: QueryContext): RowGroup[] {
  if (property.type === 'checkbox') {
    return [
      { key: 'checked', label: 'Checked', rowIds: [] },
      { key: 'unchecked', label: 'Unchecked', rowIds: [] },
    ];
  }
  const none: RowGroup = { key: NONE_GROUP, label: 'No ' + property.name, rowIds: [] };
  if (property.type === 'person') {
    const users = new Set<string>();
    for (const row of rows) {
      const ids = row.cells[property.id];
      if (Array.isArray(ids)) for (const id of ids) if (typeof id === 'string' && id !== '') users.add(id);
    }
    const collate = collator(context.locale);
    const named = [...users].map((id) => ({ id, name: context.userName(id) ?? id }));
    named.sort((a, b) => collate.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    return [none, ...named.map(({ id, name }) => ({ key: id, label: name, rowIds: [] }))];
  }
  let options = property.options;
  if (property.type === 'status') {
    options = STATUS_GROUPS.flatMap((group) => options.filter((option) => (option.group ?? 'todo') === group));
  }
  return [
    none,
    ...options.map((option) => {
      const group: RowGroup = { key: option.id, label: option.name, rowIds: [], color: option.color };
      if (property.type === 'status') group.statusGroup = option.group ?? 'todo';
      return group;
    }),
  ];
}

/** Groups of sorted rows, and the row list in group order (each row once, rows of hidden groups left out). */
export function groupRows(
  property: PropertyRecord,
  groupBy: ViewGroupBy,
  rows: readonly RowRecord[],
  context: QueryContext,
): { groups: RowGroup[]; rowIds: string[] } {
  const groups = naturalGroups(property, rows, context);
  const byKey = new Map(groups.map((group) => [group.key, group]));
  for (const row of rows) {
    const value = row.cells[property.id];
    if (property.type === 'checkbox') byKey.get(value === true ? 'checked' : 'unchecked')!.rowIds.push(row.id);
    else if (property.type === 'person') {
      const ids = Array.isArray(value) ? [...new Set(value.filter((id) => typeof id === 'string' && id !== ''))] : [];
      if (ids.length === 0) byKey.get(NONE_GROUP)!.rowIds.push(row.id);
      for (const id of ids) byKey.get(id)!.rowIds.push(row.id);
    } else (byKey.get(typeof value === 'string' ? value : NONE_GROUP) ?? byKey.get(NONE_GROUP)!).rowIds.push(row.id);
  }
  let ordered = groups;
  if (groupBy.order && groupBy.order.length > 0) {
    const first = groupBy.order.map((key) => byKey.get(key)).filter((group): group is RowGroup => group !== undefined);
    const unique = [...new Set(first)];
    ordered = [...unique, ...groups.filter((group) => !unique.includes(group))];
  }
  const hidden = new Set(groupBy.hidden ?? []);
  ordered = ordered.filter((group) => !hidden.has(group.key) && !(groupBy.hideEmpty && group.rowIds.length === 0));
  const seen = new Set<string>();
  const rowIds: string[] = [];
  for (const group of ordered) {
    for (const id of group.rowIds) {
      if (seen.has(id)) continue;
      seen.add(id);
      rowIds.push(id);
    }
  }
  return { groups: ordered, rowIds };
}
