import { describe, expect, it } from 'vitest';
import { pinIndexForDigit, pinPositions } from './pin-bar';

describe('pin tab positions', () => {
  it.each([
    [3, [1, 2, 3]],
    [8, [1, 2, 3, 4, 5, 6, 7, 8]],
    [9, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [11, [1, 2, 3, 4, 5, 6, 7, 8, null, null, 9]],
  ])('numbers %i tabs: the first eight, and the last as 9', (count, expected) => {
    expect(pinPositions(count)).toEqual(expected);
  });

  it.each([
    [1, 3, 0],
    [3, 3, 2],
    [4, 3, null],
    [9, 3, 2],
    [9, 11, 10],
    [8, 11, 7],
    [9, 0, null],
  ])('digit %i of %i tabs opens tab index %s (9 the last)', (digit, count, index) => {
    expect(pinIndexForDigit(digit, count)).toBe(index);
  });
});
