import { describe, expect, it } from 'vitest';
import type { ConnectorElement } from '../element';
import { canvasElements } from '../test-canvas';
import { portKey, resolveSides } from './ports';
import { CanvasScene } from './scene';

type Spec = Parameters<typeof canvasElements>[0];
const box = (x: number, y: number, w = 100, h = 100) => ({ x, y, w, h });
const link = (id: string, from: unknown, to: unknown, extra: Record<string, unknown> = {}): Spec => [id, 'connector', { from, to, ...extra }];

function sidesOf(...elements: Spec[]) {
  const scene = new CanvasScene(canvasElements(...elements));
  return resolveSides(scene.elements.get('c') as ConnectorElement, scene);
}

describe('the sides of connector ends', () => {
  it.each<[string, Spec[], { from: string | null; to: string | null }]>([
    ['side by side', [['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 40)], link('c', { id: 'a' }, { id: 'b' })], { from: 'right', to: 'left' }],
    ['right to left', [['a', 'shape', box(300, 0)], ['b', 'shape', box(0, 40)], link('c', { id: 'a' }, { id: 'b' })], { from: 'left', to: 'right' }],
    ['one above the other', [['a', 'shape', box(0, 0)], ['b', 'shape', box(40, 300)], link('c', { id: 'a' }, { id: 'b' })], { from: 'bottom', to: 'top' }],
    ['overlapping, by the nearest side midpoint', [['a', 'shape', box(0, 0)], ['b', 'shape', box(10, 80)], link('c', { id: 'a' }, { id: 'b' })], { from: 'bottom', to: 'top' }],
    ['a free end', [['a', 'shape', box(0, 0)], link('c', { id: 'a' }, { x: 50, y: -300 })], { from: 'top', to: null }],
    ['a given side', [['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 0)], link('c', { id: 'a', side: 'top' }, { id: 'b' })], { from: 'top', to: 'left' }],
    [
      'the opposite of a given side the box lies beyond',
      [['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 300)], link('c', { id: 'a', side: 'bottom' }, { id: 'b' })],
      { from: 'bottom', to: 'top' },
    ],
    [
      'route sides for ends without one',
      [['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 0)], link('c', { id: 'a' }, { id: 'b' }, { mode: 'elbow', route: { lanes: [{ d: 'h', at: -50 }], from: 'top', to: 'top' } })],
      { from: 'top', to: 'top' },
    ],
    [
      'no route sides when the route is not in force',
      [['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 0)], link('c', { id: 'a' }, { id: 'b' }, { route: { lanes: [{ d: 'h', at: -50 }], from: 'top', to: 'top' } })],
      { from: 'right', to: 'left' },
    ],
    ['an end on a connector', [['a', 'shape', box(0, 0)], link('other', { x: 0, y: 0 }, { x: 1, y: 1 }), link('c', { id: 'a' }, { id: 'other' })], { from: 'right', to: null }],
  ])('%s', (_name, elements, expected) => {
    expect(sidesOf(...elements)).toEqual(expected);
  });
});

describe('ports', () => {
  it('spreads three ends on one side of a rect at 1/3, 1/2 and 2/3, ordered by the other ends', () => {
    const scene = new CanvasScene(
      canvasElements(
        ['r', 'shape', box(0, 0, 100, 300)],
        ['low', 'shape', box(300, 300, 50, 50)],
        ['high', 'shape', box(300, 0, 50, 50)],
        ['mid', 'shape', box(300, 150, 50, 50)],
        link('c1', { id: 'r' }, { id: 'low' }),
        link('c2', { id: 'r' }, { id: 'high' }),
        link('c3', { id: 'r' }, { id: 'mid' }),
      ),
    );
    const at = (id: string) => scene.ports.ends.get(portKey(id, 'from'));
    expect(at('c2')).toMatchObject({ side: 'right', index: 0, count: 3 });
    [100, 150, 200].forEach((y, i) => expect(at(['c2', 'c3', 'c1'][i])!.point.y).toBeCloseTo(y, 9));
    expect(at('c1')!.point.x).toBe(100);
  });

  it('moves several ends onto the outline of an ellipse, a lone end stays at the middle', () => {
    const scene = new CanvasScene(
      canvasElements(
        ['e', 'shape', { ...box(0, 0, 100, 100), shape: 'ellipse' }],
        ['a', 'shape', box(300, -200)],
        ['b', 'shape', box(300, 200)],
        ['lone', 'shape', box(0, 300)],
        link('c1', { id: 'e', side: 'right' }, { id: 'a' }),
        link('c2', { id: 'e', side: 'right' }, { id: 'b' }),
        link('c3', { id: 'e' }, { id: 'lone' }),
      ),
    );
    const point = scene.ports.ends.get(portKey('c1', 'from'))!.point;
    expect(((point.x - 50) / 50) ** 2 + ((point.y - 50) / 50) ** 2).toBeCloseTo(1, 9);
    expect(point.x).toBeLessThan(100);
    expect(scene.ports.ends.get(portKey('c3', 'from'))!.point).toEqual({ x: 50, y: 100 });
  });

  it('gives connectors between one pair of elements offsets 12 apart, in either direction', () => {
    const offsets = (count: number) => {
      const links = Array.from({ length: count }, (_, i) => (i % 2 ? link(`c${i}`, { id: 'b' }, { id: 'a' }) : link(`c${i}`, { id: 'a' }, { id: 'b' })));
      return new CanvasScene(canvasElements(['a', 'shape', box(0, 0)], ['b', 'shape', box(300, 0)], ...links)).ports.offsets;
    };
    expect(offsets(1).size).toBe(0);
    expect([...offsets(2).values()]).toEqual([-6, 6]);
    expect([...offsets(3).entries()]).toEqual([
      ['c0', -12],
      ['c1', 0],
      ['c2', 12],
    ]);
  });
});
