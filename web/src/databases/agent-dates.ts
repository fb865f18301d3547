// Dates from the assistant: a day, or a day and a time with Z or an offset; a time without a zone takes the
// caller's zone. Read by our own pattern and Intl offsets, never Date.parse.
import { fromWallClock, isRealDay, isTimeZone } from './dates';
import type { DateValue } from './dates';

const DATE_TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

export const DATE_HELP =
  'Use YYYY-MM-DD, or YYYY-MM-DDTHH:mm with Z or an offset (2026-12-08T14:30Z, 2026-12-08T14:30+07:00), and ".." or "->" between two dates for a range.';

export type DatePartResult = { ok: true; value: string } | { ok: false; reason: string; zone?: string };

export function readAgentDatePart(text: string, timeZone?: string): DatePartResult {
  const trimmed = text.trim();
  if (isRealDay(trimmed)) return { ok: true, value: trimmed };
  const match = DATE_TIME.exec(trimmed);
  if (!match || !isRealDay(match[1])) return { ok: false, reason: DATE_HELP };
  const [year, month, day] = match[1].split('-').map(Number);
  const hours = Number(match[2]);
  const minutes = Number(match[3]);
  const seconds = Number(match[4] ?? 0);
  if (hours > 23 || minutes > 59 || seconds > 59) return { ok: false, reason: DATE_HELP };
  const wall = Date.UTC(year, month - 1, day, hours, minutes, seconds, Number((match[5] ?? '0').padEnd(3, '0')));
  const zone = match[6];
  let ms: number;
  if (zone === undefined) {
    if (timeZone === undefined)
      return { ok: false, reason: `"${trimmed}" has a time but no time zone. Add Z or an offset such as +07:00.` };
    if (!isTimeZone(timeZone)) return { ok: false, reason: `Unknown time zone "${timeZone}"`, zone: timeZone };
    ms = fromWallClock(wall, timeZone);
  } else if (zone.toUpperCase() === 'Z') ms = wall;
  else {
    const digits = zone.slice(1).replace(':', '');
    const offsetHours = Number(digits.slice(0, 2));
    const offsetMinutes = Number(digits.slice(2) || 0);
    if (offsetHours > 23 || offsetMinutes > 59) return { ok: false, reason: DATE_HELP };
    const sign = zone[0] === '-' ? -1 : 1;
    ms = wall - sign * (offsetHours * 60 + offsetMinutes) * 60000;
  }
  return { ok: true, value: new Date(ms).toISOString() };
}

export type AgentDateResult = { ok: true; value: DateValue } | { ok: false; reason: string; zone?: string };

export function readAgentDate(text: string, timeZone?: string): AgentDateResult {
  const parts = text.split(/\s*(?:\.\.|->|→)\s*/);
  if (parts.length > 2) return { ok: false, reason: DATE_HELP };
  const read = parts.map((part) => readAgentDatePart(part, timeZone));
  for (const part of read) if (!part.ok) return part;
  const values = read.map((part) => (part as { value: string }).value);
  return { ok: true, value: values.length === 2 ? { start: values[0], end: values[1] } : { start: values[0] } };
}
