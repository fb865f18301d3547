import { describe, expect, it } from 'vitest';
import { anything, checkInput, choice, flag, list, object, text, whole } from './input-schema';

const schema = object(
  {
    title: text({ min: 1, max: 5 }),
    limit: whole(1, 3),
    kind: choice(['a', 'b']),
    on: flag(),
    ids: list(text(), { min: 1, max: 2, refusal: 'ids must hold 1 to 2 ids' }),
    rows: list(object({ name: text() }, ['name'])),
    cells: object({}, [], { open: true }),
    free: anything(),
  },
  ['title'],
);

describe('input checks', () => {
  it.each<[string, unknown, string | null]>([
    ['a fitting input', { title: 'ok', limit: 2, kind: 'a', on: true, ids: ['x'], rows: [{ name: 'n' }], cells: { any: 1 }, free: [1] }, null],
    ['a missing required field', {}, 'title is required'],
    ['an unknown field', { title: 'ok', extra: 1 }, 'Unknown field extra'],
    ['text that is too long', { title: 'toolong' }, 'title must have at most 5 characters'],
    ['text that is too short', { title: '' }, 'title must have at least 1 character(s)'],
    ['a number for text', { title: 5 }, 'title must be text'],
    ['a fraction for a whole number', { title: 'ok', limit: 1.5 }, 'limit must be a whole number'],
    ['a whole number out of range', { title: 'ok', limit: 4 }, 'limit must be at most 3'],
    ['a value outside the choices', { title: 'ok', kind: 'c' }, 'kind must be one of a, b'],
    ['text for a flag', { title: 'ok', on: 'yes' }, 'on must be true or false'],
    ['a list with its own refusal', { title: 'ok', ids: [] }, 'ids must hold 1 to 2 ids'],
    ['a bad item inside a list', { title: 'ok', rows: [{ name: 'a' }, {}] }, 'name is required'],
    ['an unknown field of an item', { title: 'ok', rows: [{ name: 'a', x: 1 }] }, 'Unknown field x in rows[0]'],
    ['a list where an object belongs', [], 'input must be an object'],
  ])('%s', (_, input, fault) => {
    expect(checkInput(schema, input)).toBe(fault);
  });
});
