import { describe, expect, it } from 'vitest';
import { addDays, daysInMonth, isJournalDate, journalId, journalIdOfDate, journalTitle, todayJournalDate } from './journal-date';

describe('journal dates', () => {
  it.each([
    ['2025-02-28', true],
    ['2024-02-29', true],
    ['2025-02-29', false],
    ['2025-02-30', false],
    ['2025-13-01', false],
    ['2025-1-01', false],
    ['2025-01-01 ', false],
    ['', false],
    ['0050-03-01', true],
    ['0099-02-29', false],
    ['0096-02-29', true],
    ['0000-02-29', true],
    ['0001-02-29', false],
    ['0100-02-29', false],
    ['1900-02-29', false],
    ['2000-02-29', true],
    ['2025-04-31', false],
    ['2025-00-10', false],
    ['2025-01-00', false],
  ])('%j is a journal date: %s', (date, valid) => {
    expect(isJournalDate(date)).toBe(valid);
    expect(journalIdOfDate(date)).toBe(valid ? `jrnl-${date}-00000` : null);
  });

  it.each([
    [2025, 1, 31],
    [2025, 2, 28],
    [2024, 2, 29],
    [2025, 4, 30],
    [2025, 12, 31],
    [0, 2, 29],
    [1, 2, 28],
    [100, 2, 28],
    [400, 2, 29],
  ])('counts the days of %i-%i: %i', (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });

  it('names the journal page by its date and titles it in the locale', () => {
    expect(journalId('2025-03-04')).toBe('jrnl-2025-03-04-00000');
    expect(journalTitle('2025-03-04', 'en-US')).toBe('Tuesday, March 4, 2025');
    expect(journalTitle('2025-03-04', 'de-DE')).toBe('Dienstag, 4. März 2025');
  });

  it('counts days across month and year ends, and reads today as a local date', () => {
    expect(addDays('2025-03-01', -1)).toBe('2025-02-28');
    expect(addDays('2024-12-31', 1)).toBe('2025-01-01');
    expect(addDays('0050-12-31', 1)).toBe('0051-01-01');
    expect(todayJournalDate(new Date(2025, 0, 9, 23, 59))).toBe('2025-01-09');
  });
});
