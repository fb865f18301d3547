// Days offered by the mention menu for what was typed after "@": written days, "in 3 weeks", weekday names and
// a fixed list of near days. Days are local calendar days written YYYY-MM-DD.

export interface DateSuggestion {
  label: string;
  /** YYYY-MM-DD */
  date: string;
}

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MAX_SUGGESTIONS = 5;
const IN_PATTERN = /^in (\d{1,3}) (day|days|week|weeks|month|months)$/;
const DAY_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;

const pad = (value: number, width = 2): string => String(value).padStart(width, '0');

export function dayKey(day: Date): string {
  return `${pad(day.getFullYear(), 4)}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

/** Local noon of the day, so that adding days never trips over a change of clock. */
function startOf(day: Date): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 12);
}

function addDays(day: Date, days: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + days, 12);
}

/** The same day of the month some months on, clamped to the month's last day. */
function addMonths(day: Date, months: number): Date {
  const first = new Date(day.getFullYear(), day.getMonth() + months, 1, 12);
  const last = new Date(first.getFullYear(), first.getMonth() + 1, 0, 12).getDate();
  return new Date(first.getFullYear(), first.getMonth(), Math.min(day.getDate(), last), 12);
}

/** The weekday's next day after today (7 days on when today is that weekday). */
function nextWeekday(today: Date, weekday: number): Date {
  return addDays(today, ((weekday - today.getDay() + 6) % 7) + 1);
}

function lastWeekday(today: Date, weekday: number): Date {
  return addDays(today, -(((today.getDay() - weekday + 6) % 7) + 1));
}

/** The written day when it is a real day of the calendar ("2026-02-30" is not). */
function writtenDay(query: string): Date | null {
  const match = DAY_PATTERN.exec(query);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day, 12);
  date.setFullYear(year);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

function fixedList(today: Date): DateSuggestion[] {
  const entry = (label: string, day: Date): DateSuggestion => ({ label, date: dayKey(day) });
  return [
    entry('Today', today),
    entry('Tomorrow', addDays(today, 1)),
    entry('Yesterday', addDays(today, -1)),
    entry('Next week', addDays(today, 7)),
    entry('Next month', addMonths(today, 1)),
    ...WEEKDAYS.map((name, weekday) => entry('Next ' + name, nextWeekday(today, weekday))),
    ...WEEKDAYS.map((name, weekday) => entry('Last ' + name, lastWeekday(today, weekday))),
  ];
}

export function dateSuggestions(rawQuery: string, now: Date = new Date()): DateSuggestion[] {
  const today = startOf(now);
  const query = rawQuery.toLowerCase().replace(/\s+/g, ' ').trim();
  const fixed = fixedList(today);
  if (query === '') return fixed.slice(0, 3);
  const out: DateSuggestion[] = [];
  const written = writtenDay(query);
  if (written) out.push({ label: dayKey(written), date: dayKey(written) });
  const within = IN_PATTERN.exec(query);
  if (within) {
    const count = Number(within[1]);
    const unit = within[2];
    const day = unit.startsWith('month') ? addMonths(today, count) : addDays(today, unit.startsWith('week') ? count * 7 : count);
    out.push({ label: `In ${within[1]} ${unit}`, date: dayKey(day) });
  }
  if (/^[a-z]{2,}$/.test(query)) {
    WEEKDAYS.forEach((name, weekday) => {
      if (name.toLowerCase().startsWith(query)) out.push({ label: name, date: dayKey(nextWeekday(today, weekday)) });
    });
  }
  out.push(...fixed.filter((entry) => entry.label.toLowerCase().startsWith(query)));
  return out.slice(0, MAX_SUGGESTIONS);
}
