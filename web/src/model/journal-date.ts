// Journal dates: "YYYY-MM-DD" naming a real calendar day. A journal page's id is fixed by its date, so two devices
// opening the same day's journal make the same node instead of two.

const DATE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

export function isJournalDate(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const match = DATE_PATTERN.exec(value);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/** Days of a month (1 to 12) of the proleptic Gregorian calendar; the year 0 is a leap year. */
export function daysInMonth(year: number, month: number): number {
  // Day 0 of the next month is this month's last day.
  return new Date(utcDayOf(year, month + 1, 0)).getUTCDate();
}

export function checkJournalDate(date: string): void {
  if (!isJournalDate(date)) throw new Error('Invalid journal date: ' + date);
}

/** Every journal page id starts with this. */
export const JOURNAL_ID_PREFIX = 'jrnl-';

export function journalId(date: string): string {
  return JOURNAL_ID_PREFIX + date + '-00000';
}

/** The journal page id of a real calendar date, else null. */
export function journalIdOfDate(date: string): string | null {
  return isJournalDate(date) ? journalId(date) : null;
}

/** The date as the user's locale writes it in full: weekday, day, month and year. */
export function journalTitle(date: string, locale?: string): string {
  checkJournalDate(date);
  return new Intl.DateTimeFormat(locale, {
    weekday: 'long',
    day: 'numeric',
    month: 'long',
    year: 'numeric',
    timeZone: 'UTC',
  }).format(utcDay(date));
}

/** Today's local date. */
export function todayJournalDate(now: Date = new Date()): string {
  return formatDay(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

/** The date `days` UTC calendar days later (earlier for a negative count). */
export function addDays(date: string, days: number): string {
  const shifted = new Date(utcDay(date) + days * 86400000);
  return formatDay(shifted.getUTCFullYear(), shifted.getUTCMonth() + 1, shifted.getUTCDate());
}

function utcDay(date: string): number {
  const [year, month, day] = date.split('-').map(Number);
  return utcDayOf(year, month, day);
}

// setUTCFullYear, because Date.UTC reads the years 0 to 99 as 1900 to 1999.
function utcDayOf(year: number, month: number, day: number): number {
  const date = new Date(0);
  return date.setUTCFullYear(year, month - 1, day);
}

function formatDay(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}
