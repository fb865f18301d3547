// When something last changed, as the lists say it: "just now", minutes, hours or days ago in the locale's words,
// and past a week the date itself.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WEEK = 7 * DAY;

export function shownLocale(): string {
  return (typeof navigator !== 'undefined' && navigator.language) || 'en-US';
}

export function relativeTime(at: number, now: number, locale: string = shownLocale()): string {
  const age = now - at;
  if (age < MINUTE) return 'just now';
  const words = new Intl.RelativeTimeFormat(locale);
  if (age < HOUR) return words.format(-Math.floor(age / MINUTE), 'minute');
  if (age < DAY) return words.format(-Math.floor(age / HOUR), 'hour');
  if (age < WEEK) return words.format(-Math.floor(age / DAY), 'day');
  return new Date(at).toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
}
