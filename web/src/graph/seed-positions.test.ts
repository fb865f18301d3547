import { describe, expect, it } from 'vitest';
import type { GraphData, GraphGroup } from './graph-data';
import { graphNode } from './testing/graph-node';
import { hashFraction, layoutIterations, seedGraphPositions } from './seed-positions';

function graph(nodes: [string, GraphGroup?][], edges: [string, string][] = []): GraphData {
  const degree = new Map<string, number>();
  for (const [a, b] of edges) for (const id of [a, b]) degree.set(id, (degree.get(id) ?? 0) + 1);
  return {
    nodes: nodes.map(([id, group = 'none']) => graphNode(id, { group, degree: degree.get(id) ?? 0 })),
    edges: edges.map(([source, target]) => ({ source, target, count: 1, hierarchy: false })),
  };
}

const distance = (a: [number, number], b: [number, number]) => Math.hypot(a[0] - b[0], a[1] - b[1]);

describe('hashFraction', () => {
  // Published FNV-1a values, then the two-step finaliser; a seed changes the basis.
  it.each<[string, number, number]>([
    ['', 0, 0x811c9dc5],
    ['a', 0, 0xe40c292c],
    ['foobar', 0, 0xbf9cf968],
    ['', 7, 0x811c9dc5 ^ 7],
  ])('hashes %j with seed %d like FNV-1a before the finaliser', (text, seed, fnv) => {
    let x = fnv >>> 0;
    x ^= x >>> 15;
    x = Math.imul(x, 2246822519);
    x ^= x >>> 13;
    expect(hashFraction(text, seed)).toBe((x >>> 0) / 2 ** 32);
  });

  it('spreads ids over [0, 1) and differs by seed', () => {
    const values = Array.from({ length: 400 }, (_, i) => hashFraction('node-' + i, 3));
    for (const v of values) expect(v >= 0 && v < 1).toBe(true);
    expect(values.filter((v) => v < 0.5).length).toBeGreaterThan(150);
    expect(values.filter((v) => v < 0.5).length).toBeLessThan(250);
    expect(hashFraction('node-1', 1)).not.toBe(hashFraction('node-1', 2));
  });
});

describe('seedGraphPositions', () => {
  it('keeps saved finite positions and ignores broken ones', () => {
    const data = graph([['a'], ['b'], ['c']], [['a', 'b']]);
    const { positions, placed } = seedGraphPositions(data, { a: [5, 6], b: [Infinity, 0], c: 'x', gone: [1, 1] });
    expect(placed).toBe(1);
    expect(positions.a).toEqual([5, 6]);
    expect(Object.keys(positions).sort()).toEqual(['a', 'b', 'c']);
  });

  it('puts a new node beside its placed neighbour, chains out over passes', () => {
    const data = graph([['a'], ['b'], ['c']], [['a', 'b'], ['b', 'c']]);
    const { positions } = seedGraphPositions(data, { a: [100, 100] });
    const ab = distance(positions.a, positions.b);
    expect(ab).toBeCloseTo(4 * (1 + hashFraction('b', 2)));
    const angle = Math.atan2(positions.b[1] - 100, positions.b[0] - 100);
    expect(Math.cos(angle)).toBeCloseTo(Math.cos(hashFraction('b', 1) * 2 * Math.PI));
    expect(distance(positions.b, positions.c)).toBeCloseTo(4 * (1 + hashFraction('c', 2)));
  });

  it('lays linked nodes out on one circle per group and orphans on a ring outside', () => {
    const data = graph(
      [['i1', 'inbox'], ['i2', 'inbox'], ['p1', 'projects'], ['p2', 'projects'], ['lone1'], ['lone2']],
      [['i1', 'i2'], ['p1', 'p2'], ['i1', 'p1']],
    );
    const { positions, placed } = seedGraphPositions(data);
    expect(placed).toBe(0);
    // Four linked nodes: groups on a circle of radius 60; inbox first at angle 0, projects opposite.
    const groupRadius = 60;
    const inner = Math.max(10, 6 * Math.sqrt(2));
    for (const id of ['i1', 'i2']) {
      const r = distance(positions[id], [groupRadius, 0]);
      expect(r).toBeCloseTo(inner * (0.85 + 0.3 * hashFraction(id, 4)));
    }
    for (const id of ['p1', 'p2']) expect(distance(positions[id], [-groupRadius, 0])).toBeCloseTo(inner * (0.85 + 0.3 * hashFraction(id, 4)));
    const ring = groupRadius * 1.4 + 20 + 2 * 2;
    for (const id of ['lone1', 'lone2']) expect(Math.hypot(...positions[id])).toBeCloseTo(ring * (0.95 + 0.1 * hashFraction(id, 6)));
  });

  it('centres a single group and rings orphans at 20 + 2n when nothing is linked', () => {
    const one = seedGraphPositions(graph([['a'], ['b']], [['a', 'b']])).positions;
    const r = Math.max(10, 6 * Math.sqrt(2));
    expect(Math.hypot(...one.a)).toBeCloseTo(r * (0.85 + 0.3 * hashFraction('a', 4)));
    const lone = seedGraphPositions(graph([['x'], ['y'], ['z']])).positions;
    expect(Math.hypot(...lone.x)).toBeCloseTo(26 * (0.95 + 0.1 * hashFraction('x', 6)));
  });

  it('gives the same graph the same positions every time', () => {
    const data = graph([['a'], ['b'], ['c']], [['a', 'b']]);
    expect(seedGraphPositions(data)).toEqual(seedGraphPositions(data));
  });
});

describe('layoutIterations', () => {
  it.each<[number, number, number]>([
    [0, 0, 0],
    [1, 0, 0],
    [2, 2, 0],
    [5, 7, 0],
    [2, 0, 500],
    [10, 3, 100],
  ])('for %d nodes with %d placed runs %d', (n, p, expected) => {
    expect(layoutIterations(n, p)).toBe(expected);
  });
});
