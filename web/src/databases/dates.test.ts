import { describe, expect, it } from 'vitest';
import { wallTimeOf, zonedTime } from './dates';

describe('wall-clock times in a zone', () => {
  it.each([
    ['an ordinary summer morning', '2026-03-29', '09:00', '2026-03-29T07:00:00.000Z'],
    ['the hour the clock skips reads an hour later', '2026-03-29', '02:30', '2026-03-29T01:30:00.000Z'],
    ['the hour the clock shows twice reads the first', '2026-10-25', '02:30', '2026-10-25T01:30:00.000Z'],
    ['a winter evening', '2026-12-08', '18:15', '2026-12-08T17:15:00.000Z'],
    ['a time before midnight UTC of the day before', '2026-06-01', '00:30', '2026-05-31T22:30:00.000Z'],
  ])('Europe/Berlin: %s', (_name, day, time, stored) => {
    expect(zonedTime(day, time, 'Europe/Berlin')).toBe(stored);
  });

  it('reads a stored time back as the day and time on the wall', () => {
    expect(wallTimeOf('2026-05-31T22:30:00.000Z', 'Europe/Berlin')).toEqual({ day: '2026-06-01', time: '00:30' });
    expect(wallTimeOf('2026-03-29T01:30Z', 'Europe/Berlin')).toEqual({ day: '2026-03-29', time: '03:30' });
    expect(zonedTime('0050-01-01', '09:00', 'UTC')).toBe('0050-01-01T09:00:00.000Z');
  });
});
