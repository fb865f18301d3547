import { describe, expect, it } from 'vitest';
import { stepRow, viewRowOrder } from './row-order';

describe('stepping through rows', () => {
  const order = viewRowOrder({
    rows: ['r1', 'r2', 'r2', 'r3'],
    groups: [
      { key: 'ann', label: 'Ann', rowIds: ['r1', 'r2'] },
      { key: 'bob', label: 'Bob', rowIds: ['r2', 'r3'] },
    ],
  });

  it('visits a row of two person groups once', () => {
    expect(order).toEqual(['r1', 'r2', 'r3']);
    expect(stepRow(order, 'r2', 1)).toBe('r3');
  });

  it.each<[string, -1 | 1, string | null]>([
    ['r3', 1, null],
    ['r1', -1, null],
    ['r2', -1, 'r1'],
    ['gone', 1, null],
  ])('from %s by %i reaches %s', (from, by, to) => {
    expect(stepRow(order, from, by)).toBe(to);
  });
});
