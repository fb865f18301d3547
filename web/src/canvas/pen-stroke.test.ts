import { describe, expect, it } from 'vitest';
import { MAX_STROKE_POINTS, simplifyStroke } from './pen-stroke';

const pointCount = (points: number[]) => points.length / 3;

/** A zigzag of `n` points, `step` apart and `amplitude` high: RDP keeps every corner below the amplitude. */
function zigzag(n: number, amplitude: number, step = 1): number[] {
  const out: number[] = [];
  for (let i = 0; i < n; i++) out.push(i * step, i % 2 ? amplitude : 0, 0.5);
  return out;
}

describe('simplifyStroke', () => {
  it('drops points that lie on a straight line and keeps the corners', () => {
    const stroke = simplifyStroke({ points: [0, 0, 0.5, 5, 0, 0.5, 10, 0, 0.5, 10, 10, 0.5], size: 2 })!;
    expect(stroke.points).toEqual([1, 1, 0.5, 11, 1, 0.5, 11, 11, 0.5]);
    expect(stroke).toMatchObject({ x: -1, y: -1, w: 12, h: 12 });
  });

  it('raises the tolerance until at most 2000 points remain', () => {
    const stroke = simplifyStroke({ points: zigzag(5000, 3), size: 4 })!;
    expect(pointCount(stroke.points)).toBeLessThanOrEqual(MAX_STROKE_POINTS);
    expect(pointCount(stroke.points)).toBeGreaterThan(1);
  });

  it('samples evenly to 2000 points when no tolerance is enough', () => {
    // Corners 10^9 apart outlast 24 doublings of 0.5 (about 8.4 million).
    const stroke = simplifyStroke({ points: zigzag(2100, 1e9, 1e9), size: 2 })!;
    expect(pointCount(stroke.points)).toBe(MAX_STROKE_POINTS);
  });

  it('rounds coordinates to 0.1 and clamps and rounds pressures to 0.01', () => {
    const stroke = simplifyStroke({ points: [0.04, 0.06, 1.7, 10.26, 3.33, -0.2, 20.1, 0.04, 0.456], size: 2 })!;
    for (let i = 0; i < stroke.points.length; i += 3) {
      expect(Math.round(stroke.points[i] * 10) / 10).toBe(stroke.points[i]);
      expect(Math.round(stroke.points[i + 1] * 10) / 10).toBe(stroke.points[i + 1]);
    }
    expect([stroke.points[2], stroke.points[5], stroke.points[8]]).toEqual([1, 0, 0.46]);
  });

  it('grows the box by half the drawn width, three times wider for a highlighter', () => {
    expect(simplifyStroke({ points: [0, 0, 0.5, 10, 0, 0.5], size: 8 })).toMatchObject({ x: -4, y: -4, w: 18, h: 8 });
    expect(simplifyStroke({ points: [0, 0, 0.5, 10, 0, 0.5], size: 8, highlighter: true })).toMatchObject({ x: -12, w: 34, h: 24 });
  });

  it('gives nothing for no points', () => {
    expect(simplifyStroke({ points: [], size: 2 })).toBeNull();
  });
});
