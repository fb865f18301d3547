// The value rules of each property type: what a cell reads as, what may be written, how it shows as text, and how
// typed or pasted text becomes a value. Every reader and writer goes through these four.
import { dayInZone, dayMs, isDatePart, isRealDay, utcTimeMs, type DateValue } from './dates';
import { DatabaseError } from './errors';
import { MAX_TEXT, READ_ONLY_TYPES, validNumber, type PropertyRecord, type RowRecord } from './layout';
import { readNumber } from './number-text';
import { taskTimes } from './tasks';
import { textKey } from './text-key';

export type CellValue = string | number | boolean | string[] | DateValue;

function nonEmptyText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function hasOption(property: PropertyRecord, id: unknown): boolean {
  return typeof id === 'string' && property.options.some((option) => option.id === id);
}

function dateValue(value: unknown): DateValue | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (!isDatePart(stored.start)) return null;
  if (stored.end === undefined || stored.end === null) return { start: stored.start };
  if (!isDatePart(stored.end)) return null;
  return { start: stored.start, end: stored.end };
}

function timeCell(ms: number | undefined): DateValue | null {
  return ms !== undefined && ms > 0 ? { start: new Date(ms).toISOString() } : null;
}

function uniqueIds(list: readonly unknown[]): string[] {
  const seen = new Set<string>();
  for (const item of list) if (typeof item === 'string' && item !== '') seen.add(item);
  return [...seen];
}

/** What a stored cell reads as, or null. `task` is the database's task property, for the task times. */
export function normalizeCell(
  property: PropertyRecord,
  value: unknown,
  row?: RowRecord,
  task?: PropertyRecord,
): CellValue | null {
  switch (property.type) {
    case 'created_time':
      return timeCell(row?.createdAt);
    case 'edited_time':
      return timeCell(row?.editedAt);
    case 'started_time':
      return row ? timeCell(taskTimes(task, row).startedAt) : null;
    case 'completed_time':
      return row ? timeCell(taskTimes(task, row).doneAt) : null;
    case 'unique_id':
      return validNumber(row?.number) ?? null;
    case 'created_by':
      return row?.createdBy ? [row.createdBy] : null;
    case 'edited_by':
      return row?.editedBy ? [row.editedBy] : null;
    case 'title':
    case 'text':
    case 'url':
      return nonEmptyText(value);
    case 'number':
      return typeof value === 'number' && Number.isFinite(value) ? value : null;
    case 'select':
    case 'status':
      return hasOption(property, value) ? (value as string) : null;
    case 'multi_select': {
      if (!Array.isArray(value)) return null;
      const ids = uniqueIds(value).filter((id) => hasOption(property, id));
      return ids.length > 0 ? ids : null;
    }
    case 'date':
      return dateValue(value);
    case 'checkbox':
      return value === true;
    case 'person': {
      if (!Array.isArray(value)) return null;
      const ids = uniqueIds(value);
      return ids.length > 0 ? ids : null;
    }
  }
}

export interface ValidateOptions {
  /** The writer's time zone: a range may not end on a day before its start there. UTC when none. */
  timeZone?: string;
}

/** The value to store, or null to clear; throws `DatabaseError` (or a range error for long text) on a bad value. */
export function validateCell(
  property: PropertyRecord,
  value: unknown,
  options: ValidateOptions = {},
): CellValue | null {
  const type = property.type;
  if (READ_ONLY_TYPES.has(type)) throw new DatabaseError(`${type} cells are read-only`);
  if (value === null || value === undefined) return null;
  const invalid = () => new DatabaseError(`Invalid ${type} value`);
  switch (type) {
    case 'title':
    case 'text':
    case 'url': {
      if (typeof value !== 'string') throw invalid();
      const stored = type === 'url' ? value.trim() : value;
      if (stored.length > MAX_TEXT) throw new RangeError(`Text is over ${MAX_TEXT} characters`);
      return stored === '' ? null : stored;
    }
    case 'number':
      if (typeof value !== 'number' || !Number.isFinite(value)) throw invalid();
      return value;
    case 'select':
    case 'status':
      if (typeof value !== 'string') throw invalid();
      if (value === '') return null;
      if (!hasOption(property, value)) throw new DatabaseError(`Unknown option: ${value}`);
      return value;
    case 'multi_select':
    case 'person': {
      if (!Array.isArray(value) || value.some((item) => typeof item !== 'string')) throw invalid();
      const ids = uniqueIds(value);
      if (type === 'multi_select') {
        const unknown = ids.find((id) => !hasOption(property, id));
        if (unknown !== undefined) throw new DatabaseError(`Unknown option: ${unknown}`);
      }
      return ids.length > 0 ? ids : null;
    }
    case 'date': {
      const date = dateValue(value);
      if (!date) throw invalid();
      if (date.end !== undefined) {
        const zone = options.timeZone ?? 'UTC';
        const startDay = isRealDay(date.start) ? date.start : dayInZone(utcTimeMs(date.start), zone);
        const endDay = isRealDay(date.end) ? date.end : dayInZone(utcTimeMs(date.end), zone);
        if (endDay < startDay) throw new DatabaseError('A date range cannot end before it starts');
      }
      return date;
    }
    case 'checkbox':
      if (typeof value !== 'boolean') throw invalid();
      return value ? true : null;
  }
  throw invalid();
}

export interface FormatOptions {
  locale?: string;
  timeZone?: string;
  userName?: (id: string) => string | undefined;
}

const numberFormats = new Map<string, Intl.NumberFormat>();

function cachedFormat(key: string, make: () => Intl.NumberFormat): Intl.NumberFormat {
  let format = numberFormats.get(key);
  if (!format) {
    format = make();
    numberFormats.set(key, format);
  }
  return format;
}

function formatNumber(property: PropertyRecord, value: number, locale: string): string {
  const format = property.number?.format ?? 'plain';
  const grouped = (grouping: boolean) =>
    cachedFormat(
      `${locale}|${grouping}`,
      () => new Intl.NumberFormat(locale, { maximumFractionDigits: 20, useGrouping: grouping }),
    );
  if (format === 'plain') return grouped(false).format(value);
  if (format === 'percent') return grouped(true).format(value) + '%';
  if (format === 'currency') {
    const currency = property.number?.currency ?? 'USD';
    try {
      return cachedFormat(
        `${locale}|currency|${currency}`,
        () => new Intl.NumberFormat(locale, { style: 'currency', currency, maximumFractionDigits: 2 }),
      ).format(value);
    } catch {
      return grouped(true).format(value);
    }
  }
  return grouped(true).format(value);
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

function formatDatePart(part: string, locale: string, timeZone: string): string {
  const day = isRealDay(part);
  const key = `${locale}|${day ? 'UTC' : timeZone}|${day}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = day
      ? new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeZone: 'UTC' })
      : new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone });
    dateFormats.set(key, format);
  }
  return format.format(new Date(day ? dayMs(part) : utcTimeMs(part)));
}

/** The text a cell shows. */
export function formatCell(property: PropertyRecord, value: unknown, options: FormatOptions = {}): string {
  const locale = options.locale ?? 'en-US';
  const timeZone = options.timeZone ?? 'UTC';
  if (property.type === 'checkbox') return value === true ? 'Yes' : value === null || value === undefined ? '' : 'No';
  if (value === null || value === undefined) return '';
  switch (property.type) {
    case 'unique_id':
      return typeof value === 'number' ? (property.prefix ? `${property.prefix}-${value}` : String(value)) : '';
    case 'number':
      return typeof value === 'number' ? formatNumber(property, value, locale) : '';
    case 'select':
    case 'status':
      return property.options.find((option) => option.id === value)?.name ?? '';
    case 'multi_select':
      if (!Array.isArray(value)) return '';
      return value
        .map((id) => property.options.find((option) => option.id === id)?.name)
        .filter((name): name is string => name !== undefined)
        .join(', ');
    case 'date':
    case 'created_time':
    case 'edited_time':
    case 'started_time':
    case 'completed_time': {
      const date = dateValue(value);
      if (!date) return '';
      const start = formatDatePart(date.start, locale, timeZone);
      return date.end ? `${start} → ${formatDatePart(date.end, locale, timeZone)}` : start;
    }
    case 'person':
    case 'created_by':
    case 'edited_by':
      if (!Array.isArray(value)) return '';
      return value.map((id: string) => options.userName?.(id) ?? id).join(', ');
    default:
      return typeof value === 'string' ? value : '';
  }
}

export type ParseResult =
  | { ok: true; value: CellValue | null; truncated?: true }
  | { ok: false; reason: string; unknown?: string[] };

export interface ParseOptions {
  locale?: string;
  /** The user id with this name, if any. */
  userByName?: (name: string) => string | undefined;
}

const TRUE_WORDS = new Set(['true', 'yes', 'y', '1', 'checked', 'x', '✓']);
const FALSE_WORDS = new Set(['false', 'no', 'n', '0', 'unchecked', '']);

/** The option a typed name means (case and accents ignored). */
export function optionByName(property: PropertyRecord, name: string): string | undefined {
  const key = textKey(name.trim());
  return property.options.find((option) => textKey(option.name.trim()) === key)?.id;
}

function splitList(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

/** Truthy checkbox words; undefined when the text is neither. */
export function readCheckboxText(text: string): boolean | undefined {
  const word = text.trim().toLowerCase();
  if (TRUE_WORDS.has(word)) return true;
  if (FALSE_WORDS.has(word)) return false;
  return undefined;
}

/** Typed or pasted text to a cell value. */
export function parseCellText(property: PropertyRecord, input: string, options: ParseOptions = {}): ParseResult {
  const locale = options.locale ?? 'en-US';
  const type = property.type;
  if (READ_ONLY_TYPES.has(type)) return { ok: false, reason: 'read-only' };
  switch (type) {
    case 'title':
    case 'url':
    case 'text': {
      let value = type === 'text' ? input : input.replace(/\s*[\r\n]+\s*/g, ' ');
      if (type === 'url') value = value.trim();
      if (value === '') return { ok: true, value: null };
      if (value.length > MAX_TEXT) return { ok: true, value: value.slice(0, MAX_TEXT), truncated: true };
      return { ok: true, value };
    }
    case 'number': {
      if (input.trim() === '') return { ok: true, value: null };
      const value = readNumber(input, locale);
      return value === null ? { ok: false, reason: 'invalid-number' } : { ok: true, value };
    }
    case 'select':
    case 'status': {
      const name = input.trim();
      if (name === '') return { ok: true, value: null };
      const id = optionByName(property, name);
      return id ? { ok: true, value: id } : { ok: false, reason: 'unknown-option', unknown: [name] };
    }
    case 'multi_select': {
      const ids: string[] = [];
      const unknown: string[] = [];
      for (const name of splitList(input)) {
        const id = optionByName(property, name);
        if (id === undefined) unknown.push(name);
        else if (!ids.includes(id)) ids.push(id);
      }
      if (unknown.length > 0) return { ok: false, reason: 'unknown-option', unknown };
      return { ok: true, value: ids.length > 0 ? ids : null };
    }
    case 'date': {
      if (input.trim() === '') return { ok: true, value: null };
      const parts = input.split(/\s*(?:→|->)\s*/).map((part) => part.trim());
      if (parts.length > 2 || !parts.every(isDatePart)) return { ok: false, reason: 'invalid-date' };
      return { ok: true, value: parts.length === 2 ? { start: parts[0], end: parts[1] } : { start: parts[0] } };
    }
    case 'checkbox': {
      const value = readCheckboxText(input);
      return value === undefined ? { ok: false, reason: 'invalid-checkbox' } : { ok: true, value };
    }
    case 'person': {
      const ids: string[] = [];
      const unknown: string[] = [];
      for (const name of splitList(input)) {
        const id = options.userByName?.(name);
        if (id === undefined) unknown.push(name);
        else if (!ids.includes(id)) ids.push(id);
      }
      if (unknown.length > 0) return { ok: false, reason: 'unknown-user', unknown };
      return { ok: true, value: ids.length > 0 ? ids : null };
    }
  }
  return { ok: false, reason: 'read-only' };
}
