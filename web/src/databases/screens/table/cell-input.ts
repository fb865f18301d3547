// Text typed or pasted into a cell, read into the value `setCell` stores, with the sentences a refusal shows.
import { parseCellText } from '../../cells';
import type { PropertyRecord } from '../../layout';
import { readNumber } from '../../number-text';

export const NOT_A_NUMBER = 'That is not a number';
export const NUMBER_KEPT = 'That is not a number. The old value was kept.';
export const PASTE_CUT = 'The text was cut at 10,000 characters';

export interface Person {
  id: string;
  name: string;
}

/** A number as its editor shows it: the locale's decimal sign, no grouping, up to 20 decimals. */
export function numberEditText(value: unknown, locale: string): string {
  if (typeof value !== 'number') return '';
  return new Intl.NumberFormat(locale, { useGrouping: false, maximumFractionDigits: 20 }).format(value);
}

export type NumberCommit = { ok: true; value: number | null } | { ok: false };

/** An emptied field stores no value; text that names no number in the locale is refused. */
export function readNumberField(text: string, locale: string): NumberCommit {
  if (text.trim() === '') return { ok: true, value: null };
  const value = readNumber(text, locale);
  return value === null ? { ok: false } : { ok: true, value };
}

/** Line breaks typed or pasted into a one-line field become spaces. */
export const oneLine = (text: string): string => text.replace(/\r\n|[\r\n]/g, ' ');

export type PasteResult = { ok: true; value: unknown; notice?: string } | { ok: false; message: string };

/** The person a pasted name means; a name that fits no one, or two people, means none. */
function personByName(people: readonly Person[], name: string): string | undefined {
  const key = name.trim().toLowerCase();
  const found = people.filter((person) => person.name.trim().toLowerCase() === key);
  return found.length === 1 ? found[0].id : undefined;
}

/** Pasted plain text into a cell of the property. */
export function pasteIntoCell(property: PropertyRecord, text: string, locale: string, people: readonly Person[]): PasteResult {
  const parsed = parseCellText(property, text, { locale, userByName: (name) => personByName(people, name) });
  if (parsed.ok) return parsed.truncated ? { ok: true, value: parsed.value, notice: PASTE_CUT } : { ok: true, value: parsed.value };
  if (parsed.reason === 'unknown-option' && parsed.unknown) {
    return { ok: false, message: 'There is no option named ' + parsed.unknown.join(', ') };
  }
  return { ok: false, message: `That can't be pasted into a ${property.name} cell` };
}

/** A calendar day (YYYY-MM-DD) as the picker's date at local midnight, and back. */
export function dateOfDay(day: string): Date {
  const [year, month, date] = day.split('-').map(Number);
  const at = new Date(2000, month - 1, date);
  // Years below 100 would otherwise be read as 19xx.
  at.setFullYear(year);
  return at;
}

export function dayOfDate(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
