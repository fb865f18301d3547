import { describe, expect, it } from 'vitest';
import { relativeTime } from './relative-time';

describe('relative time', () => {
  const now = Date.UTC(2026, 11, 27, 12);
  const minute = 60_000;
  it.each([
    [0, 'just now'],
    [59_999, 'just now'],
    [minute, '1 minute ago'],
    [59 * minute, '59 minutes ago'],
    [60 * minute, '1 hour ago'],
    [23 * 60 * minute + 59 * minute, '23 hours ago'],
    [24 * 60 * minute, '1 day ago'],
    [6 * 24 * 60 * minute, '6 days ago'],
  ])('%i ms ago reads "%s"', (age, text) => {
    expect(relativeTime(now - age, now, 'en-US')).toBe(text);
  });

  it('past a week gives the date with day, short month and year', () => {
    expect(relativeTime(Date.UTC(2026, 10, 3, 12), now, 'en-US')).toBe('Nov 3, 2026');
  });
});
