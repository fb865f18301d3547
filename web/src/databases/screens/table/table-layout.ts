// The table's geometry and the rules of its drags: column widths, the list of items drawn, and why a row may not
// be dragged.
import type { RowGroup } from '../../groups';
import type { PropertyRecord } from '../../layout';
import { viewColumns, type ViewRecord } from '../../views';

export const TITLE_WIDTH = 280;
export const COLUMN_WIDTH = 180;
export const MIN_WIDTH = 80;
export const SELECT_COLUMN = 56;
export const ADD_COLUMN = 40;
export const ROW_HEIGHT = 33;
export const GROUP_HEIGHT = 36;
export const FOOTER_HEIGHT = 33;
/** Items mounted beyond the visible ones, on each side. */
export const OVERSCAN = 10;

export interface TableColumn {
  property: PropertyRecord;
  width: number;
}

/** The visible columns in view order, the title first wherever it is stored. */
export function tableColumns(properties: readonly PropertyRecord[], view: ViewRecord): TableColumn[] {
  const shown = viewColumns(properties, view).filter((column) => column.visible);
  const title = shown.filter((column) => column.property.type === 'title');
  return [...title, ...shown.filter((column) => column.property.type !== 'title')].map((column) => ({
    property: column.property,
    width: column.width ?? (column.property.type === 'title' ? TITLE_WIDTH : COLUMN_WIDTH),
  }));
}

export const gridWidth = (columns: readonly TableColumn[]): number =>
  SELECT_COLUMN + columns.reduce((sum, column) => sum + column.width, 0) + ADD_COLUMN;

/** A width as stored: a whole number of at least 80 pixels. */
export const storedWidth = (width: number): number => Math.max(MIN_WIDTH, Math.round(width));

/** Left and Right on a focused resize separator: 10 pixels, 40 with Shift; null for other keys. */
export function widthByKey(width: number, key: string, shift: boolean): number | null {
  const step = shift ? 40 : 10;
  if (key === 'ArrowLeft') return storedWidth(width - step);
  if (key === 'ArrowRight') return storedWidth(width + step);
  return null;
}

export type TableItem =
  | { kind: 'group'; group: RowGroup; collapsed: boolean }
  | { kind: 'row'; rowId: string; group?: string }
  | { kind: 'footer' };

/** What the list draws, in order: groups with their rows unless collapsed, else the rows; the footer last. */
export function tableItems(rows: readonly string[], groups: readonly RowGroup[] | undefined, collapsed: ReadonlySet<string>): TableItem[] {
  const items: TableItem[] = [];
  if (groups) {
    for (const group of groups) {
      const closed = collapsed.has(group.key);
      items.push({ kind: 'group', group, collapsed: closed });
      if (!closed) for (const rowId of group.rowIds) items.push({ kind: 'row', rowId, group: group.key });
    }
  } else {
    for (const rowId of rows) items.push({ kind: 'row', rowId });
  }
  items.push({ kind: 'footer' });
  return items;
}

/** Rows in list order, each once: a row under several person groups counts at its first place. */
export function navigationRows(items: readonly TableItem[]): string[] {
  const seen = new Set<string>();
  for (const item of items) if (item.kind === 'row') seen.add(item.rowId);
  return [...seen];
}

/** Why rows cannot be dragged now, or null when they can. */
export function rowDragRefusal(view: Pick<ViewRecord, 'sorts' | 'groupBy'>, readOnly: boolean): string | null {
  if (readOnly) return 'Read-only';
  if ((view.sorts?.length ?? 0) > 0) return 'Remove sorts to reorder';
  if (view.groupBy) return 'Remove grouping to reorder';
  return null;
}

/** Where a dragged row or column goes: after the target when it moved forward, before it when it moved back. */
export function dropAnchor(order: readonly string[], dragged: string, target: string): { after: string } | { before: string } | null {
  const from = order.indexOf(dragged);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  return from < to ? { after: target } : { before: target };
}
