// The grid under a table block: where the table is, which rectangle of cells the selection covers, and the span
// checks that the table module leaves to its callers (a merged cell cut by a boundary, a row left without a cell).

import type { Node as PMNode, ResolvedPos } from '@tiptap/pm/model';
import { PluginKey, type EditorState, type Selection } from '@tiptap/pm/state';
import { CellSelection, TableMap, cellAround, type Rect } from '@tiptap/pm/tables';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, isColorName, readColumnColors, type ColumnColor } from '../schema';

const numberText = (value: number): string => value.toLocaleString('en-US');

export const ROWS_MESSAGE = 'Tables can have up to ' + numberText(MAX_TABLE_ROWS) + ' rows';
export const COLUMNS_MESSAGE = 'Tables can have up to ' + numberText(MAX_TABLE_COLUMNS) + ' columns';
export const UNMERGE_FIRST = 'Unmerge cells first';
export const KEEP_A_CELL = 'Keep at least one unmerged cell in every row';

export type Axis = 'row' | 'column';

export interface TableAt {
  table: PMNode;
  /** Position of the table node; its cells' offsets count from `pos + 1`. */
  pos: number;
  map: TableMap;
}

export interface TableRect extends TableAt, Rect {}

export function tableAt(doc: PMNode, pos: number): TableAt | null {
  const table = doc.nodeAt(pos);
  if (!table || table.type.spec.tableRole !== 'table') return null;
  return { table, pos, map: TableMap.get(table) };
}

// Nodes do not change, and an edit keeps every block it does not touch: asked on every update of a long page, the
// answer is read again only for the blocks that are new.
const holdsTable = new WeakMap<PMNode, boolean>();

/** Whether `node` is or holds a table. */
export function hasTable(node: PMNode): boolean {
  const known = holdsTable.get(node);
  if (known !== undefined) return known;
  let found = node.type.spec.tableRole === 'table';
  if (!found && !node.isTextblock && !node.isAtom) {
    for (let i = 0; i < node.childCount && !found; i++) found = hasTable(node.child(i));
  }
  holdsTable.set(node, found);
  return found;
}

/** Whether the page holds a table, as kept by the table drawing from one change to the next. */
export const pageTablesKey = new PluginKey<boolean>('tableDrawing');

export function pageHoldsTable(state: EditorState): boolean {
  return pageTablesKey.getState(state) ?? hasTable(state.doc);
}

/** The table around a resolved position, if any. */
export function tableAround($pos: ResolvedPos): TableAt | null {
  for (let depth = $pos.depth; depth > 0; depth--) {
    if ($pos.node(depth).type.spec.tableRole === 'table') return tableAt($pos.doc, $pos.before(depth));
  }
  return null;
}

/** The rectangle of a cell selection, or the caret's cell; null outside a table. */
export function selectionRect(selection: Selection): TableRect | null {
  if (selection instanceof CellSelection) {
    const at = tableAround(selection.$anchorCell);
    if (!at) return null;
    const start = at.pos + 1;
    return { ...at, ...at.map.rectBetween(selection.$anchorCell.pos - start, selection.$headCell.pos - start) };
  }
  const $cell = cellAround(selection.$head);
  if (!$cell) return null;
  const at = tableAround($cell);
  if (!at) return null;
  return { ...at, ...at.map.findCell($cell.pos - at.pos - 1) };
}

/** Whether a selection covers whole rows (columns) of its table. */
export function selectionAxis(selection: Selection): Axis | null {
  if (!(selection instanceof CellSelection)) return null;
  if (selection.isRowSelection()) return 'row';
  if (selection.isColSelection()) return 'column';
  return null;
}

/** Whether a merged cell crosses the boundary before row (column) `index`; the table's edges never are. */
export function straddles(map: TableMap, axis: Axis, index: number): boolean {
  const count = axis === 'row' ? map.height : map.width;
  if (index <= 0 || index >= count) return false;
  const across = axis === 'row' ? map.width : map.height;
  for (let i = 0; i < across; i++) {
    const before = axis === 'row' ? map.map[(index - 1) * map.width + i] : map.map[i * map.width + index - 1];
    const after = axis === 'row' ? map.map[index * map.width + i] : map.map[i * map.width + index];
    if (before === after) return true;
  }
  return false;
}

/** A cell with its offset in the table and the slot where it starts. */
export interface GridCell {
  node: PMNode;
  offset: number;
  row: number;
  column: number;
}

/** Each row's cells, in order, with where they start. */
export function gridRows(table: PMNode, map: TableMap = TableMap.get(table)): GridCell[][] {
  const rows: GridCell[][] = [];
  let offset = 0;
  table.forEach((row, _rowOffset, r) => {
    const cells: GridCell[] = [];
    let cellOffset = offset + 1;
    row.forEach((node) => {
      const rect = map.findCell(cellOffset);
      cells.push({ node, offset: cellOffset, row: r, column: rect.left });
      cellOffset += node.nodeSize;
    });
    rows.push(cells);
    offset += row.nodeSize;
  });
  return rows;
}

export function readColors(table: PMNode): ColumnColor[] {
  return readColumnColors(table.attrs.columnColors, isColorName);
}

/** The colour entries padded with empty ones to `length`. */
export function paddedColors(colors: readonly ColumnColor[], length: number): ColumnColor[] {
  const out = colors.map((entry) => ({ ...entry }));
  while (out.length < length) out.push({ text: null, background: null });
  return out;
}

export const writeColors = (colors: readonly ColumnColor[]): string => JSON.stringify(colors);

export const isEmptyCell = (cell: PMNode): boolean => cell.content.size === 0;

export const isSingleCell = (cell: PMNode): boolean => cell.attrs.colspan === 1 && cell.attrs.rowspan === 1;
