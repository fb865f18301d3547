// AFFiNE's inline databases and tables. A database becomes a database node under its page (its first column the
// title, kanban views read as a table); a table becomes a Markdown table cut to the page's table limits.
import * as Y from 'yjs';
import type { PropertyType } from '../../databases/layout';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS } from '../../editor/schema/schema';
import { canvasColour } from './affine-canvas';
import { entries, field, list, text, type Counts } from './affine-values';
import { MAX_CELL_TEXT, MAX_IMPORT_COLUMNS, MAX_IMPORT_ROWS, type PlanCell, type PlanDatabase, type PlanOption, type PlanProperty } from './plan';

const COLUMN_TYPES: Record<string, PropertyType> = {
  number: 'number',
  progress: 'number',
  select: 'select',
  'multi-select': 'multi_select',
  checkbox: 'checkbox',
  date: 'date',
  link: 'url',
};

/**
 * A block's properties as a tree: AFFiNE keeps a table's rows, columns and cells either as one value under
 * "prop:{name}" or spread over "prop:{name}.{key}.{field}" entries.
 */
function propTree(block: Y.Map<unknown>, name: string): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of entries(block.get(`prop:${name}`))) out[key] = value;
  const prefix = `prop:${name}.`;
  for (const [key, value] of block.entries()) {
    if (!key.startsWith(prefix)) continue;
    const [entry, ...rest] = key.slice(prefix.length).split('.');
    if (!rest.length) {
      out[entry] = value;
      continue;
    }
    const target = (out[entry] && typeof out[entry] === 'object' && !(out[entry] instanceof Y.AbstractType) ? out[entry] : (out[entry] = {})) as Record<string, unknown>;
    target[rest.join('.')] = value;
  }
  return out;
}

const byOrder = (a: [string, unknown], b: [string, unknown]) => {
  const [x, y] = [String(field(a[1], 'order') ?? ''), String(field(b[1], 'order') ?? '')];
  return x < y ? -1 : x > y ? 1 : a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
};

const escapeCell = (cell: string) => cell.replace(/\|/g, '\\|').replace(/\n/g, ' ');

/** The table as Markdown lines, the first row its header; cut to the page's limits (counted). */
export function affineTableLines(block: Y.Map<unknown>, count: Counts, inline: (value: unknown) => string): string[] {
  const rows = Object.entries(propTree(block, 'rows')).sort(byOrder);
  const columns = Object.entries(propTree(block, 'columns')).sort(byOrder);
  if (!rows.length || !columns.length) return [];
  if (rows.length > MAX_TABLE_ROWS || columns.length > MAX_TABLE_COLUMNS) count.add('clamped-table', 'tables were cut to the size limits');
  const cells = propTree(block, 'cells');
  const keptColumns = columns.slice(0, MAX_TABLE_COLUMNS);
  const lines = rows.slice(0, MAX_TABLE_ROWS).map(([row]) => '| ' + keptColumns.map(([column]) => escapeCell(inline(field(cells[`${row}:${column}`], 'text')))).join(' | ') + ' |');
  lines.splice(1, 0, '|' + keptColumns.map(() => ' --- |').join(''));
  return lines;
}

function options(column: unknown): PlanOption[] {
  return list(field(field(column, 'data'), 'options'))
    .map((option) => ({ name: (text(field(option, 'value')) ?? '').slice(0, MAX_CELL_TEXT), color: canvasColour(field(option, 'color'), 'stroke') ?? 'default' }))
    .filter((option) => option.name !== '');
}

function dayOf(ms: unknown): string | undefined {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return undefined;
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString().slice(0, 10);
}

export interface DatabaseContext {
  key: string;
  sourcePath: string;
  count: Counts;
  rowText(rowId: string): string;
}

/** The inline database as a plan database (its parent is set by the caller). */
export function affineDatabase(block: Y.Map<unknown>, ctx: DatabaseContext): PlanDatabase {
  const columns = list(block.get('prop:columns')).filter((column) => typeof text(field(column, 'id')) === 'string');
  if (list(block.get('prop:views')).some((view) => field(view, 'mode') === 'kanban')) ctx.count.add('downgraded-content', 'kanban database views became tables');
  const kept = columns.slice(0, MAX_IMPORT_COLUMNS);
  const [titleColumn, ...rest] = kept;
  const properties: PlanProperty[] = [{ name: text(field(titleColumn, 'name'))?.trim() || 'Title', type: 'title' }];
  for (const [i, column] of rest.entries()) {
    const type = COLUMN_TYPES[text(field(column, 'type')) ?? ''] ?? 'text';
    const property: PlanProperty = { name: text(field(column, 'name'))?.trim() || `Column ${i + 2}`, type };
    const known = type === 'select' || type === 'multi_select' ? options(column) : [];
    if (known.length) property.options = known;
    properties.push(property);
  }
  const cells = block.get('prop:cells');
  const rowIds = list(block.get('sys:children')).filter((id): id is string => typeof id === 'string');
  if (columns.length > MAX_IMPORT_COLUMNS || rowIds.length > MAX_IMPORT_ROWS) ctx.count.add('clamped-table', 'tables were cut to the size limits');
  const optionName = (column: number, id: unknown) => {
    const option = list(field(field(kept[column], 'data'), 'options')).find((candidate) => field(candidate, 'id') === id);
    return option ? text(field(option, 'value')) : undefined;
  };
  const rows = rowIds.slice(0, MAX_IMPORT_ROWS).map((rowId, index) => {
    const rowCells = field(cells, rowId);
    const valueOf = (column: unknown) => field(field(rowCells, text(field(column, 'id'))!), 'value');
    const titleValue = text(field(titleColumn, 'type')) === 'title' || !titleColumn ? ctx.rowText(rowId) : (text(valueOf(titleColumn)) ?? '');
    const row: PlanDatabase['rows'][number] = { key: `${ctx.key}:${index}`, title: titleValue.trim().slice(0, MAX_CELL_TEXT) || 'Untitled', cells: {} };
    rest.forEach((column, i) => {
      const at = i + 1;
      const value = valueOf(column);
      let cell: PlanCell | undefined;
      switch (properties[at].type) {
        case 'number':
          cell = typeof value === 'number' && Number.isFinite(value) ? value : undefined;
          break;
        case 'checkbox':
          cell = value === true ? true : undefined;
          break;
        case 'select':
          cell = optionName(at, value);
          break;
        case 'multi_select': {
          const names = list(value).map((id) => optionName(at, id)).filter((name): name is string => !!name);
          cell = names.length ? names : undefined;
          break;
        }
        case 'date': {
          const start = dayOf(value);
          cell = start ? { start } : undefined;
          break;
        }
        default:
          cell = text(value) ?? (typeof value === 'number' ? String(value) : undefined);
          if (typeof cell === 'string') cell = cell.slice(0, MAX_CELL_TEXT);
      }
      if (cell !== undefined && cell !== '') row.cells[at] = cell;
    });
    return row;
  });
  return {
    kind: 'database',
    key: ctx.key,
    title: (text(block.get('prop:title')) ?? '').trim() || 'Database',
    sourcePath: ctx.sourcePath,
    properties,
    rows,
  };
}
