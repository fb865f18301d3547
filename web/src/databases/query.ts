// The whole query of a view: rows that are not trashed, filtered, searched, sorted and grouped. Pinned rows (just
// added or edited on this screen) skip the filter and the search and come after the passing rows, in pin order.
import { filterTest } from './filters';
import { groupRows, GROUPABLE_TYPES, type RowGroup } from './groups';
import type { RowRecord } from './layout';
import type { QueryContext } from './query-context';
import { searchTest } from './search';
import type { DatabaseSnapshot } from './snapshot';
import { sortRows } from './sorts';
import { taskProperty } from './tasks';
import type { ViewRecord } from './views';

export interface QueryOptions {
  pinned?: readonly string[];
  search?: string;
}

export interface QueryResult {
  rows: string[];
  groups?: RowGroup[];
}

export function queryView(
  snapshot: DatabaseSnapshot,
  view: ViewRecord,
  context: QueryContext,
  options: QueryOptions = {},
): QueryResult {
  const task = taskProperty(snapshot.properties, snapshot.taskPropId);
  const passes = filterTest(view.filter, snapshot.properties, context, task);
  const found = searchTest(options.search, snapshot.properties);
  const narrowing = (view.filter?.conditions.length ?? 0) > 0 || found !== null;
  const pinned = narrowing ? new Set(options.pinned ?? []) : new Set<string>();
  const passing: RowRecord[] = [];
  for (const row of snapshot.rows.values()) {
    if (row.trashedAt !== undefined || pinned.has(row.id)) continue;
    if (passes(row) && (found === null || found(row))) passing.push(row);
  }
  sortRows(passing, view.sorts, snapshot.properties, view, context, task);
  const pinnedRows: RowRecord[] = [];
  for (const id of pinned) {
    const row = snapshot.rows.get(id);
    if (row && row.trashedAt === undefined) pinnedRows.push(row);
  }
  const ordered = [...passing, ...pinnedRows];
  const property = view.groupBy && snapshot.properties.find((candidate) => candidate.id === view.groupBy!.propId);
  if (!property || !GROUPABLE_TYPES.has(property.type)) return { rows: ordered.map((row) => row.id) };
  const { groups, rowIds } = groupRows(property, view.groupBy!, ordered, context);
  return { rows: rowIds, groups };
}
