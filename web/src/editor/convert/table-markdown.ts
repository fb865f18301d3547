// Tables in Markdown: a GFM table, with what GFM cannot say (header flags, spans, colours, per-cell alignment)
// in an HTML comment right before it: "<!-- qb:table {json} -->".
//
// Metadata: {headerRow, headerColumn, spans?: [row, column, rowspan, colspan][], colors?: {columns?: [{text?,
// background?}], rows?: {row: colours}, cells?: {"row,column": colours}}, aligns?: {"row,column": alignment}}.
// Readers ignore malformed parts rather than the whole comment.

import type { AlignType, PhrasingContent, Table, TableCell, TableRow } from 'mdast';
import type { Node as PMNode } from '@tiptap/pm/model';
import { isColorName, layoutTable, readColumnColors } from '../schema';

export const TABLE_COMMENT = /^<!--\s*qb:table\s+([\s\S]*?)\s*-->\s*$/;
const MAX_SPANS = 100000;
const MAX_COLUMN_COLORS = 1000;

interface Colours {
  text?: string;
  background?: string;
}

export interface TableMeta {
  headerRow: boolean;
  headerColumn: boolean;
  spans?: [number, number, number, number][];
  colors?: { columns?: Colours[]; rows?: Record<string, Colours>; cells?: Record<string, Colours> };
  aligns?: Record<string, string>;
}

function colours(text: unknown, background: unknown): Colours | null {
  const out: Colours = {};
  if (isColorName(text)) out.text = text;
  if (isColorName(background)) out.background = background;
  return out.text || out.background ? out : null;
}

// The metadata is written inside an HTML comment, so only the three known alignments leave the page.
const alignOf = (cell: PMNode): string => {
  const align = cell.attrs.textAlign;
  return align === 'center' || align === 'right' ? align : 'left';
};

const markdownAlign = (align: string): AlignType => (align === 'center' || align === 'right' ? align : null);

export interface TableExport {
  meta: TableMeta | null;
  table: Table;
}

/** The GFM table and its metadata; `cellContent` turns a cell's inline content into Markdown phrasing. */
export function tableToMarkdown(table: PMNode, cellContent: (cell: PMNode) => PhrasingContent[]): TableExport {
  const layout = layoutTable(table);
  const width = layout.width;
  const alignCounts: Map<string, number>[] = Array.from({ length: width }, () => new Map());
  for (const row of layout.rows) {
    for (const placed of row) {
      const counts = alignCounts[placed.column];
      const align = alignOf(placed.cell);
      counts.set(align, (counts.get(align) ?? 0) + 1);
    }
  }
  // Map keeps insertion order, so the first alignment seen wins a tie.
  const columnAlign = alignCounts.map((counts) => {
    let best = 'left';
    let bestCount = 0;
    for (const [align, count] of counts) if (count > bestCount) [best, bestCount] = [align, count];
    return best;
  });

  const spans: [number, number, number, number][] = [];
  const aligns: Record<string, string> = {};
  const cellColours: Record<string, Colours> = {};
  const rowColours: Record<string, Colours> = {};
  const rows: TableRow[] = layout.rows.map((placedCells, r) => {
    const rowNode = table.child(r);
    const rowColour = colours(rowNode.attrs.textColor, rowNode.attrs.backgroundColor);
    if (rowColour) rowColours[r] = rowColour;
    const byColumn = new Map(placedCells.map((placed) => [placed.column, placed]));
    const cells: TableCell[] = [];
    for (let c = 0; c < width; c++) {
      const placed = byColumn.get(c);
      if (!placed) {
        cells.push({ type: 'tableCell', children: [] });
        continue;
      }
      const key = `${r},${c}`;
      if (placed.rowspan > 1 || placed.colspan > 1) spans.push([r, c, placed.rowspan, placed.colspan]);
      const align = alignOf(placed.cell);
      if (align !== columnAlign[c]) aligns[key] = align;
      const cellColour = colours(placed.cell.attrs.textColor, placed.cell.attrs.backgroundColor);
      if (cellColour) cellColours[key] = cellColour;
      cells.push({ type: 'tableCell', children: cellContent(placed.cell) });
    }
    return { type: 'tableRow', children: cells };
  });

  const columnColours = readColumnColors(table.attrs.columnColors, isColorName);
  const colors: NonNullable<TableMeta['colors']> = {};
  if (columnColours.some((entry) => entry.text || entry.background)) {
    colors.columns = columnColours.map((entry) => colours(entry.text, entry.background) ?? {});
  }
  if (Object.keys(rowColours).length > 0) colors.rows = rowColours;
  if (Object.keys(cellColours).length > 0) colors.cells = cellColours;

  const meta: TableMeta = { headerRow: table.attrs.headerRow === true, headerColumn: table.attrs.headerColumn === true };
  if (spans.length > 0) meta.spans = spans;
  if (Object.keys(colors).length > 0) meta.colors = colors;
  if (Object.keys(aligns).length > 0) meta.aligns = aligns;
  const plain = meta.headerRow && !meta.headerColumn && !meta.spans && !meta.colors && !meta.aligns;
  return {
    meta: plain ? null : meta,
    table: { type: 'table', align: columnAlign.map(markdownAlign), children: rows },
  };
}

const isInt = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value);
const CELL_KEY = /^(\d+),(\d+)$/;

function readColours(value: unknown): Colours {
  const record = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  return colours(record.text, record.background) ?? {};
}

function readKeyed<T>(value: unknown, read: (entry: unknown) => T | null): Map<string, T> {
  const out = new Map<string, T>();
  if (!value || typeof value !== 'object' || Array.isArray(value)) return out;
  for (const [key, entry] of Object.entries(value)) {
    const match = CELL_KEY.exec(key);
    const parsed = read(entry);
    if (match && parsed !== null) out.set(`${Number(match[1])},${Number(match[2])}`, parsed);
  }
  return out;
}

export interface ReadTableMeta {
  headerRow: boolean;
  headerColumn: boolean;
  spans: [number, number, number, number][];
  columnColors: Colours[];
  rowColors: Map<number, Colours>;
  cellColors: Map<string, Colours>;
  aligns: Map<string, string>;
}

/** The metadata of a table comment; malformed parts are left out and a comment that is not JSON gives defaults. */
export function readTableMeta(json: string | null): ReadTableMeta {
  let raw: Record<string, unknown> = {};
  if (json !== null) {
    try {
      const parsed = JSON.parse(json);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) raw = parsed;
    } catch {
      raw = {};
    }
  }
  const spans = (Array.isArray(raw.spans) ? raw.spans.slice(0, MAX_SPANS) : []).filter(
    (span): span is [number, number, number, number] =>
      Array.isArray(span) &&
      span.length === 4 &&
      span.every(isInt) &&
      span[0] >= 0 &&
      span[1] >= 0 &&
      span[2] >= 1 &&
      span[3] >= 1,
  );
  const colors = (raw.colors && typeof raw.colors === 'object' ? raw.colors : {}) as Record<string, unknown>;
  const rowColors = new Map<number, Colours>();
  if (colors.rows && typeof colors.rows === 'object' && !Array.isArray(colors.rows)) {
    for (const [key, value] of Object.entries(colors.rows)) {
      if (/^\d+$/.test(key)) rowColors.set(Number(key), readColours(value));
    }
  }
  return {
    headerRow: raw.headerRow !== false,
    headerColumn: raw.headerColumn === true,
    spans,
    columnColors: Array.isArray(colors.columns) ? colors.columns.slice(0, MAX_COLUMN_COLORS).map(readColours) : [],
    rowColors,
    cellColors: readKeyed(colors.cells, (entry) => readColours(entry)),
    aligns: readKeyed(raw.aligns, (entry) => (entry === 'left' || entry === 'center' || entry === 'right' ? entry : null)),
  };
}

export interface GridSlot {
  row: number;
  column: number;
  rowspan: number;
  colspan: number;
}

/**
 * The anchor slots of a rows × columns grid under the given spans: spans clamped to the grid, a span that
 * overlaps an earlier one ignored, covered slots left out.
 */
export function slotsWithSpans(rowCount: number, columnCount: number, spans: ReadTableMeta['spans']): GridSlot[][] {
  const rows = rowCount;
  const columns = columnCount;
  const owner: (GridSlot | 'covered' | undefined)[][] = Array.from({ length: rows }, () => new Array(columns));
  for (const [row, column, rowspan, colspan] of spans) {
    if (row >= rows || column >= columns) continue;
    const slot: GridSlot = {
      row,
      column,
      rowspan: Math.min(rowspan, rows - row),
      colspan: Math.min(colspan, columns - column),
    };
    let free = true;
    for (let r = row; r < row + slot.rowspan && free; r++) {
      for (let c = column; c < column + slot.colspan; c++) if (owner[r][c] !== undefined) free = false;
    }
    if (!free) continue;
    for (let r = row; r < row + slot.rowspan; r++) {
      for (let c = column; c < column + slot.colspan; c++) owner[r][c] = 'covered';
    }
    owner[row][column] = slot;
  }
  return owner.map((slots, r) => {
    const out: GridSlot[] = [];
    for (let c = 0; c < columns; c++) {
      const slot = slots[c];
      if (slot === undefined) out.push({ row: r, column: c, rowspan: 1, colspan: 1 });
      else if (slot !== 'covered') out.push(slot);
    }
    return out;
  });
}
