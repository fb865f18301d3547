import { describe, expect, it } from 'vitest';
import type { ConnectorElement } from '../element';
import { canvasElements } from '../test-canvas';
import { connectorPath } from './connector-path';
import { dragSegment, segmentSnapTargets, snapTo } from './route-drag';
import { CanvasScene } from './scene';

const lanes = (n: number) => Array.from({ length: n }, (_, i) => ({ d: i % 2 ? 'h' : 'v', at: 100 + i }));

/** Two shapes whose automatic elbow runs right, down at x 200, and right again. */
function board(route?: unknown) {
  const scene = new CanvasScene(
    canvasElements(
      ['a', 'shape', { x: 0, y: 0, w: 100, h: 100 }],
      ['b', 'shape', { x: 300, y: 200, w: 100, h: 100 }],
      ['c', 'connector', { from: { id: 'a' }, to: { id: 'b' }, mode: 'elbow', route }],
    ),
  );
  const connector = scene.elements.get('c') as ConnectorElement;
  return {
    connector,
    drag: (index: number, position: number) => dragSegment(connector, index, position, scene, scene.ports),
    snap: (index: number) => segmentSnapTargets(connector, index, scene, scene.ports),
    points: () => connectorPath(connector, scene, scene.ports).points,
  };
}

describe('dragging elbow segments', () => {
  it('starts from the automatic path', () => {
    expect(board().points()).toEqual([
      { x: 100, y: 50 },
      { x: 200, y: 50 },
      { x: 200, y: 250 },
      { x: 300, y: 250 },
    ]);
  });

  it('stores a lane for a middle segment moved away, with the current sides', () => {
    expect(board().drag(1, 150)).toEqual({ lanes: [{ d: 'v', at: 150 }], from: 'right', to: 'left' });
  });

  it('removes the route when the middle segment goes back to where the router puts it', () => {
    const moved = board({ lanes: [{ d: 'v', at: 150 }] });
    expect(moved.points()[1]).toEqual({ x: 150, y: 50 });
    expect(moved.drag(1, 200)).toBeNull();
  });

  it('puts a lane before the others for the first segment and after them for the last', () => {
    expect(board().drag(0, 20)?.lanes).toEqual([
      { d: 'h', at: 20 },
      { d: 'v', at: 200 },
    ]);
    expect(board().drag(2, 280)?.lanes).toEqual([
      { d: 'v', at: 200 },
      { d: 'h', at: 280 },
    ]);
  });

  it('folds lanes that land on one position together with the lane between them', () => {
    const shaped = board({ lanes: [{ d: 'v', at: 150 }, { d: 'h', at: 150 }, { d: 'v', at: 250 }] });
    expect(shaped.points()).toHaveLength(6);
    expect(shaped.drag(3, 150)?.lanes).toEqual([{ d: 'v', at: 150 }]);
  });

  it('keeps the current route rather than store more than 64 lanes', () => {
    const full = board({ lanes: lanes(64) });
    const route = full.connector.route;
    expect(full.drag(0, -500)).toBe(route);
  });

  it('offers the end points, the attached centres and the other lanes of the axis as snap targets', () => {
    expect(board().snap(1)).toEqual({ axis: 'x', positions: [100, 300, 50, 350] });
    const shaped = board({ lanes: [{ d: 'v', at: 150 }, { d: 'h', at: 150 }, { d: 'v', at: 250 }] });
    expect(shaped.snap(1)?.positions).toEqual([100, 300, 50, 350, 250]);
    expect(snapTo(247, [100, 250], 5)).toBe(250);
    expect(snapTo(240, [100, 250], 5)).toBe(240);
  });
});
