import { describe, expect, it } from 'vitest';
import { AI_PANE_WIDTH, clampWidth, parseWidth, SIDEBAR_WIDTH, stepWidth } from './widths';

describe('stored widths', () => {
  it.each([
    ['"500" is out of range', '500', 240],
    ['"abc" is no number', 'abc', 240],
    ['a missing value', null, 240],
    ['an empty value', '', 240],
    ['"199" is below the range', '199', 240],
    ['"200" is the narrowest', '200', 200],
    ['"300" is kept', '300', 300],
    ['"360" is the widest', '360', 360],
  ])('the sidebar reads %s as %s', (_name, raw, expected) => {
    expect(parseWidth(raw, SIDEBAR_WIDTH)).toBe(expected);
  });

  it('the assistant pane falls back to 380 outside 300 to 560', () => {
    expect(parseWidth('600', AI_PANE_WIDTH)).toBe(380);
    expect(parseWidth('450', AI_PANE_WIDTH)).toBe(450);
  });
});

describe('resizing', () => {
  it('a drag below 200 stops at 200 and above 360 at 360, rounded', () => {
    expect(clampWidth(240 - 100, SIDEBAR_WIDTH)).toBe(200);
    expect(clampWidth(240 + 500, SIDEBAR_WIDTH)).toBe(360);
    expect(clampWidth(250.6, SIDEBAR_WIDTH)).toBe(251);
  });

  it.each([
    ['Shift+ArrowRight adds 32', 240, 1, true, 272],
    ['Shift+ArrowRight stops at 360', 340, 1, true, 360],
    ['ArrowRight adds 8', 240, 1, false, 248],
    ['ArrowLeft takes 8', 240, -1, false, 232],
    ['Shift+ArrowLeft stops at 200', 220, -1, true, 200],
  ] as const)('%s', (_name, width, direction, shift, expected) => {
    expect(stepWidth(width, direction, shift, SIDEBAR_WIDTH)).toBe(expected);
  });
});
