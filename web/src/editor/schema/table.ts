// Tables from outside (Markdown, HTML) are placed on a grid of at most 1000 rows and 100 columns, spans clamped so
// that no two cells cover one slot, and short rows filled, so that every table the editor sees is rectangular.

import type { Node as PMNode } from '@tiptap/pm/model';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, pageSchema } from './schema';

export interface TableClamp {
  cutRows: number;
  cutColumns: number;
}

export interface PlacedCell {
  cell: PMNode;
  row: number;
  column: number;
  colspan: number;
  rowspan: number;
}

export interface TableLayout extends TableClamp {
  /** Placed cells per kept row, left to right. */
  rows: PlacedCell[][];
  /** The furthest column any placed cell reaches, at least 1. */
  width: number;
  /** covered[row][column] is true when a placed cell covers that slot. */
  covered: boolean[][];
}

const clamp = (value: number, low: number, high: number): number => Math.min(high, Math.max(low, value));
const wholeOr1 = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? Math.floor(value) : 1);

export function layoutTable(table: PMNode): TableLayout {
  const sourceRows: PMNode[] = [];
  table.forEach((row) => sourceRows.push(row));
  const kept = sourceRows.slice(0, MAX_TABLE_ROWS);
  const rowCount = kept.length;
  const covered = kept.map(() => new Array<boolean>(MAX_TABLE_COLUMNS).fill(false));
  const rows: PlacedCell[][] = [];
  let width = 1;
  let furthestReach = 0;

  kept.forEach((row, r) => {
    const placed: PlacedCell[] = [];
    let column = 0;
    // Where the row would reach without the column limit, for reporting cut columns.
    let reach = 0;
    row.forEach((cell) => {
      const wanted = Math.max(1, wholeOr1(cell.attrs.colspan));
      while (column < MAX_TABLE_COLUMNS && covered[r][column]) column++;
      reach = Math.max(reach, column) + wanted;
      if (column >= MAX_TABLE_COLUMNS) return;
      let colspan = clamp(wanted, 1, MAX_TABLE_COLUMNS - column);
      for (let c = column + 1; c < column + colspan; c++) {
        if (covered[r][c]) {
          colspan = c - column;
          break;
        }
      }
      let rowspan = clamp(wholeOr1(cell.attrs.rowspan), 1, rowCount - r);
      for (let below = r + 1; below < r + rowspan; below++) {
        if (covered[below].slice(column, column + colspan).some(Boolean)) {
          rowspan = below - r;
          break;
        }
      }
      for (let below = r; below < r + rowspan; below++) {
        for (let c = column; c < column + colspan; c++) covered[below][c] = true;
      }
      placed.push({ cell, row: r, column, colspan, rowspan });
      column += colspan;
      width = Math.max(width, column);
    });
    furthestReach = Math.max(furthestReach, reach);
    rows.push(placed);
  });

  return {
    rows,
    width,
    covered,
    cutRows: Math.max(0, sourceRows.length - MAX_TABLE_ROWS),
    cutColumns: Math.max(0, furthestReach - MAX_TABLE_COLUMNS),
  };
}

function emptyCell(): PMNode {
  return pageSchema.nodes.tableCell.create();
}

/** The table placed on the grid; callers show a notice when rows or columns were cut. */
export function normalizeTable(table: PMNode): { table: PMNode } & TableClamp {
  const layout = layoutTable(table);
  const sourceRows: PMNode[] = [];
  table.forEach((row) => sourceRows.push(row));
  const rows = layout.rows.map((placed, r) => {
    const cells = placed.map(({ cell, colspan, rowspan }) => {
      const colwidth = Array.isArray(cell.attrs.colwidth) && cell.attrs.colwidth.length === colspan ? cell.attrs.colwidth : null;
      return cell.type.create({ ...cell.attrs, colspan, rowspan, colwidth }, cell.content, cell.marks);
    });
    let open = 0;
    for (let c = 0; c < layout.width; c++) if (!layout.covered[r][c]) open++;
    for (let i = 0; i < open; i++) cells.push(emptyCell());
    if (cells.length === 0) cells.push(emptyCell());
    return sourceRows[r].type.create(sourceRows[r].attrs, cells);
  });
  if (rows.length === 0) rows.push(pageSchema.nodes.tableRow.create(null, emptyCell()));
  return {
    table: table.type.create(table.attrs, rows, table.marks),
    cutRows: layout.cutRows,
    cutColumns: layout.cutColumns,
  };
}

export interface ColumnColor {
  text: string | null;
  background: string | null;
}

/** A table's `columnColors`: at most 1000 entries, anything that is not a colour name read as null. */
export function readColumnColors(raw: unknown, isColor: (value: unknown) => boolean): ColumnColor[] {
  let parsed: unknown;
  try {
    parsed = typeof raw === 'string' ? JSON.parse(raw) : raw;
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.slice(0, 1000).map((entry) => {
    const record = (entry && typeof entry === 'object' ? entry : {}) as Record<string, unknown>;
    return {
      text: isColor(record.text) ? (record.text as string) : null,
      background: isColor(record.background) ? (record.background as string) : null,
    };
  });
}
