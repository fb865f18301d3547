import { describe, expect, it } from 'vitest';
import { CanvasScene } from '../canvas/geometry/scene';
import { canvasElements } from '../canvas/test-canvas';
import type { PenElement } from '../canvas/element';
import { connectorEndAt, makesConnector, strokesErased } from './draw-tools';

const elements = canvasElements(
  ['low', 'shape', { x: 0, y: 0, w: 100, h: 100, z: 'a1' }],
  ['high', 'shape', { x: 50, y: 0, w: 100, h: 100, z: 'a2' }],
  ['frame', 'frame', { x: -500, y: -500, w: 2000, h: 2000, z: 'a0' }],
  ['pen', 'pen', { x: 0, y: 300, w: 100, h: 0, z: 'a3', points: [0, 0, 0.5, 100, 0, 0.5], size: 4 }],
  ['far', 'pen', { x: 0, y: 600, w: 100, h: 0, z: 'a4', points: [0, 0, 0.5, 100, 0, 0.5], size: 2 }],
);
const scene = new CanvasScene(elements);

describe('connector ends', () => {
  it.each([
    ['the topmost element, on the side whose midpoint is near', { x: 100, y: 4 }, 1, undefined, { id: 'high', side: 'top' }],
    ['the element without a side when no midpoint is within 14 pixels', { x: 120, y: 60 }, 1, undefined, { id: 'high' }],
    ['an element whose box grown by 6 pixels holds the pointer', { x: 155, y: 50 }, 1, undefined, { id: 'high', side: 'right' }],
    ['the growth and the side reach counted at the zoom', { x: 160, y: 30 }, 0.5, undefined, { id: 'high', side: 'right' }],
    ['the element below when the first end holds the top one', { x: 60, y: 50 }, 1, 'high', { id: 'low' }],
    ['a rounded point over a frame or a stroke', { x: 20.4, y: 299.6 }, 1, undefined, { x: 20, y: 300 }],
  ])('%s', (_name, point, zoom, exclude, end) => {
    expect(connectorEndAt(scene, point, zoom, exclude)).toEqual(end);
  });

  it('makes no connector of two free ends closer than 6 units', () => {
    expect(makesConnector({ x: 0, y: 0 }, { x: 3, y: 4 })).toBe(false);
    expect(makesConnector({ x: 0, y: 0 }, { x: 6, y: 0 })).toBe(true);
    expect(makesConnector({ id: 'a' }, { x: 0, y: 0 })).toBe(true);
  });
});

describe('eraser', () => {
  const pens = elements.filter((e): e is PenElement => e.type === 'pen');
  it.each([
    ['a path across a stroke', { x: 50, y: 250 }, { x: 50, y: 350 }, 1, ['pen']],
    ['a path passing within 4 pixels plus half the width', { x: -50, y: 305.9 }, { x: -10, y: 305.9 }, 1, []],
    ['the same path closer', { x: -5.9, y: 300 }, { x: -5.9, y: 310 }, 1, ['pen']],
    ['reach counted at the zoom', { x: -9, y: 300 }, { x: -9, y: 300 }, 0.5, ['pen']],
    ['a long sweep taking both strokes', { x: 50, y: 0 }, { x: 50, y: 1000 }, 1, ['pen', 'far']],
  ])('%s', (_name, a, b, zoom, hit) => {
    expect(strokesErased(pens, a, b, zoom)).toEqual(hit);
  });
});
