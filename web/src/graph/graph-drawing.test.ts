import { describe, expect, it } from 'vitest';
import { graphNode } from './testing/graph-node';
import {
  alwaysLabelled, clampRatio, edgeWidth, labelAlpha, labelBox, labelText, relativeMovement, ringLoneNodes, typicalSpacing,
  wheelZoomFactor, wrapLabel, type WheelMode,
} from './graph-drawing';

const node = (id: string, size = 4, degree = 1) => graphNode(id, { size, degree });

describe('labels', () => {
  it.each<[number, number]>([
    [64, 64],
    [65, 64],
    [200, 64],
  ])('cuts a %d-character title to %d characters', (length, shown) => {
    const label = labelText('x'.repeat(length));
    expect(Array.from(label)).toHaveLength(shown);
    expect(label.endsWith('…')).toBe(length > 64);
  });

  it('labels the 30 largest nodes of a graph above 300, ties by id', () => {
    expect(alwaysLabelled(Array.from({ length: 300 }, (_, i) => node('n' + i, 18)))).toEqual(new Set());
    const nodes = Array.from({ length: 301 }, (_, i) => node('n' + String(i).padStart(3, '0'), i < 20 ? 5 : i === 300 ? 18 : 4));
    const kept = alwaysLabelled(nodes);
    expect(kept.size).toBe(30);
    expect(kept.has('n300')).toBe(true);
    for (let i = 0; i < 20; i++) expect(kept.has('n' + String(i).padStart(3, '0'))).toBe(true);
    expect(kept.has('n020')).toBe(true);
    expect(kept.has('n029')).toBe(false);
  });

  // 10 px per character
  const measure = (text: string) => text.length * 10;
  it.each<[string, number, string[]]>([
    ['short', 200, ['short']],
    ['one two three', 80, ['one two', 'three']],
    ['alpha beta gamma delta', 100, ['alpha beta', 'gamma del…']],
    ['abcdefghijklmnop', 50, ['abcde', 'fghi…']],
  ])('wraps %j at %d px', (text, width, lines) => {
    expect(wrapLabel(text, width, measure)).toEqual(lines);
  });

  it('fades labels in between 30 and 60 px of spacing', () => {
    expect([0, 30, 45, 60, 500].map(labelAlpha)).toEqual([0, 0, 0.5, 1, 1]);
    expect(typicalSpacing([[0, 0], [10, 0], [40, 0]])).toBe(10);
    expect(typicalSpacing([[0, 0]])).toBe(Infinity);
  });

  it('measures label boxes for the fit', () => {
    expect(labelBox('ab')).toEqual({ width: 18, height: 19 });
    expect(labelBox('x'.repeat(40))).toEqual({ width: 200, height: 34 });
  });
});

describe('edges and camera', () => {
  it.each<[number, boolean, number]>([
    [1, true, 0.6],
    [5, true, 0.6],
    [1, false, 1],
    [3, false, 2],
    [5, false, 3],
  ])('draws a line of count %d (hierarchy %s) %d wide', (count, hierarchy, width) => {
    expect(edgeWidth({ count, hierarchy })).toBe(width);
  });

  it.each<[number, WheelMode, boolean, number]>([
    [100, 0, false, Math.exp(-0.15)],
    [1000, 0, false, Math.exp(-0.15)],
    [-3, 1, false, Math.exp(48 * 0.0015)],
    [1, 2, true, Math.exp(-1)],
    [-20, 0, true, Math.exp(0.2)],
  ])('zooms by the wheel delta %d in mode %d (ctrl %s)', (delta, mode, ctrl, factor) => {
    expect(wheelZoomFactor(delta, mode, ctrl)).toBeCloseTo(factor, 12);
  });

  it('keeps the camera ratio within 0.02..4', () => {
    expect([0.001, 1, 9].map(clampRatio)).toEqual([0.02, 1, 4]);
  });
});

describe('layout helpers', () => {
  it('measures movement against the larger extent', () => {
    expect(relativeMovement({ a: [0, 0], b: [100, 0] }, { a: [2, 0], b: [100, 0] })).toBeCloseTo(1 / 98);
    expect(relativeMovement({}, { a: [0, 0] })).toBe(0);
  });

  it('rings unlinked nodes around the centroid of the linked ones', () => {
    const nodes = [node('a'), node('b'), node('lone', 4, 0), node('lone2', 4, 0)];
    const out = ringLoneNodes(nodes, { a: [0, 0], b: [10, 0], lone: [500, 500], lone2: [0, 0] });
    expect(out.a).toEqual([0, 0]);
    for (const id of ['lone', 'lone2']) expect(Math.hypot(out[id][0] - 5, out[id][1])).toBeCloseTo(6);
    // Many unlinked nodes widen the ring so each has room.
    const many = [node('a'), node('b'), ...Array.from({ length: 1000 }, (_, i) => node('l' + i, 4, 0))];
    const wide = ringLoneNodes(many, { a: [0, 0], b: [10, 0] });
    expect(Math.hypot(wide.l0[0] - 5, wide.l0[1])).toBeCloseTo((1000 * 5 * 0.06) / (2 * Math.PI));
  });
});
