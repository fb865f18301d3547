import { describe, expect, it } from 'vitest';
import { keyAfter, keyBetween, keysBetween } from './order-keys';

describe('keyBetween', () => {
  it.each([
    ['nothing on either side', null, null],
    ['the start and a key', null, 'a0'],
    ['a key and the end', 'a0', null],
    ['two neighbours', 'a0', 'a1'],
    ['the default "" key and a key', '', 'a0'],
    ['the default "" key and the end', '', null],
    ['a malformed lower key and the end', '!bad', null],
    ['a malformed lower key and a key', '!bad', 'a0'],
    ['a key and a malformed upper key', 'a0', 'zzz~'],
    ['the start and the smallest key', null, 'A00000000000000000000000001'],
  ])('gives a key strictly between %s', (_, a, b) => {
    const key = keyBetween(a, b);
    if (a !== null) expect(key > a).toBe(true);
    if (b !== null) expect(key < b).toBe(true);
  });

  it.each([
    ['equal keys', 'a1', 'a1'],
    ['misordered keys', 'b0', 'a0'],
    ['two default keys', '', ''],
    ['equal malformed keys', '!x', '!x'],
  ])('places the key just after the first of %s', (_, a, b) => {
    const key = keyBetween(a, b);
    expect(key > a).toBe(true);
  });

  it('always goes after a key the library cannot read', () => {
    expect(keyAfter('~~~') > '~~~').toBe(true);
    expect(keyAfter('') > '').toBe(true);
    expect(keyAfter(null)).toBe('a0');
  });
});

describe('keysBetween', () => {
  it.each([
    [null, null, 3],
    ['a0', 'a1', 5],
    ['', 'a0', 2],
    ['a1', 'a1', 3],
    ['!bad', null, 2],
  ])('gives distinct ascending keys between %j and %j (%i of them)', (a, b, n) => {
    const keys = keysBetween(a, b, n);
    expect(keys).toHaveLength(n);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(n);
    if (a !== null) expect(keys[0] > a).toBe(true);
    if (b !== null && a !== null && a < b) expect(keys[n - 1] < b).toBe(true);
  });
});
