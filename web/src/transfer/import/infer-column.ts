// CSV tables as databases: the first column is the title, every other column takes the first type all its values
// fit, so a column of "$1,200" reads as money and one of "done" and "backlog" as a status.
import { cycleColor } from '../../databases/option-ops';
import { isRealDay } from '../../databases/dates';
import type { NumberFormat, StatusGroup } from '../../databases/layout';
import type { ColorName } from '../../editor/schema/colors';
import {
  MAX_CELL_TEXT,
  MAX_IMPORT_COLUMNS,
  MAX_IMPORT_ROWS,
  type ImportWarning,
  type PlanCell,
  type PlanOption,
  type PlanProperty,
  type PlanRow,
} from './plan';

const CHECKED = new Set(['true', 'yes', 'checked', '✓', '☑']);
const UNCHECKED = new Set(['false', 'no', 'unchecked', '☐']);

const CURRENCIES: Readonly<Record<string, string>> = { $: 'USD', '€': 'EUR', '£': 'GBP', '¥': 'JPY' };
const NUMBER = /^([+\-\u2212])?([$€£¥])?([+\-\u2212])?(\d{1,3}(?:,\d{3})+|\d+)(\.\d+)?(%)?$/;

interface ReadNumber {
  value: number;
  percent: boolean;
  symbol?: string;
  grouped: boolean;
}

export function readNumberText(text: string): ReadNumber | null {
  let inner = text;
  let negative = false;
  const parens = /^\((.*)\)$/.exec(text);
  if (parens) {
    inner = parens[1];
    negative = true;
  }
  const match = NUMBER.exec(inner);
  if (!match) return null;
  const [, before, symbol, after, digits, fraction, percent] = match;
  if ((before && after) || (symbol && percent) || (after && !symbol)) return null;
  const sign = before ?? after;
  if (parens && sign) return null;
  let value = Number(digits.replace(/,/g, '') + (fraction ?? ''));
  if (sign === '-' || sign === '\u2212' || negative) value = -value;
  const read: ReadNumber = { value, percent: !!percent, grouped: digits.includes(',') };
  if (symbol) read.symbol = symbol;
  return read;
}

const MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'];
const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;
const NAMED_DAY = /^([A-Za-z]+)\.? (\d{1,2}), (\d{1,4})(?: \d{1,2}:\d{2}(?::\d{2})?(?: ?[AaPp][Mm])?)?(?: \([^()]*\))?$/;

function pad(n: number, width: number): string {
  return String(n).padStart(width, '0');
}

/** The day of a date text (YYYY-MM-DD), or null. */
export function readDay(text: string): string | null {
  const iso = ISO_DAY.exec(text);
  if (iso) {
    const day = `${iso[1]}-${iso[2]}-${iso[3]}`;
    return Number(iso[1]) >= 1 && isRealDay(day) ? day : null;
  }
  const named = NAMED_DAY.exec(text);
  if (!named) return null;
  const word = named[1].toLowerCase();
  const month = MONTHS.findIndex((name) => name === word || (word.length >= 3 && name.startsWith(word) && (word.length === 3 || word === 'sept')));
  const year = Number(named[3]);
  if (month < 0 || year < 1) return null;
  const day = `${pad(year, 4)}-${pad(month + 1, 2)}-${pad(Number(named[2]), 2)}`;
  return isRealDay(day) ? day : null;
}

export function readDateText(text: string): { start: string; end?: string } | null {
  const parts = text.split(/\s*(?:->|→)\s*/);
  if (parts.length > 2) return null;
  const start = readDay(parts[0]);
  if (!start) return null;
  if (parts.length === 1) return { start };
  const end = readDay(parts[1]);
  return end && end >= start ? { start, end } : null;
}

function isWebUrl(text: string): boolean {
  if (!/^https?:\/\/\S+$/i.test(text)) return false;
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

const STATUS_WORDS: ReadonlyArray<[StatusGroup, ColorName, string[]]> = [
  ['todo', 'gray', ['not started', 'to do', 'todo', 'backlog', 'open', 'new', 'planned', 'queued', 'pending', 'draft', 'unstarted', 'triage']],
  ['in_progress', 'blue', ['in progress', 'doing', 'working', 'active', 'in review', 'review', 'blocked', 'started', 'ongoing', 'wip', 'testing', 'qa']],
  ['done', 'green', ['done', 'complete', 'completed', 'finished', 'closed', 'shipped', 'resolved', 'archived', 'cancelled', 'canceled', "won't do"]],
];

function statusGroup(value: string): { group: StatusGroup; color: ColorName } | null {
  const words = value.toLowerCase().replace(/[_-]/g, ' ').replace(/\s+/g, ' ').trim();
  for (const [group, color, list] of STATUS_WORDS) if (list.includes(words)) return { group, color };
  return null;
}

/** Distinct values without regard to case, the first spelling kept. */
function distinct(values: readonly string[]): string[] {
  const seen = new Map<string, string>();
  for (const value of values) if (!seen.has(value.toLowerCase())) seen.set(value.toLowerCase(), value);
  return [...seen.values()];
}

function optionFor(options: readonly PlanOption[], value: string): string {
  return options.find((option) => option.name.toLowerCase() === value.toLowerCase())?.name ?? value;
}

const cut = (text: string) => text.slice(0, MAX_CELL_TEXT);

export interface InferredColumn {
  property: PlanProperty;
  /** One per input value; null for a blank one. */
  values: (PlanCell | null)[];
}

export function inferColumn(name: string, input: readonly string[]): InferredColumn {
  const trimmed = input.map((value) => value.trim());
  const present = trimmed.filter((value) => value !== '');
  const map = (read: (value: string) => PlanCell) => trimmed.map((value) => (value === '' ? null : read(value)));
  const text = (): InferredColumn => ({ property: { name, type: 'text' }, values: map(cut) });
  if (present.length === 0) return text();

  const lower = present.map((value) => value.toLowerCase());
  if (lower.every((value) => CHECKED.has(value) || UNCHECKED.has(value))) {
    return { property: { name, type: 'checkbox' }, values: map((value) => CHECKED.has(value.toLowerCase())) };
  }

  const numbers = present.map(readNumberText);
  if (numbers.every((number) => number !== null)) {
    const read = numbers as ReadNumber[];
    let format: NumberFormat = 'plain';
    let currency: string | undefined;
    const symbol = read[0].symbol;
    if (read.every((number) => number.percent)) format = 'percent';
    else if (symbol && read.every((number) => number.symbol === symbol)) {
      format = 'currency';
      currency = CURRENCIES[symbol];
    } else if (read.every((number) => !number.percent && !number.symbol) && read.some((number) => number.grouped)) format = 'commas';
    const numberConfig = currency ? { format, currency } : { format };
    return { property: { name, type: 'number', numberConfig }, values: map((value) => readNumberText(value)!.value) };
  }

  if (present.every((value) => readDateText(value) !== null)) {
    return { property: { name, type: 'date' }, values: map((value) => readDateText(value)!) };
  }

  if (present.every(isWebUrl)) return { property: { name, type: 'url' }, values: map(cut) };

  const multiline = present.some((value) => /[\r\n]/.test(value));
  if (!multiline && present.some((value) => value.includes(','))) {
    const split = (value: string) => value.split(',').map((part) => part.trim()).filter((part) => part !== '');
    const names = distinct(present.flatMap(split));
    const lengths = names.map((option) => option.length);
    const average = lengths.reduce((sum, n) => sum + n, 0) / Math.max(1, lengths.length);
    if (names.length > 0 && names.length <= 20 && average <= 32 && Math.max(...lengths) <= 64) {
      const options = names.map((option, i) => ({ name: option, color: cycleColor(i) }));
      return {
        property: { name, type: 'multi_select', options },
        values: map((value) => distinct(split(value)).map((part) => optionFor(options, part))),
      };
    }
  }

  if (!multiline) {
    const names = distinct(present);
    const fits = names.length >= 1 && names.length <= 15 && names.every((value) => value.length <= 40);
    if (fits && name.trim().toLowerCase() === 'status' && names.every((value) => statusGroup(value) !== null)) {
      const options = names.map((option) => ({ name: option, ...statusGroup(option)! }));
      return { property: { name, type: 'status', options }, values: map((value) => optionFor(options, value)) };
    }
    if (fits && present.length >= 4) {
      const options = names.map((option, i) => ({ name: option, color: cycleColor(i) }));
      return { property: { name, type: 'select', options }, values: map((value) => optionFor(options, value)) };
    }
  }
  return text();
}

export interface CsvTable {
  headers: string[];
  rows: string[][];
}

export interface TableDatabase {
  properties: PlanProperty[];
  rows: PlanRow[];
  warnings: ImportWarning[];
  /** The kept columns' headers and each kept row's raw cells (all columns), for matching row pages. */
  headers: string[];
  rawRows: string[][];
}

export function tableToDatabase(
  table: CsvTable,
  options: { sourcePath?: string; keyPrefix: string; excludeColumnIndices?: number[] },
): TableDatabase {
  const warnings: ImportWarning[] = [];
  const warn = (message: string) =>
    warnings.push(options.sourcePath === undefined ? { code: 'truncated-database', message } : { path: options.sourcePath, code: 'truncated-database', message });
  if (table.headers.length === 0) return { properties: [{ name: 'Name', type: 'title' }], rows: [], warnings, headers: [], rawRows: [] };
  const excluded = new Set(options.excludeColumnIndices ?? []);
  let columns = table.headers.map((_, i) => i).filter((i) => !excluded.has(i));
  if (columns.length > MAX_IMPORT_COLUMNS) {
    warn(`CSV has more than ${MAX_IMPORT_COLUMNS} columns; omitted ${columns.length - MAX_IMPORT_COLUMNS} trailing column(s).`);
    columns = columns.slice(0, MAX_IMPORT_COLUMNS);
  }
  let rawRows = table.rows.filter((row) => row.some((cell) => cell.trim() !== ''));
  if (rawRows.length > MAX_IMPORT_ROWS) {
    warn(`CSV has more than ${MAX_IMPORT_ROWS} rows; omitted ${rawRows.length - MAX_IMPORT_ROWS} trailing row(s).`);
    rawRows = rawRows.slice(0, MAX_IMPORT_ROWS);
  }
  const cell = (row: string[], index: number) => row[index] ?? '';
  const [titleColumn, ...others] = columns;
  const properties: PlanProperty[] = [{ name: table.headers[titleColumn].trim() || 'Name', type: 'title' }];
  const inferred = others.map((index, i) => {
    const column = inferColumn(table.headers[index].trim() || `Column ${i + 2}`, rawRows.map((row) => cell(row, index)));
    properties.push(column.property);
    return column;
  });
  const rows: PlanRow[] = rawRows.map((row, r) => {
    const cells: Record<number, PlanCell> = {};
    inferred.forEach((column, i) => {
      const value = column.values[r];
      if (value !== null) cells[i + 1] = value;
    });
    const title = cut(cell(row, titleColumn).trim()) || 'Untitled';
    const planned: PlanRow = { key: `${options.keyPrefix}:${r}`, title, cells };
    return planned;
  });
  return { properties, rows, warnings, headers: columns.map((index) => table.headers[index]), rawRows };
}
