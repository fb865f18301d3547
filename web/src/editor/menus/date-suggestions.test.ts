import { describe, expect, it } from 'vitest';
import { dateSuggestions } from './date-suggestions';

// A Tuesday.
const TODAY = new Date(2026, 11, 8, 9, 30);
const first = (query: string, today = TODAY) => dateSuggestions(query, today)[0];

describe('date suggestions with a fixed today', () => {
  it.each([
    ['', 'Today', '2026-12-08'],
    ['tom', 'Tomorrow', '2026-12-09'],
    ['yes', 'Yesterday', '2026-12-07'],
    ['in 3 weeks', 'In 3 weeks', '2026-12-29'],
    ['in  2   days', 'In 2 days', '2026-12-10'],
    ['IN 1 DAY', 'In 1 day', '2026-12-09'],
    ['in 2 months', 'In 2 months', '2027-02-08'],
    ['2027-01-15', '2027-01-15', '2027-01-15'],
    ['fr', 'Friday', '2026-12-11'],
    ['tu', 'Tuesday', '2026-12-15'],
    ['next tue', 'Next Tuesday', '2026-12-15'],
    ['last tue', 'Last Tuesday', '2026-12-01'],
    ['last sun', 'Last Sunday', '2026-12-06'],
    ['next week', 'Next week', '2026-12-15'],
    ['next month', 'Next month', '2027-01-08'],
  ])('offers %j first as %s on %s', (query, label, date) => {
    expect(first(query)).toEqual({ label, date });
  });

  it('offers Today, Tomorrow and Yesterday for the empty query', () => {
    expect(dateSuggestions('', TODAY).map((entry) => entry.label)).toEqual(['Today', 'Tomorrow', 'Yesterday']);
  });

  it('does not offer a day that is not in the calendar', () => {
    expect(dateSuggestions('2026-02-30', TODAY)).toEqual([]);
    expect(dateSuggestions('2026-13-01', TODAY)).toEqual([]);
    expect(dateSuggestions('in 1000 days', TODAY)).toEqual([]);
  });

  it('keeps the day of the month for months, clamped to the month’s end', () => {
    expect(first('in 1 month', new Date(2026, 0, 31))).toEqual({ label: 'In 1 month', date: '2026-02-28' });
    expect(first('in 1 month', new Date(2028, 0, 31))).toEqual({ label: 'In 1 month', date: '2028-02-29' });
    expect(first('next month', new Date(2026, 2, 31)).date).toBe('2026-04-30');
  });

  it('goes 7 days on for the weekday of today, and a single letter finds no weekday', () => {
    expect(dateSuggestions('next', TODAY).map((entry) => entry.label)).toEqual([
      'Next week',
      'Next month',
      'Next Sunday',
      'Next Monday',
      'Next Tuesday',
    ]);
    expect(dateSuggestions('t', TODAY).map((entry) => entry.label)).toEqual(['Today', 'Tomorrow']);
  });
});
