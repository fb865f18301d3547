import { describe, expect, it } from 'vitest';
import { graphSearch, homeSearch, pageSearch, resetPasswordSearch, searchSearch, settingsSearch, shareSearch, verifyEmailSearch, databaseSearch } from './search';

describe('route search validation', () => {
  it.each([
    ['a row without its database is dropped', { row: 'r1' }, {}],
    ['a database without its row is dropped', { db: 'd1' }, {}],
    ['a row with its database is kept', { row: 'r1', db: 'd1' }, { row: 'r1', db: 'd1' }],
    ['an empty row drops the pair', { row: '', db: 'd1' }, {}],
    ['mode "page" is kept', { mode: 'page' }, { mode: 'page' }],
    ['mode "canvas" is kept', { mode: 'canvas' }, { mode: 'canvas' }],
    ['mode "x" is dropped', { mode: 'x' }, {}],
    ['a numeric row is dropped', { row: 5, db: 'd1' }, {}],
    ['unknown parameters are dropped', { other: 'y', mode: 'canvas' }, { mode: 'canvas' }],
  ])('page: %s', (_name, raw, expected) => {
    expect(pageSearch(raw)).toEqual(expected);
  });

  it.each([
    ['delete "1" is kept', { delete: '1' }, { delete: '1' }],
    ['delete 1 (number) is kept as "1"', { delete: 1 }, { delete: '1' }],
    ['delete "true" is dropped', { delete: 'true' }, {}],
    ['delete true is dropped', { delete: true }, {}],
    ['error is trimmed', { error: '  bad  ' }, { error: 'bad' }],
    ['an error of spaces is dropped', { error: '   ' }, {}],
  ])('settings: %s', (_name, raw, expected) => {
    expect(settingsSearch(raw)).toEqual(expected);
  });

  it.each([
    ['q "" is dropped', searchSearch, { q: '' }, {}],
    ['q text is kept', searchSearch, { q: 'notes' }, { q: 'notes' }],
    ['q as a number is dropped', searchSearch, { q: 12 }, {}],
    ['folder is kept', homeSearch, { folder: 'f1' }, { folder: 'f1' }],
    ['an empty folder is dropped', homeSearch, { folder: '' }, {}],
    ['focus is kept', graphSearch, { focus: 'n1' }, { focus: 'n1' }],
    ['a token is kept', resetPasswordSearch, { token: 't' }, { token: 't' }],
    ['a verification error is trimmed', verifyEmailSearch, { error: ' X ' }, { error: 'X' }],
    ['share keeps only non-empty texts', shareSearch, { title: 'T', text: '', url: 'https://a.example' }, { title: 'T', url: 'https://a.example' }],
    ['database view and row are independent', databaseSearch, { v: 'v1', row: '' }, { v: 'v1' }],
  ])('%s', (_name, validate, raw, expected) => {
    expect((validate as (raw: Record<string, unknown>) => unknown)(raw)).toEqual(expected);
  });
});
