import { describe, expect, it } from 'vitest';
import { toCanvasColor, toCanvasFill, toStrokeWidth } from './colors';
import { GraphLayoutError, layoutGraph } from './layout';

describe('diagram colours on the canvas palette', () => {
  it.each([
    ['#f00', 'red', 'red'],
    ['rgb(100%, 0%, 0%)', 'red', 'red'],
    ['#ff8000', 'orange', 'orange'],
    ['#8b4513', 'brown', 'brown'],
    ['rgb(0 128 0)', 'green', 'green'],
    ['#0000ff88', 'blue', 'blue'],
    ['#800080', 'purple', 'purple'],
    ['#fff3b0', 'yellow', 'yellow'],
    ['black', 'default', 'gray'],
    ['#999', 'default', 'gray'],
    ['#eee', 'default', 'default'],
    ['#f0f8ff', 'default', 'default'],
    ['white', 'default', 'default'],
    ['rgba(0, 0, 255, 0.05)', 'default', 'none'],
    ['transparent', 'default', 'none'],
    ['none', 'default', 'none'],
    ['#12', 'default', 'none'],
    ['hsl(0, 100%, 50%)', 'default', 'none'],
  ])('%s is the stroke %s and the fill %s', (css, stroke, fill) => {
    expect([toCanvasColor(css), toCanvasFill(css)]).toEqual([stroke, fill]);
  });

  it.each([
    [undefined, 2],
    [1.5, 1],
    [3, 2],
    [3.5, 4],
  ])('a stroke of %s px is width %s', (px, width) => {
    expect(toStrokeWidth(px)).toBe(width);
  });
});

describe('the layered layout', () => {
  const box = (id: string, parent?: string) => ({ id, w: 96, h: 48, ...(parent ? { parent } : {}) });

  it.each([
    ['TB', (a: { x: number; y: number }, b: { x: number; y: number }) => b.y >= a.y + 48 + 64 && a.x === b.x],
    ['TD', (a: { x: number; y: number }, b: { x: number; y: number }) => b.y >= a.y + 48 + 64 && a.x === b.x],
    ['BT', (a: { x: number; y: number }, b: { x: number; y: number }) => a.y >= b.y + 48 + 64],
    ['LR', (a: { x: number; y: number }, b: { x: number; y: number }) => b.x >= a.x + 96 + 64 && a.y === b.y],
    ['RL', (a: { x: number; y: number }, b: { x: number; y: number }) => a.x >= b.x + 96 + 64],
    ['sideways', (a: { x: number; y: number }, b: { x: number; y: number }) => b.y > a.y],
  ])('ranks along %s, from the top-left corner on the grid', (direction, follows) => {
    const layout = layoutGraph([box('a'), box('b'), box('c')], [{ from: 'a', to: 'b' }, { from: 'b', to: 'gone' }], direction);
    const [a, b, c] = ['a', 'b', 'c'].map((id) => layout.nodes.get(id)!);
    expect(follows(a, b)).toBe(true);
    const all = [a, b, c];
    expect(Math.min(...all.map((n) => n.x))).toBe(0);
    expect(Math.min(...all.map((n) => n.y))).toBe(0);
    expect(all.every((n) => n.x % 8 === 0 && n.y % 8 === 0)).toBe(true);
    expect(layout.size.w).toBe(Math.max(...all.map((n) => n.x + n.w)));
  });

  it('fits each group around its members with a margin, inner groups first', () => {
    const layout = layoutGraph(
      [box('a', 'inner'), box('b', 'outer'), box('c')],
      [{ from: 'a', to: 'b' }, { from: 'b', to: 'c' }],
      'TB',
      { groups: [{ id: 'outer' }, { id: 'inner', parent: 'outer' }] },
    );
    const [inner, outer] = [layout.groups.get('inner')!, layout.groups.get('outer')!];
    const a = layout.nodes.get('a')!;
    expect(inner.x).toBeLessThanOrEqual(a.x - 24);
    expect(inner.y + inner.h).toBeGreaterThanOrEqual(a.y + a.h + 24);
    expect(outer.x).toBeLessThanOrEqual(inner.x);
    expect(outer.x + outer.w).toBeGreaterThanOrEqual(inner.x + inner.w);
    expect([inner.w, inner.h, outer.w, outer.h].every((v) => v % 8 === 0)).toBe(true);
  });

  it('has nothing to do for no nodes and refuses more than 300', () => {
    expect(layoutGraph([], [], 'TB')).toEqual({ nodes: new Map(), groups: new Map(), size: { w: 0, h: 0 } });
    const many = Array.from({ length: 301 }, (_, i) => box(`n${i}`));
    expect(() => layoutGraph(many, [], 'TB')).toThrow(new GraphLayoutError('at most 300 nodes, got 301'));
  });
});
