// Days and UTC times as stored in date cells, and the day a value falls on in a time zone. Only our own patterns
// and Intl are used: `Date.parse` accepts forms that differ between engines.

import { daysInMonth, isJournalDate as isRealDay } from '../model/journal-date';

const UTC_TIME = /^(\d{4}-\d{2}-\d{2})T([01]\d|2[0-3]):([0-5]\d)(?::([0-5]\d)(?:\.\d+)?)?Z$/;

// A stored day is checked as a journal date is: one calendar for both.
export { daysInMonth, isRealDay };

export interface DateValue {
  start: string;
  end?: string;
}

export function isUtcTime(text: string): boolean {
  const match = UTC_TIME.exec(text);
  return match !== null && isRealDay(match[1]);
}

/** A day or a UTC time: the two forms a date cell's start and end may take. */
export function isDatePart(value: unknown): value is string {
  return typeof value === 'string' && (isRealDay(value) || isUtcTime(value));
}

/** Milliseconds of a UTC time text (checked by `isUtcTime`). */
export function utcTimeMs(text: string): number {
  const match = UTC_TIME.exec(text)!;
  const [year, month, day] = match[1].split('-').map(Number);
  const fraction = /\.(\d+)Z$/.exec(text);
  const ms = fraction ? Math.round(Number('0.' + fraction[1]) * 1000) : 0;
  return Date.UTC(year, month - 1, day, Number(match[2]), Number(match[3]), Number(match[4] ?? 0), ms);
}

const dayFormats = new Map<string, Intl.DateTimeFormat>();

function dayFormat(timeZone: string): Intl.DateTimeFormat {
  let format = dayFormats.get(timeZone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-US', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' });
    dayFormats.set(timeZone, format);
  }
  return format;
}

/** The calendar day (YYYY-MM-DD) of an instant in a time zone. */
export function dayInZone(ms: number, timeZone: string): string {
  const parts = dayFormat(timeZone).formatToParts(new Date(ms));
  const get = (type: string) => parts.find((part) => part.type === type)?.value ?? '';
  return `${get('year').padStart(4, '0')}-${get('month')}-${get('day')}`;
}

/** True when the zone is one Intl knows. */
export function isTimeZone(timeZone: string): boolean {
  try {
    dayFormat(timeZone);
    return true;
  } catch {
    return false;
  }
}

const zoneFormats = new Map<string, Intl.DateTimeFormat>();

/** The zone's offset from UTC at an instant, in milliseconds. */
function zoneOffset(ms: number, timeZone: string): number {
  let format = zoneFormats.get(timeZone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    zoneFormats.set(timeZone, format);
  }
  const parts = Object.fromEntries(format.formatToParts(new Date(ms)).map((part) => [part.type, part.value]));
  // setUTCFullYear, because Date.UTC reads the years 0 to 99 as 1900 to 1999.
  const date = new Date(0);
  date.setUTCFullYear(Number(parts.year), Number(parts.month) - 1, Number(parts.day));
  const wall = date.setUTCHours(Number(parts.hour), Number(parts.minute), Number(parts.second), 0);
  return wall - Math.floor(ms / 1000) * 1000;
}

/**
 * The instant of a wall-clock time (given as if it were UTC) in a zone. The offset is looked up at the wall time
 * and once more at the instant that gives, so that days of a clock change come out right: a time the clock skips
 * reads as the instant an hour later, a time it shows twice as the first of the two.
 */
export function fromWallClock(wall: number, timeZone: string): number {
  let ms = wall - zoneOffset(wall, timeZone);
  ms = wall - zoneOffset(ms, timeZone);
  return ms;
}

/** A day's wall-clock time ("HH:mm") in a zone, as the stored UTC time text. */
export function zonedTime(day: string, time: string, timeZone: string): string {
  const [year, month, date] = day.split('-').map(Number);
  const [hours, minutes] = time.split(':').map(Number);
  const wall = new Date(0);
  wall.setUTCFullYear(year, month - 1, date);
  wall.setUTCHours(hours, minutes, 0, 0);
  return new Date(fromWallClock(wall.getTime(), timeZone)).toISOString();
}

/** The wall-clock day and "HH:mm" of a stored UTC time text in a zone. */
export function wallTimeOf(part: string, timeZone: string): { day: string; time: string } {
  const ms = utcTimeMs(part);
  const wall = new Date(ms + zoneOffset(ms, timeZone));
  const pad = (n: number) => String(n).padStart(2, '0');
  return { day: dayInZone(ms, timeZone), time: `${pad(wall.getUTCHours())}:${pad(wall.getUTCMinutes())}` };
}

/** The day of a date part: a day is its own day, a time the day it falls on in the zone. */
export function dayOf(part: string, timeZone: string): string {
  return isRealDay(part) ? part : dayInZone(utcTimeMs(part), timeZone);
}

/**
 * The first and last day a date value covers in a zone. A stored range whose end day falls before its start day
 * there (written in another zone) covers both days.
 */
export function daySpan(value: DateValue, timeZone: string): [string, string] {
  const first = dayOf(value.start, timeZone);
  const last = value.end ? dayOf(value.end, timeZone) : first;
  return first <= last ? [first, last] : [last, first];
}

/** Milliseconds of a day's start in UTC. */
export function dayMs(day: string): number {
  const [year, month, date] = day.split('-').map(Number);
  return Date.UTC(year, month - 1, date);
}

export { addDays } from '../model/journal-date';

/** Month steps keep the day of month, clamped to the target month's last day. */
export function addMonths(day: string, months: number): string {
  const [year, month, date] = day.split('-').map(Number);
  const index = year * 12 + (month - 1) + months;
  const targetYear = Math.floor(index / 12);
  const targetMonth = (index % 12) + 1;
  const clamped = Math.min(date, daysInMonth(targetYear, targetMonth));
  return `${String(targetYear).padStart(4, '0')}-${String(targetMonth).padStart(2, '0')}-${String(clamped).padStart(2, '0')}`;
}
