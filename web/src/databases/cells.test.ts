import { describe, expect, it } from 'vitest';
import { formatCell, normalizeCell, parseCellText, validateCell } from './cells';
import { readProperties, type PropertyRecord } from './layout';
import { readNumber } from './number-text';
import { O, P, makeDatabase } from './testing/fixture';

const { dbDoc } = makeDatabase();
const properties = readProperties(dbDoc);
const prop = (id: string): PropertyRecord => properties.find((property) => property.id === id)!;

describe('number reading', () => {
  it.each([
    ['1,234.5', 'en-US', 1234.5],
    ['1.234,5', 'de-DE', 1234.5],
    ['(12)', 'en-US', -12],
    ['−3', 'en-US', -3],
    ['12abc', 'en-US', 12],
    ['$ 1 000', 'en-US', 1000],
    ['1e3', 'en-US', null],
    ['1a2', 'en-US', null],
    ['abc', 'en-US', null],
    ['1.2.3', 'en-US', null],
    ['', 'en-US', null],
  ])('%s in %s reads %s', (text, locale, expected) => {
    expect(readNumber(text, locale)).toBe(expected);
  });

  it('gives null for empty number text and a reason for no number', () => {
    expect(parseCellText(prop(P.number), '', {})).toEqual({ ok: true, value: null });
    expect(parseCellText(prop(P.number), '1e3', {})).toEqual({ ok: false, reason: 'invalid-number' });
  });
});

describe('validateCell', () => {
  it.each<[string, unknown, unknown]>([
    [P.done, false, null],
    [P.done, true, true],
    [P.tags, [O.a, O.a, ''], [O.a]],
    [P.tags, [], null],
    [P.url, '  https://x.test  ', 'https://x.test'],
    [P.text, '', null],
    [P.date, { start: '2026-02-28' }, { start: '2026-02-28' }],
    [P.date, { start: '0000-02-29' }, { start: '0000-02-29' }],
    [P.date, { start: '0000-02-29T10:00Z' }, { start: '0000-02-29T10:00Z' }],
    [P.people, ['u1', 'u1', ''], ['u1']],
  ])('%s stores %j as %j', (id, value, expected) => {
    expect(validateCell(prop(id), value)).toEqual(expected);
  });

  it.each<[string, unknown, string]>([
    [P.date, { start: '2026-02-30' }, 'Invalid date value'],
    [P.date, { start: '1900-02-29' }, 'Invalid date value'],
    [P.select, 'nope', 'Unknown option: nope'],
    [P.tags, [O.red], 'Unknown option: ' + O.red],
    [P.created, 5, 'created_time cells are read-only'],
    [P.code, 5, 'unique_id cells are read-only'],
    [P.number, 'five', 'Invalid number value'],
    [P.date, { start: '2026-03-02', end: '2026-03-01' }, 'A date range cannot end before it starts'],
  ])('%s refuses %j with its sentence', (id, value, message) => {
    expect(() => validateCell(prop(id), value)).toThrow(message);
  });

  it('refuses text over 10000 characters with a range error', () => {
    expect(() => validateCell(prop(P.text), 'x'.repeat(10001))).toThrow(RangeError);
    expect(() => validateCell(prop(P.text), 'x'.repeat(10001))).toThrow('Text is over 10000 characters');
    expect(validateCell(prop(P.text), 'x'.repeat(10000))).toHaveLength(10000);
  });

  it('checks a range in the writer time zone, UTC when none', () => {
    const range = { start: '2026-03-01T23:30Z', end: '2026-03-01' };
    expect(validateCell(prop(P.date), range)).toEqual(range);
    expect(validateCell(prop(P.date), range, { timeZone: 'UTC' })).toEqual(range);
    expect(() => validateCell(prop(P.date), range, { timeZone: 'Europe/Berlin' })).toThrow(
      'A date range cannot end before it starts',
    );
  });
});

describe('normalizeCell', () => {
  const row = { id: 'r', order: '', createdAt: 0, createdBy: 'u1', editedAt: 5, editedBy: '', cells: {}, number: 12 };
  it.each<[string, unknown, unknown]>([
    [P.select, O.red, O.red],
    [P.select, 'gone', null],
    [P.tags, ['gone', O.b, O.b], [O.b]],
    [P.tags, ['gone'], null],
    [P.date, { start: '2026-13-01' }, null],
    [
      P.date,
      { start: '2026-03-01', end: '2026-03-05T10:00:00.5Z' },
      { start: '2026-03-01', end: '2026-03-05T10:00:00.5Z' },
    ],
    [P.done, 'yes', false],
    [P.title, '', null],
    [P.number, Number.NaN, null],
    [P.code, undefined, 12],
    [P.created, undefined, null],
    [P.edited, undefined, { start: '1970-01-01T00:00:00.005Z' }],
    [P.createdBy, undefined, ['u1']],
  ])('%s reads %j as %j', (id, value, expected) => {
    expect(normalizeCell(prop(id), value, row)).toEqual(expected);
  });
});

describe('formatCell', () => {
  const withFormat = (format: string, currency?: string): PropertyRecord => ({
    ...prop(P.number),
    number: { format: format as 'plain', currency },
  });
  it.each<[PropertyRecord, unknown, string]>([
    [prop(P.done), true, 'Yes'],
    [prop(P.done), false, 'No'],
    [prop(P.done), null, ''],
    [prop(P.code), 12, 'ZQ-12'],
    [{ ...prop(P.code), prefix: undefined }, 12, '12'],
    [withFormat('plain'), 12345.678, '12345.678'],
    [withFormat('commas'), 12345.5, '12,345.5'],
    [withFormat('percent'), 0.5, '0.5%'],
    [withFormat('currency', 'EUR'), 3.456, '€3.46'],
    [withFormat('currency', 'nope'), 1234, '1,234'],
    [prop(P.tags), [O.a, O.b], 'a, B'],
    [prop(P.select), O.blue, 'Blue'],
    [prop(P.date), { start: '2026-03-01', end: '2026-03-04' }, 'Mar 1, 2026 → Mar 4, 2026'],
    [prop(P.people), ['u1', 'u2'], 'Ann, u2'],
  ])('%# shows %j as %s', (property, value, expected) => {
    expect(formatCell(property, value, { userName: (id) => (id === 'u1' ? 'Ann' : undefined) })).toBe(expected);
  });

  it('shows a time in the given zone', () => {
    expect(formatCell(prop(P.date), { start: '2026-03-01T23:30Z' }, { timeZone: 'Europe/Berlin' })).toBe(
      'Mar 2, 2026, 12:30 AM',
    );
  });
});

describe('parseCellText', () => {
  it.each<[string, string, unknown]>([
    [P.select, 'RED', { ok: true, value: O.red }],
    [P.tags, 'Ä', { ok: true, value: [O.a] }],
    [P.tags, 'a, b ,, A', { ok: true, value: [O.a, O.b] }],
    [P.tags, 'a, x, y', { ok: false, reason: 'unknown-option', unknown: ['x', 'y'] }],
    [P.select, 'green', { ok: false, reason: 'unknown-option', unknown: ['green'] }],
    [P.title, 'one \n two', { ok: true, value: 'one two' }],
    [P.text, 'one\ntwo', { ok: true, value: 'one\ntwo' }],
    [P.date, '2026-03-01 → 2026-03-04', { ok: true, value: { start: '2026-03-01', end: '2026-03-04' } }],
    [P.date, '2026-03-01->2026-03-01T10:00Z', { ok: true, value: { start: '2026-03-01', end: '2026-03-01T10:00Z' } }],
    [P.date, 'tomorrow', { ok: false, reason: 'invalid-date' }],
    [P.done, ' Yes ', { ok: true, value: true }],
    [P.done, '', { ok: true, value: false }],
    [P.done, 'maybe', { ok: false, reason: 'invalid-checkbox' }],
    [P.people, 'Ann, Bob', { ok: false, reason: 'unknown-user', unknown: ['Bob'] }],
    [P.created, 'x', { ok: false, reason: 'read-only' }],
  ])('%s reads %j', (id, text, expected) => {
    expect(parseCellText(prop(id), text, { userByName: (name) => (name === 'Ann' ? 'u1' : undefined) })).toEqual(
      expected,
    );
  });

  it('cuts long text and says so', () => {
    const result = parseCellText(prop(P.title), 'y'.repeat(10005));
    expect(result).toEqual({ ok: true, value: 'y'.repeat(10000), truncated: true });
  });
});
