import { describe, expect, it } from 'vitest';
import { labelOpacity } from './label-fade';

describe('the label fade', () => {
  it.each([
    // width, full width, opacity
    [52, 240, 0],
    [240, 240, 1],
    [52 + 0.7 * 188, 240, 0], // 70 % of the way out: just starting
    [52 + 0.85 * 188, 240, 0.5], // halfway through the last 30 %
    [100, 240, 0], // early in the animation
    [30, 240, 0], // narrower than the rail clamps to 0
    [300, 240, 1], // wider than full clamps to 1
    [52, 52, 0], // full width at the rail: no division by zero
    [53, 52, 1],
    [52, 40, 0],
  ])('is %d px of %d px → %d', (width, full, opacity) => {
    expect(labelOpacity(width, full)).toBeCloseTo(opacity, 6);
  });
});
