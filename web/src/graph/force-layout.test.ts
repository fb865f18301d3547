import { describe, expect, it } from 'vitest';
import type { GraphData } from './graph-data';
import { graphNode } from './testing/graph-node';
import { createForceLayout, layoutSettings } from './force-layout';
import { seedGraphPositions } from './seed-positions';

function chain(n: number, lone = 0): GraphData {
  const nodes = Array.from({ length: n + lone }, (_, i) => graphNode('n' + i, { degree: i < n ? (i === 0 || i === n - 1 ? 1 : 2) : 0 }));
  const edges = Array.from({ length: n - 1 }, (_, i) => ({ source: 'n' + i, target: 'n' + (i + 1), count: 1, hierarchy: false }));
  return { nodes, edges };
}

describe('force layout', () => {
  it('uses strong gravity, a slow-down growing with the graph and Barnes–Hut only for large graphs', () => {
    expect(layoutSettings(100)).toEqual({ strongGravityMode: true, gravity: 1, slowDown: 1 + Math.log(100), barnesHutOptimize: false });
    expect(layoutSettings(2001).barnesHutOptimize).toBe(true);
  });

  it('runs in steps of 20 until its iterations are spent or it settles, then rings unlinked nodes', () => {
    const data = chain(12, 2);
    const layout = createForceLayout(data, seedGraphPositions(data).positions, 500);
    while (!layout.step());
    expect(layout.left()).toBe(0);
    const positions = layout.positions();
    for (const [x, y] of Object.values(positions)) expect(Number.isFinite(x) && Number.isFinite(y)).toBe(true);
    const linked = Object.entries(positions).filter(([id]) => Number(id.slice(1)) < 12).map(([, p]) => p);
    const cx = linked.reduce((s, p) => s + p[0], 0) / linked.length;
    const cy = linked.reduce((s, p) => s + p[1], 0) / linked.length;
    const far = Math.max(...linked.map((p) => Math.hypot(p[0] - cx, p[1] - cy)));
    expect(Math.hypot(positions.n12[0] - cx, positions.n12[1] - cy)).toBeCloseTo(1.2 * far);
  });

  it('keeps a pinned node where it was dragged', () => {
    const data = chain(5);
    const start = seedGraphPositions(data).positions;
    const layout = createForceLayout(data, { ...start, n2: [300, -40] }, 200, new Set(['n2']));
    while (!layout.step());
    expect(layout.positions().n2).toEqual([300, -40]);
    expect(layout.positions().n0).not.toEqual(start.n0);
  });

  it('ends at once with no iterations or a single node', () => {
    for (const layout of [createForceLayout(chain(3), {}, 0), createForceLayout(chain(1), {}, 500)]) {
      expect(layout.done()).toBe(true);
      expect(layout.step()).toBe(true);
    }
  });

  it('stops early once the nodes barely move', () => {
    const data = chain(2);
    const layout = createForceLayout(data, { n0: [0, 0], n1: [1, 0] }, 100000);
    let steps = 0;
    while (!layout.step()) steps++;
    expect(steps).toBeLessThan(5000);
    expect(layout.left()).toBe(0);
  });
});
