import { describe, expect, it } from 'vitest';
import { pinKeysText } from '../sidebar/shortcut-keys';
import { pinPositions } from './pin-bar';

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
    [{ apple: false, desktop: false }, 3, 'Ctrl+Alt+3'],
    [{ apple: false, desktop: true }, 9, 'Ctrl+9'],
    [{ apple: true, desktop: false }, 1, '⌥⌘1'],
  ])('shows the chord of a position (%o, %i)', (platform, digit, text) => {
    expect(pinKeysText(digit, platform)).toBe(text);
  });
});
