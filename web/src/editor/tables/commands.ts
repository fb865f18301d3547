// The table commands over rows, columns and cells. Each works on a transaction that already holds the table
// module's repair of a malformed table, and answers true (done), false (does not apply) or a refusal message;
// `runTableEdit` turns that into one dispatched change or a notice.

import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import { EditorState, Selection, TextSelection, type Transaction } from '@tiptap/pm/state';
import {
  CellSelection,
  TableMap,
  addColumn as moduleAddColumn,
  addRow as moduleAddRow,
  fixTables,
  removeColumn as moduleRemoveColumn,
  removeRow as moduleRemoveRow,
  splitCell,
} from '@tiptap/pm/tables';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, type ColumnColor } from '../schema';
import { removeKeepingChildren, type Command } from '../core/structure';
import {
  COLUMNS_MESSAGE,
  KEEP_A_CELL,
  ROWS_MESSAGE,
  UNMERGE_FIRST,
  gridRows,
  isEmptyCell,
  isSingleCell,
  paddedColors,
  readColors,
  selectionAxis,
  selectionRect,
  straddles,
  tableAt,
  writeColors,
  type Axis,
  type TableAt,
  type TableRect,
} from './grid';

/** true: done; false: does not apply; a text: refused with that message, nothing changed. */
export type EditResult = boolean | string;
export type TableEdit = (tr: Transaction) => EditResult;
export type Notice = (text: string) => void;

/** The state's transaction with every malformed table repaired, as the table module does after each change. */
export function repairedTr(state: EditorState): Transaction {
  return fixTables(state) ?? state.tr;
}

/** Runs an edit on a repaired transaction: a refusal becomes a notice and changes nothing. */
export function runTableEdit(state: EditorState, dispatch: ((tr: Transaction) => void) | undefined, edit: TableEdit, notice?: Notice): boolean {
  const tr = repairedTr(state);
  const result = edit(tr);
  if (typeof result === 'string') {
    if (dispatch) notice?.(result);
    return true;
  }
  if (!result) return false;
  dispatch?.(tr.scrollIntoView());
  return true;
}

export const asCommand = (edit: TableEdit, notice?: Notice): Command => (state, dispatch) => runTableEdit(state, dispatch, edit, notice);

type ModuleRect = Parameters<typeof moduleAddRow>[1];

/**
 * The module's row and column steps map their positions through every step of the transaction they get, so they
 * run on a fresh transaction over the current document and their steps are taken over.
 */
function onFresh(tr: Transaction, step: (fresh: Transaction) => void): void {
  const fresh = EditorState.create({ doc: tr.doc, selection: tr.selection }).tr;
  step(fresh);
  fresh.steps.forEach((each) => tr.step(each));
}
const addRow = (tr: Transaction, rect: ModuleRect, index: number): void => onFresh(tr, (fresh) => moduleAddRow(fresh, rect, index));
const addColumn = (tr: Transaction, rect: ModuleRect, index: number): void => onFresh(tr, (fresh) => moduleAddColumn(fresh, rect, index));
const removeRow = (tr: Transaction, rect: ModuleRect, index: number): void => onFresh(tr, (fresh) => moduleRemoveRow(fresh, rect, index));
const removeColumn = (tr: Transaction, rect: ModuleRect, index: number): void => onFresh(tr, (fresh) => moduleRemoveColumn(fresh, rect, index));

const rectOf = (tr: Transaction): TableRect | null => selectionRect(tr.selection);
const tableNow = (tr: Transaction, pos: number): TableAt | null => tableAt(tr.doc, pos);
const countOf = (at: TableAt, axis: Axis): number => (axis === 'row' ? at.map.height : at.map.width);
const limitOf = (axis: Axis): number => (axis === 'row' ? MAX_TABLE_ROWS : MAX_TABLE_COLUMNS);
export const limitMessage = (axis: Axis): string => (axis === 'row' ? ROWS_MESSAGE : COLUMNS_MESSAGE);

/** A row with no cell of its own (all its slots covered from above) cannot stand in the schema. */
function rowWithoutCell(rows: readonly PMNode[][]): boolean {
  return rows.some((cells) => cells.length === 0);
}

function replaceTable(tr: Transaction, at: TableAt, rows: readonly PMNode[][], rowNodes: readonly PMNode[], attrs = at.table.attrs): PMNode {
  const schema = at.table.type.schema;
  const table = at.table.type.create(
    attrs,
    rows.map((cells, r) => (rowNodes[r] ?? schema.nodes.tableRow.create()).type.create(rowNodes[r]?.attrs ?? null, cells)),
  );
  tr.replaceWith(at.pos, at.pos + at.table.nodeSize, table);
  return table;
}

function rowNodesOf(table: PMNode): PMNode[] {
  const out: PMNode[] = [];
  table.forEach((row) => out.push(row));
  return out;
}

/** Selects rows (columns) `from`..`to` (exclusive) of the table at `pos`. */
function selectLines(tr: Transaction, pos: number, axis: Axis, from: number, to: number): void {
  const at = tableNow(tr, pos);
  if (!at) return;
  const { map } = at;
  const start = pos + 1;
  const cellAt = (row: number, column: number) => tr.doc.resolve(start + map.map[row * map.width + column]);
  if (axis === 'row') tr.setSelection(CellSelection.rowSelection(cellAt(from, 0), cellAt(to - 1, map.width - 1)));
  else tr.setSelection(CellSelection.colSelection(cellAt(0, from), cellAt(map.height - 1, to - 1)));
}

function caretInCell(tr: Transaction, pos: number, row: number, column: number): void {
  const at = tableNow(tr, pos);
  if (!at) return;
  const r = Math.max(0, Math.min(at.map.height - 1, row));
  const c = Math.max(0, Math.min(at.map.width - 1, column));
  tr.setSelection(Selection.near(tr.doc.resolve(pos + 1 + at.map.map[r * at.map.width + c] + 1)));
}

// ---- insert

/** One row (column) before the selection's top (left) edge or after its bottom (right) edge. */
export const insertLine = (axis: Axis, side: 'before' | 'after'): TableEdit => (tr) => {
  const rect = rectOf(tr);
  if (!rect) return false;
  if (countOf(rect, axis) >= limitOf(axis)) return limitMessage(axis);
  const tableStart = rect.pos + 1;
  if (axis === 'row') {
    addRow(tr, { ...rect, tableStart }, side === 'before' ? rect.top : rect.bottom);
    return true;
  }
  const index = side === 'before' ? rect.left : rect.right;
  addColumn(tr, { ...rect, tableStart }, index);
  const colors = readColors(rect.table);
  if (colors.length >= index && colors.length > 0) {
    colors.splice(index, 0, { text: null, background: null });
    tr.setNodeAttribute(rect.pos, 'columnColors', writeColors(colors));
  }
  return true;
};

/** Adds a row at the end of the table at `pos`, for Tab and Enter in its last row; null when the table is full. */
export function appendRow(tr: Transaction, pos: number): boolean {
  const at = tableNow(tr, pos);
  if (!at || at.map.height >= MAX_TABLE_ROWS) return false;
  addRow(tr, { ...at, tableStart: pos + 1, left: 0, top: 0, right: at.map.width, bottom: at.map.height }, at.map.height);
  return true;
}

// ---- duplicate

export const duplicateLines: TableEdit = (tr) => {
  const axis = selectionAxis(tr.selection);
  const rect = rectOf(tr);
  if (!axis || !rect) return false;
  const from = axis === 'row' ? rect.top : rect.left;
  const to = axis === 'row' ? rect.bottom : rect.right;
  if (countOf(rect, axis) + (to - from) > limitOf(axis)) return limitMessage(axis);
  if (straddles(rect.map, axis, from) || straddles(rect.map, axis, to)) return UNMERGE_FIRST;
  const rowNodes = rowNodesOf(rect.table);
  const grid = gridRows(rect.table, rect.map);
  let colors = readColors(rect.table);
  let rows: PMNode[][];
  let nodes = rowNodes;
  if (axis === 'row') {
    rows = grid.map((cells) => cells.map((cell) => cell.node));
    rows.splice(to, 0, ...rows.slice(from, to));
    nodes = [...rowNodes.slice(0, to), ...rowNodes.slice(from, to), ...rowNodes.slice(to)];
  } else {
    rows = grid.map((cells) => {
      const inRange = cells.filter((cell) => cell.column >= from && cell.column < to);
      if (inRange.length === 0) return cells.map((cell) => cell.node);
      const last = cells.indexOf(inRange[inRange.length - 1]);
      const out = cells.map((cell) => cell.node);
      out.splice(last + 1, 0, ...inRange.map((cell) => cell.node));
      return out;
    });
    if (colors.length > from) {
      colors = paddedColors(colors, to);
      colors.splice(to, 0, ...colors.slice(from, to).map((entry) => ({ ...entry })));
    }
  }
  const pos = rect.pos;
  replaceTable(tr, rect, rows, nodes, { ...rect.table.attrs, columnColors: writeColors(colors) });
  selectLines(tr, pos, axis, to, to + (to - from));
  return true;
};

// ---- delete

export const deleteLines = (axis: Axis): TableEdit => (tr) => {
  const rect = rectOf(tr);
  if (!rect) return false;
  const from = axis === 'row' ? rect.top : rect.left;
  const to = axis === 'row' ? rect.bottom : rect.right;
  if (from === 0 && to === countOf(rect, axis)) {
    const containerPos = tr.doc.resolve(rect.pos).before();
    removeKeepingChildren(tr, containerPos);
    tr.setSelection(Selection.near(tr.doc.resolve(Math.min(containerPos, tr.doc.content.size)), -1));
    return true;
  }
  if (axis === 'column') {
    const left = gridRows(rect.table, rect.map).map((cells) =>
      cells.filter((cell) => {
        const span = cell.node.attrs.colspan as number;
        return cell.column < from || cell.column + span > to;
      }),
    );
    if (left.some((cells) => cells.length === 0)) return KEEP_A_CELL;
  }
  const pos = rect.pos;
  const current = { ...rect, tableStart: pos + 1 };
  for (let i = to - 1; i >= from; i--) {
    if (axis === 'row') removeRow(tr, current, i);
    else removeColumn(tr, current, i);
    const at = tableNow(tr, pos);
    if (!at) return false;
    current.table = at.table;
    current.map = at.map;
  }
  if (axis === 'column') {
    const colors = readColors(rect.table);
    if (colors.length > from) {
      colors.splice(from, to - from);
      tr.setNodeAttribute(pos, 'columnColors', writeColors(colors));
    }
  }
  if (axis === 'row') caretInCell(tr, pos, from, 0);
  else caretInCell(tr, pos, 0, from);
  return true;
};

// ---- contents

/** Empties every selected cell, or the caret's cell. */
export const clearContents: TableEdit = (tr) => {
  const rect = rectOf(tr);
  if (!rect) return false;
  const start = rect.pos + 1;
  const offsets = rect.map.cellsInRect(rect).sort((a, b) => b - a);
  const selection = tr.selection;
  for (const offset of offsets) {
    const cell = rect.table.nodeAt(offset)!;
    if (cell.content.size > 0) tr.delete(start + offset + 1, start + offset + 1 + cell.content.size);
  }
  if (selection instanceof CellSelection) tr.setSelection(selection.map(tr.doc, tr.mapping));
  return true;
};

// ---- merge and split

/** The widths stored for columns `left`..`right` of the table, or null unless every one has a stored width. */
function storedWidths(at: TableAt, left: number, right: number): number[] | null {
  const widths: number[] = [];
  for (let column = left; column < right; column++) {
    let width: number | null = null;
    for (let row = 0; row < at.map.height && width === null; row++) {
      const offset = at.map.map[row * at.map.width + column];
      const cell = at.table.nodeAt(offset)!;
      const rect = at.map.findCell(offset);
      const stored = Array.isArray(cell.attrs.colwidth) ? cell.attrs.colwidth[column - rect.left] : null;
      if (typeof stored === 'number' && stored > 0) width = stored;
    }
    if (width === null) return null;
    widths.push(width);
  }
  return widths;
}

export const mergeSelectedCells: TableEdit = (tr) => {
  if (!(tr.selection instanceof CellSelection)) return false;
  const rect = rectOf(tr);
  if (!rect) return false;
  const selected = new Set(rect.map.cellsInRect(rect));
  if (selected.size < 2) return false;
  for (const offset of selected) {
    const cell = rect.map.findCell(offset);
    if (cell.left < rect.left || cell.top < rect.top || cell.right > rect.right || cell.bottom > rect.bottom) return UNMERGE_FIRST;
  }
  const grid = gridRows(rect.table, rect.map);
  const dropped = new Set<number>();
  for (let row = rect.top + 1; row < rect.bottom; row++) {
    if (grid[row].every((cell) => selected.has(cell.offset))) dropped.add(row);
  }
  const schema = rect.table.type.schema;
  const inline: PMNode[] = [];
  const firstOffset = rect.map.map[rect.top * rect.map.width + rect.left];
  for (const cells of grid) {
    for (const cell of cells) {
      if (!selected.has(cell.offset) || isEmptyCell(cell.node)) continue;
      if (inline.length > 0) inline.push(schema.nodes.hardBreak.create());
      cell.node.content.forEach((node) => inline.push(node));
    }
  }
  const first = rect.table.nodeAt(firstOffset)!;
  const merged = first.type.create(
    {
      ...first.attrs,
      colspan: rect.right - rect.left,
      rowspan: rect.bottom - rect.top - dropped.size,
      colwidth: storedWidths(rect, rect.left, rect.right),
    },
    Fragment.from(inline),
  );
  const rows: PMNode[][] = [];
  const nodes: PMNode[] = [];
  const rowNodes = rowNodesOf(rect.table);
  grid.forEach((cells, r) => {
    if (dropped.has(r)) return;
    const out: PMNode[] = [];
    for (const cell of cells) {
      if (cell.offset === firstOffset) out.push(merged);
      else if (selected.has(cell.offset)) continue;
      else {
        const span = cell.node.attrs.rowspan as number;
        let lost = 0;
        for (const row of dropped) if (row > r && row < r + span) lost++;
        out.push(lost > 0 ? cell.node.type.create({ ...cell.node.attrs, rowspan: span - lost }, cell.node.content) : cell.node);
      }
    }
    rows.push(out);
    nodes.push(rowNodes[r]);
  });
  if (rowWithoutCell(rows)) return KEEP_A_CELL;
  const pos = rect.pos;
  const table = replaceTable(tr, rect, rows, nodes);
  const map = TableMap.get(table);
  tr.setSelection(new CellSelection(tr.doc.resolve(pos + 1 + map.map[rect.top * map.width + rect.left])));
  return true;
};

export const splitMergedCell: TableEdit = (tr) => {
  const selection = tr.selection;
  if (selection instanceof CellSelection && selection.$anchorCell.pos !== selection.$headCell.pos) return false;
  const rect = rectOf(tr);
  if (!rect || (rect.right - rect.left === 1 && rect.bottom - rect.top === 1)) return false;
  // The module's own split works on a state: run it on the repaired document and take over its steps.
  const state = EditorState.create({ doc: tr.doc, selection: tr.selection });
  let done = false;
  splitCell(state, (split) => {
    split.steps.forEach((step) => tr.step(step));
    tr.setSelection(split.selection.getBookmark().resolve(tr.doc));
    done = true;
  });
  return done;
};

// ---- colours and headers

export type ColorTarget = 'row' | 'column' | 'cell';
export type ColorKind = 'text' | 'background';

/** Sets the text or background colour of the selected rows, columns or cells; "default" stores null. */
export const setTableColor = (target: ColorTarget, kind: ColorKind, color: string): TableEdit => (tr) => {
  const rect = rectOf(tr);
  if (!rect) return false;
  const value = color === 'default' ? null : color;
  const attr = kind === 'text' ? 'textColor' : 'backgroundColor';
  if (target === 'column') {
    const colors = paddedColors(readColors(rect.table), rect.map.width);
    for (let column = rect.left; column < rect.right; column++) colors[column] = { ...colors[column], [kind]: value } as ColumnColor;
    tr.setNodeAttribute(rect.pos, 'columnColors', writeColors(colors));
    return true;
  }
  if (target === 'row') {
    let rowPos = rect.pos + 1;
    rect.table.forEach((row, _offset, index) => {
      if (index >= rect.top && index < rect.bottom) tr.setNodeAttribute(rowPos, attr, value);
      rowPos += row.nodeSize;
    });
    return true;
  }
  for (const offset of rect.map.cellsInRect(rect)) tr.setNodeAttribute(rect.pos + 1 + offset, attr, value);
  return true;
};

export const toggleHeader = (which: 'headerRow' | 'headerColumn', tablePos?: number): TableEdit => (tr) => {
  const at = tablePos === undefined ? rectOf(tr) : tableNow(tr, tr.mapping.map(tablePos));
  if (!at) return false;
  tr.setNodeAttribute(at.pos, which, !at.table.attrs[which]);
  return true;
};

// ---- move

/** Moves rows (columns) `from`..`to` (exclusive) of the table at `tablePos` to the boundary before `target`. */
export const moveLines = (tablePos: number, axis: Axis, from: number, to: number, target: number): TableEdit => (tr) => {
  const at = tableNow(tr, tr.mapping.map(tablePos));
  if (!at || from < 0 || to > countOf(at, axis) || from >= to) return false;
  if (target >= from && target <= to) return false;
  if (target < 0 || target > countOf(at, axis)) return false;
  if ([from, to, target].some((index) => straddles(at.map, axis, index))) return UNMERGE_FIRST;
  const count = to - from;
  const landing = target > to ? target - count : target;
  const grid = gridRows(at.table, at.map);
  const rowNodes = rowNodesOf(at.table);
  let rows = grid.map((cells) => cells.map((cell) => cell.node));
  let nodes = rowNodes;
  let attrs = at.table.attrs;
  if (axis === 'row') {
    const reorder = <T>(list: T[]): T[] => {
      const moved = list.slice(from, to);
      const rest = [...list.slice(0, from), ...list.slice(to)];
      rest.splice(landing, 0, ...moved);
      return rest;
    };
    rows = reorder(rows);
    nodes = reorder(rowNodes);
  } else {
    rows = grid.map((cells) => {
      const moved = cells.filter((cell) => cell.column >= from && cell.column < to);
      const rest = cells.filter((cell) => cell.column < from || cell.column >= to);
      let index = rest.findIndex((cell) => cell.column >= target);
      if (index < 0) index = rest.length;
      return [...rest.slice(0, index), ...moved, ...rest.slice(index)].map((cell) => cell.node);
    });
    const colors = readColors(at.table);
    if (colors.length > 0) {
      const padded = paddedColors(colors, at.map.width);
      const moved = padded.slice(from, to);
      const rest = [...padded.slice(0, from), ...padded.slice(to)];
      rest.splice(landing, 0, ...moved);
      attrs = { ...attrs, columnColors: writeColors(rest) };
    }
  }
  replaceTable(tr, at, rows, nodes, attrs);
  selectLines(tr, at.pos, axis, landing, landing + count);
  return true;
};

// ---- resize to a count

export interface ResizeResult {
  /** A limit stopped the growth. */
  limited: boolean;
}

function lastRowRemovable(at: TableAt): boolean {
  const { map, table } = at;
  if (map.height <= 1) return false;
  const row = map.height - 1;
  for (let column = 0; column < map.width; column++) {
    const offset = map.map[row * map.width + column];
    const cell = table.nodeAt(offset)!;
    if (map.findCell(offset).top !== row || !isSingleCell(cell) || !isEmptyCell(cell)) return false;
  }
  return true;
}

function lastColumnRemovable(at: TableAt): boolean {
  const { map, table } = at;
  if (map.width <= 1) return false;
  const column = map.width - 1;
  const grid = gridRows(table, map);
  for (let row = 0; row < map.height; row++) {
    const offset = map.map[row * map.width + column];
    const cell = table.nodeAt(offset)!;
    if (map.findCell(offset).left !== column || !isSingleCell(cell) || !isEmptyCell(cell)) return false;
  }
  return !grid.some((cells) => cells.every((cell) => cell.column === column));
}

/** Adds or removes trailing rows (columns) of the table at `tablePos` towards `count`, as far as they can go. */
export function resizeTable(tr: Transaction, tablePos: number, axis: Axis, count: number): ResizeResult {
  const pos = tr.mapping.map(tablePos);
  const wanted = Math.max(1, Math.floor(count));
  let limited = false;
  for (;;) {
    const at = tableNow(tr, pos);
    if (!at) break;
    const current = countOf(at, axis);
    const whole = { ...at, tableStart: pos + 1, left: 0, top: 0, right: at.map.width, bottom: at.map.height };
    if (current < wanted) {
      if (current >= limitOf(axis)) {
        limited = true;
        break;
      }
      if (axis === 'row') addRow(tr, whole, current);
      else addColumn(tr, whole, current);
    } else if (current > wanted) {
      if (axis === 'row' ? !lastRowRemovable(at) : !lastColumnRemovable(at)) break;
      if (axis === 'row') removeRow(tr, whole, current - 1);
      else removeColumn(tr, whole, current - 1);
    } else break;
  }
  if (axis === 'column') {
    const at = tableNow(tr, pos);
    const colors = at ? readColors(at.table) : [];
    if (at && colors.length > at.map.width) tr.setNodeAttribute(pos, 'columnColors', writeColors(colors.slice(0, at.map.width)));
  }
  if (!(tr.selection instanceof TextSelection) && !(tr.selection instanceof CellSelection)) caretInCell(tr, pos, 0, 0);
  return { limited };
}
