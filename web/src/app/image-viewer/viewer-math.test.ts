import { describe, expect, it } from 'vitest';
import { clampTransform, fitScale, pinchTransform, stepScale, swipeStep, toggleZoom, walk, wheelFactor, zoomAbout, zoomTo } from './viewer-math';

const STAGE = { w: 1096, h: 896 };

describe('the fit scale', () => {
  it.each([
    ['a large photo shrinks to the tighter axis', { w: 4000, h: 3000 }, STAGE, 0.25],
    ['a small image stays at natural size', { w: 200, h: 100 }, STAGE, 1],
    ['a tall strip fits by height', { w: 100, h: 8000 }, STAGE, 800 / 8000],
    ['an image without a size counts as natural', { w: 0, h: 300 }, STAGE, 1],
    ['never below 0.01, however small the stage', { w: 100_000, h: 100_000 }, { w: 100, h: 100 }, 0.01],
  ])('%s', (_name, image, stage, scale) => {
    expect(fitScale(image, stage)).toBeCloseTo(scale, 10);
  });
});

describe('clamping', () => {
  it.each([
    ['centres an axis the image fits on', { x: 300, y: -50, s: 0.25 }, { x: 0, y: 0 }],
    ['keeps the offset inside half the drawn size', { x: 5000, y: -5000, s: 1 }, { x: 2000, y: -1500 }],
    ['leaves an offset already inside alone', { x: 120, y: -80, s: 1 }, { x: 120, y: -80 }],
  ])('%s', (_name, t, offset) => {
    expect(clampTransform(t, { w: 4000, h: 3000 }, STAGE)).toEqual({ ...offset, s: t.s });
  });
});

describe('zooming', () => {
  it('about a point keeps the image point under it', () => {
    const t = { x: 40, y: -20, s: 0.5 };
    const point = { x: 200, y: 100 };
    const zoomed = zoomAbout(t, 3, point);
    // The image point under `point` before and after: (point - offset) / scale.
    expect((point.x - zoomed.x) / zoomed.s).toBeCloseTo((point.x - t.x) / t.s);
    expect((point.y - zoomed.y) / zoomed.s).toBeCloseTo((point.y - t.y) / t.s);
    expect(zoomed.s).toBe(1.5);
  });

  it('never leaves 10 % to 800 %', () => {
    expect(zoomAbout({ x: 0, y: 0, s: 4 }, 10, { x: 0, y: 0 }).s).toBe(8);
    expect(zoomAbout({ x: 0, y: 0, s: 0.2 }, 0.01, { x: 0, y: 0 }).s).toBe(0.1);
  });

  it.each([
    [1, 'in', 1.5],
    [1.2, 'in', 1.5],
    [8, 'in', 8],
    [0.1, 'out', 0.1],
    [1, 'out', 0.75],
    [0.3, 'out', 0.25],
    // A scale a hair off a step counts as that step.
    [1.0005, 'in', 1.5],
  ] as const)('a step %s from %f gives %f', (scale, direction, next) => {
    expect(stepScale(scale, direction)).toBe(next);
  });

  it.each([
    [100, 0, false, Math.exp(-0.2)],
    [-100, 0, false, Math.exp(0.2)],
    [3, 1, false, Math.exp(-48 * 0.002)],
    [10, 0, true, Math.exp(-0.1)],
  ])('a wheel delta of %f (mode %i, Ctrl %s) zooms by %f', (delta, mode, ctrl, factor) => {
    expect(wheelFactor(delta, mode, ctrl)).toBeCloseTo(factor, 12);
  });
});

describe('a double click', () => {
  const point = { x: 100, y: 50 };
  it('on a large photo at fit zooms to 100 % at the point, and again goes back to fit', () => {
    const fit = fitScale({ w: 4000, h: 3000 }, STAGE);
    const first = toggleZoom({ x: 0, y: 0, s: fit }, fit, point);
    expect(first).toMatchObject({ s: 1 });
    expect(toggleZoom(first as { x: number; y: number; s: number }, fit, point)).toBe('fit');
  });

  it('on an image shown at natural size zooms to 200 %', () => {
    expect(toggleZoom({ x: 0, y: 0, s: 1 }, 1, point)).toEqual(zoomTo({ x: 0, y: 0, s: 1 }, 2, point));
  });
});

describe('gestures and walking', () => {
  it.each([
    [-50, 0, 0],
    [-80, 10, 1],
    [80, -10, -1],
    [-80, 90, 0],
  ] as const)('a touch swipe of (%i, %i) steps %i', (dx, dy, step) => {
    expect(swipeStep(dx, dy)).toBe(step);
  });

  it.each([
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [0, 1, 1, 0],
    [1, 1, 3, 2],
  ])('from %i a step of %i among %i images gives %i', (index, step, count, next) => {
    expect(walk(index, step, count)).toBe(next);
  });

  it('a pinch zooms about its start midpoint by the distance ratio and follows the midpoint', () => {
    const start = { x: 0, y: 0, s: 1 };
    const from = { distance: 100, mid: { x: 10, y: 10 } };
    const now = { distance: 200, mid: { x: 30, y: 0 } };
    expect(pinchTransform(start, from, now)).toEqual({ x: -10 + 20, y: -10 - 10, s: 2 });
  });
});
