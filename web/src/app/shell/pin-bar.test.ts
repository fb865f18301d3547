import { describe, expect, it } from 'vitest';
import { pinDigit, pinKeysText } from '../sidebar/shortcut-keys';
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
    [{ apple: false, desktop: false }, 3, 'Ctrl+Alt+3'],
    [{ apple: false, desktop: true }, 9, 'Ctrl+9'],
    [{ apple: true, desktop: false }, 1, '⌥⌘1'],
  ])('shows the chord of a position (%o, %i)', (platform, digit, text) => {
    expect(pinKeysText(digit, platform)).toBe(text);
  });

  it.each<[string, { apple: boolean; desktop: boolean }, Partial<KeyboardEvent>, number | null]>([
    ['Ctrl+Alt+3 in a browser', { apple: false, desktop: false }, { code: 'Digit3', ctrlKey: true, altKey: true }, 3],
    ['Ctrl+3 in a browser (Alt missing)', { apple: false, desktop: false }, { code: 'Digit3', ctrlKey: true }, null],
    ['Ctrl+9 in the desktop app', { apple: false, desktop: true }, { code: 'Digit9', ctrlKey: true }, 9],
    ['Ctrl+Alt+9 in the desktop app (Alt extra)', { apple: false, desktop: true }, { code: 'Digit9', ctrlKey: true, altKey: true }, null],
    ['Ctrl+Shift+1 (Shift extra)', { apple: false, desktop: true }, { code: 'Digit1', ctrlKey: true, shiftKey: true }, null],
    ['Ctrl+Meta+1 elsewhere than Apple (Meta down)', { apple: false, desktop: true }, { code: 'Digit1', ctrlKey: true, metaKey: true }, null],
    ['⌥⌘2 on Apple in a browser', { apple: true, desktop: false }, { code: 'Digit2', metaKey: true, altKey: true }, 2],
    ['Ctrl+Alt+2 on Apple (Control is no Mod there)', { apple: true, desktop: false }, { code: 'Digit2', ctrlKey: true, altKey: true }, null],
    ['Ctrl+0 (no tab 0)', { apple: false, desktop: true }, { code: 'Digit0', ctrlKey: true }, null],
    ['the digit while composing', { apple: false, desktop: true }, { code: 'Digit1', ctrlKey: true, isComposing: true }, null],
  ])('reads the pin-tabs chord: %s', (_, platform, event, digit) => {
    expect(pinDigit({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...event } as KeyboardEvent, platform)).toBe(digit);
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
