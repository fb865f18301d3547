import { describe, expect, it } from 'vitest';
import type { ConnectorElement } from '../element';
import { canvasElements } from '../test-canvas';
import { grow, type Box, type Point } from './box';
import { arrowhead, connectorPath, connectorSvg, type ConnectorPath } from './connector-path';
import { labelBox, labelFraction } from './label';
import { CanvasScene } from './scene';

type Spec = Parameters<typeof canvasElements>[0];
const box = (x: number, y: number, w = 100, h = 100) => ({ x, y, w, h });
const link = (id: string, from: unknown, to: unknown, extra: Record<string, unknown> = {}): Spec => [id, 'connector', { from, to, ...extra }];

function pathsOf(...elements: Spec[]): (id: string) => ConnectorPath {
  const scene = new CanvasScene(canvasElements(...elements));
  return (id) => connectorPath(scene.elements.get(id) as ConnectorElement, scene, scene.ports);
}

function passesThrough(points: readonly Point[], obstacle: Box): boolean {
  for (let i = 1; i < points.length; i++) {
    const [a, b] = [points[i - 1], points[i]];
    for (let t = 0.01; t < 1; t += 0.01) {
      const p = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      if (p.x > obstacle.x && p.x < obstacle.x + obstacle.w && p.y > obstacle.y && p.y < obstacle.y + obstacle.h) return true;
    }
  }
  return false;
}

describe('connector paths', () => {
  it('draws a straight connector between the facing side middles, as SVG', () => {
    const path = pathsOf(['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 0)], link('c', { id: 'a' }, { id: 'b' }))('c');
    expect(path.points).toEqual([
      { x: 100, y: 50 },
      { x: 300, y: 50 },
    ]);
    expect(connectorSvg(path)).toBe('M 100 50 L 300 50');
  });

  it('rounds SVG coordinates to 0.01 and writes no negative zero', () => {
    const path = pathsOf(link('c', { x: -0.001, y: 1 / 3 }, { x: 10.005, y: -2.5 }))('c');
    expect(connectorSvg(path)).toBe('M 0 0.33 L 10.01 -2.5');
  });

  it('gives an elbow between shapes facing each other 30 apart stubs of 15', () => {
    const path = pathsOf(['a', 'shape', box(0, 0)], ['b', 'shape', box(130, 50)], link('c', { id: 'a' }, { id: 'b' }, { mode: 'elbow' }))('c');
    expect(path.points).toEqual([
      { x: 100, y: 50 },
      { x: 115, y: 50 },
      { x: 115, y: 100 },
      { x: 130, y: 100 },
    ]);
  });

  it('routes an elbow around the end boxes when the direct way runs through one', () => {
    const path = pathsOf(
      ['a', 'shape', box(0, 0)],
      ['b', 'shape', box(200, 0)],
      link('c', { id: 'a', side: 'right' }, { id: 'b', side: 'right' }, { mode: 'elbow' }),
    )('c');
    expect(path.points).toEqual([
      { x: 100, y: 50 },
      { x: 124, y: 50 },
      { x: 124, y: -24 },
      { x: 324, y: -24 },
      { x: 324, y: 50 },
      { x: 300, y: 50 },
    ]);
  });

  it('keeps elbows out of both end boxes whichever way they face', () => {
    const sides = ['top', 'right', 'bottom', 'left'];
    for (const fromSide of sides) {
      for (const toSide of sides) {
        for (const [bx, by] of [[300, 0], [0, 300], [300, 300], [-300, -150], [60, 150]]) {
          const path = pathsOf(
            ['a', 'shape', box(0, 0)],
            ['b', 'shape', box(bx, by)],
            link('c', { id: 'a', side: fromSide }, { id: 'b', side: toSide }, { mode: 'elbow' }),
          )('c');
          const label = `${fromSide} → ${toSide}, b at ${bx},${by}`;
          for (let i = 1; i < path.points.length; i++) {
            const [p, q] = [path.points[i - 1], path.points[i]];
            expect(p.x === q.x || p.y === q.y, label).toBe(true);
          }
          // The fallback path without avoidance is the only one allowed through a box.
          if (path.points.length > 3) {
            expect(passesThrough(path.points, grow(box(0, 0), -1)), label).toBe(false);
            expect(passesThrough(path.points, grow(box(bx, by), -1)), label).toBe(false);
          }
        }
      }
    }
  });

  it('draws two elbows between the same shapes 12 apart', () => {
    const path = pathsOf(
      ['a', 'shape', box(0, 0)],
      ['b', 'shape', box(300, 200)],
      link('c1', { id: 'a' }, { id: 'b' }, { mode: 'elbow' }),
      link('c2', { id: 'a' }, { id: 'b' }, { mode: 'elbow' }),
    );
    const middleX = (id: string) => path(id).points[1].x;
    expect(middleX('c2') - middleX('c1')).toBeCloseTo(12, 9);
  });

  it('bends two curves between the same shapes 6 to each side of the straight line', () => {
    const path = pathsOf(
      ['a', 'shape', box(0, 0)],
      ['b', 'shape', box(400, 0)],
      link('c1', { id: 'a' }, { id: 'b' }, { mode: 'curve' }),
      link('c2', { id: 'b' }, { id: 'a' }, { mode: 'curve' }),
    );
    const shifts = ['c1', 'c2'].map((id) => {
      const { curve, start, end, startDir } = path(id);
      const t = Math.max(30, 0.4 * Math.hypot(end.x - start.x, end.y - start.y));
      return curve![1].y - (start.y + startDir.y * t);
    });
    expect(shifts[0]).toBeCloseTo(-shifts[1], 9);
    expect(Math.abs(shifts[0])).toBeCloseTo(6, 9);
    expect(connectorSvg(path('c1'))).toMatch(/^M [\d.]+ [\d.]+ C /);
    expect(path('c1').points).toHaveLength(33);
  });

  it('follows a route lane, detouring 32 past the box when the lane lies behind the stub', () => {
    const elements = (at: number): Spec[] => [
      ['a', 'shape', box(0, 0)],
      ['b', 'shape', box(300, 200)],
      link('c', { id: 'a' }, { id: 'b' }, { mode: 'elbow', route: { lanes: [{ d: 'v', at }] } }),
    ];
    expect(pathsOf(...elements(150))('c').points).toEqual([
      { x: 100, y: 50 },
      { x: 150, y: 50 },
      { x: 150, y: 250 },
      { x: 300, y: 250 },
    ]);
    expect(pathsOf(...elements(50))('c').points).toEqual([
      { x: 100, y: 50 },
      { x: 124, y: 50 },
      { x: 124, y: 132 },
      { x: 50, y: 132 },
      { x: 50, y: 250 },
      { x: 300, y: 250 },
    ]);
  });

  it('draws a route that lost an end automatically', () => {
    const path = pathsOf(['a', 'shape', box(0, 0)], link('c', { id: 'a' }, { x: 400, y: 50 }, { mode: 'elbow', route: { lanes: [{ d: 'v', at: 10 }] } }))('c');
    expect(path.points).toEqual([
      { x: 100, y: 50 },
      { x: 400, y: 50 },
    ]);
  });
});

describe('arrowheads and labels', () => {
  it.each([
    ['none', null],
    ['dot', { dot: { x: 100, y: 0 }, radius: 5 }],
    ['arrow', { points: [{ x: 90, y: 5 }, { x: 100, y: 0 }, { x: 90, y: -5 }] }],
    ['triangle', { points: [{ x: 90, y: 5 }, { x: 100, y: 0 }, { x: 90, y: -5 }] }],
  ] as const)('draws a %s head', (kind, expected) => {
    expect(arrowhead(kind, { x: 100, y: 0 }, { x: 1, y: 0 }, 10)).toEqual(expected);
  });

  it('centres the label box on its fraction of the path, and has none for a blank label', () => {
    const path = pathsOf(link('c', { x: 0, y: 0 }, { x: 200, y: 0 }))('c');
    const measure = () => ({ w: 40, h: 10 });
    expect(labelBox(path, 'Yes', 's', 0.25, measure)).toEqual({ x: 22, y: -13, w: 56, h: 26 });
    expect(labelBox(path, '  ', 's', 0.5, measure)).toBeNull();
  });

  it('finds the fraction of the path nearest to a dragged label', () => {
    const path = pathsOf(['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 200)], link('c', { id: 'a' }, { id: 'b' }, { mode: 'elbow' }))('c');
    // The elbow runs 100 right, 200 down, 100 right: 400 in all.
    expect(labelFraction(path, { x: 230, y: 150 })).toBeCloseTo(0.5, 9);
    expect(labelFraction(path, { x: -50, y: 40 })).toBe(0);
    expect(labelFraction(path, { x: 900, y: 900 })).toBe(1);
  });
});
