// Row order of a view: the sorts in turn, then the manual order. Missing values sort last in either direction.
import { dayOf, isRealDay, utcTimeMs, type DateValue } from './dates';
import { normalizeCell } from './cells';
import { compareByOrder } from '../documents/order-keys';
import type { PropertyRecord, RowRecord } from './layout';
import { textComparer } from './natural-order';
import type { QueryContext } from './query-context';
import type { ViewRecord, ViewSort } from './views';
import { MAX_SORTS } from './views';

type Key = string | number | number[] | [string, number | null] | undefined;
type Compare = (a: Key, b: Key) => number;

/** A row's manual order key in a view: its card key on a board when it has one, else its own order. */
export function manualOrder(view: ViewRecord | undefined, row: RowRecord): string {
  return view?.cardOrder[row.id] ?? row.order;
}

function keyer(
  property: PropertyRecord,
  context: QueryContext,
  task?: PropertyRecord,
): [(row: RowRecord) => Key, Compare] {
  const text = textComparer(context.locale);
  const cell = (row: RowRecord) => normalizeCell(property, row.cells[property.id], row, task);
  const numeric: Compare = (a, b) => (a as number) - (b as number);
  const names = (ids: unknown) =>
    Array.isArray(ids) && ids.length > 0 ? ids.map((id: string) => context.userName(id) ?? id).join(', ') : undefined;
  switch (property.type) {
    case 'title':
    case 'text':
    case 'url':
      return [(row) => (cell(row) as string | null) ?? undefined, (a, b) => text(a as string, b as string)];
    case 'person':
    case 'created_by':
    case 'edited_by':
      return [(row) => names(cell(row)), (a, b) => text(a as string, b as string)];
    case 'number':
    case 'unique_id':
      return [(row) => (cell(row) as number | null) ?? undefined, numeric];
    case 'checkbox':
      return [(row) => (row.cells[property.id] === true ? 1 : 0), numeric];
    case 'select':
    case 'status': {
      const positions = optionPositions(property);
      return [(row) => positions.get(cell(row) as string), numeric];
    }
    case 'multi_select': {
      const positions = optionPositions(property);
      const largest = property.options.length;
      return [
        (row) => {
          const ids = row.cells[property.id];
          if (!Array.isArray(ids) || ids.length === 0) return undefined;
          return ids.map((id) => positions.get(id) ?? largest).sort((x, y) => x - y);
        },
        (a, b) => {
          const x = a as number[];
          const y = b as number[];
          for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
          return x.length - y.length;
        },
      ];
    }
    default:
      return [
        (row) => {
          const value = cell(row) as DateValue | null;
          if (!value) return undefined;
          return [dayOf(value.start, context.timeZone), isRealDay(value.start) ? null : utcTimeMs(value.start)];
        },
        (a, b) => {
          const [dayA, timeA] = a as [string, number | null];
          const [dayB, timeB] = b as [string, number | null];
          if (dayA !== dayB) return dayA < dayB ? -1 : 1;
          return timeA !== null && timeB !== null ? timeA - timeB : 0;
        },
      ];
  }
}

function optionPositions(property: PropertyRecord): Map<string, number> {
  return new Map(property.options.map((option, i) => [option.id, i]));
}

/** Sorts rows in place by the view's sorts, then the manual order, then id. */
export function sortRows(
  rows: RowRecord[],
  sorts: readonly ViewSort[] | undefined,
  properties: readonly PropertyRecord[],
  view: ViewRecord | undefined,
  context: QueryContext,
  task?: PropertyRecord,
): RowRecord[] {
  const columns: Array<{ key: (row: RowRecord) => Key; compare: Compare; dir: number }> = [];
  for (const sort of (sorts ?? []).slice(0, MAX_SORTS)) {
    const property = properties.find((candidate) => candidate.id === sort.propId);
    if (!property) continue;
    const [key, compare] = keyer(property, context, task);
    columns.push({ key, compare, dir: sort.dir === 'desc' ? -1 : 1 });
  }
  const prepared = rows.map((row) => ({
    row,
    keys: columns.map((column) => column.key(row)),
    order: manualOrder(view, row),
  }));
  prepared.sort((a, b) => {
    for (let i = 0; i < columns.length; i++) {
      const x = a.keys[i];
      const y = b.keys[i];
      if (x === undefined || y === undefined) {
        if (x !== y) return x === undefined ? 1 : -1;
        continue;
      }
      const result = columns[i].compare(x, y);
      if (result !== 0) return result * columns[i].dir;
    }
    return compareByOrder(a.order, a.row.id, b.order, b.row.id);
  });
  for (let i = 0; i < prepared.length; i++) rows[i] = prepared[i].row;
  return rows;
}
