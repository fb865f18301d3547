import { describe, expect, it } from 'vitest';
import { readProperties } from '../../layout';
import { makeDatabase, O, P } from '../../testing/fixture';
import { dateOfDay, dayOfDate, numberEditText, oneLine, pasteIntoCell, readNumberField, type Person } from './cell-input';

const properties = readProperties(makeDatabase().dbDoc);
const prop = (id: string) => properties.find((property) => property.id === id)!;
const people: Person[] = [
  { id: 'u1', name: 'Ann' },
  { id: 'u2', name: 'Bob' },
  { id: 'u3', name: 'bob ' },
];

describe('the number field', () => {
  it.each<[string, string, ReturnType<typeof readNumberField>]>([
    ['1,5', 'de-DE', { ok: true, value: 1.5 }],
    ['1.5', 'en-US', { ok: true, value: 1.5 }],
    ['', 'en-US', { ok: true, value: null }],
    ['abc', 'en-US', { ok: false }],
  ])('reads %j in %s', (text, locale, expected) => {
    expect(readNumberField(text, locale)).toEqual(expected);
  });

  it('shows a number without grouping in the locale', () => {
    expect(numberEditText(1234.5, 'de-DE')).toBe('1234,5');
    expect(numberEditText(0.000001, 'en-US')).toBe('0.000001');
    expect(numberEditText(undefined, 'en-US')).toBe('');
  });

  it('turns line breaks of a one-line field into spaces', () => {
    expect(oneLine('a\r\nb\nc')).toBe('a b c');
  });
});

describe('pasting into a cell', () => {
  it('refuses names of missing options, naming them, and stores nothing', () => {
    const tags = { ...prop(P.tags), options: prop(P.tags).options.filter((option) => option.id === O.a) };
    expect(pasteIntoCell({ ...tags, options: [{ ...tags.options[0], name: 'Red' }] }, 'Red, Blue', 'en-US', people)).toEqual({
      ok: false,
      message: 'There is no option named Blue',
    });
  });

  it.each<[string, string, string, unknown]>([
    ['a person by name, without case', P.people, 'ann', ['u1']],
    ['a number in the locale', P.number, '1,234.5', 1234.5],
    ['a checkbox word', P.done, 'yes', true],
    ['a day', P.date, '2026-03-01', { start: '2026-03-01' }],
  ])('stores %s', (_name, propId, text, value) => {
    expect(pasteIntoCell(prop(propId), text, 'en-US', people)).toEqual({ ok: true, value });
  });

  it.each<[string, string, string]>([
    ['a name that fits two people', P.people, 'Bob'],
    ['a name that fits no one', P.people, 'Cid'],
    ['text into a number', P.number, 'abc'],
    ['anything into a computed cell', P.created, '2026-01-01'],
  ])('refuses %s with the property named', (_name, propId, text) => {
    expect(pasteIntoCell(prop(propId), text, 'en-US', people)).toEqual({
      ok: false,
      message: `That can't be pasted into a ${prop(propId).name} cell`,
    });
  });

  it('cuts long text at 10,000 characters with its notice', () => {
    const result = pasteIntoCell(prop(P.text), 'x'.repeat(10005), 'en-US', people);
    expect(result).toMatchObject({ ok: true, notice: 'The text was cut at 10,000 characters' });
    expect((result as { value: string }).value).toHaveLength(10000);
  });
});

describe('the calendar days', () => {
  it.each([
    ['a day', '2026-03-29'],
    ['the last of February in a leap year', '2028-02-29'],
    ['a year below 100', '0050-07-04'],
  ])('%s comes back from the picker unchanged', (_name, day) => {
    const date = dateOfDay(day);
    expect([date.getHours(), date.getMinutes()]).toEqual([0, 0]);
    expect(dayOfDate(date)).toBe(day);
  });
});
