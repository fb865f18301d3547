import { describe, expect, it } from 'vitest';
import { canvasElements } from '../canvas/test-canvas';
import { frameBlockLayout, frameList, gridSpacing } from './frame-layout';

describe('frames drawn in a page', () => {
  it.each([
    ['a wide frame in a 700-pixel column', 700, { w: 2000, h: 500 }, { scale: 0.35, height: 175, left: 0 }],
    ['a small frame, held at scale 2 and centred', 700, { w: 100, h: 100 }, { scale: 2, height: 200, left: 250 }],
    ['a tall frame, held at 560 pixels', 700, { w: 400, h: 1200 }, { scale: 560 / 1200, height: 560, left: (700 - 400 * (560 / 1200)) / 2 }],
    ['a column not measured yet', 0, { w: 400, h: 300 }, { scale: 0, height: 0, left: 0 }],
    ['a frame under one unit counts as one', 10, { w: 0, h: 0 }, { scale: 2, height: 2, left: 4 }],
  ])('%s', (_name, width, frame, layout) => {
    const got = frameBlockLayout(width, frame);
    expect(got.scale).toBeCloseTo(layout.scale, 4);
    expect(got.height).toBeCloseTo(layout.height, 4);
    expect(got.left).toBeCloseTo(layout.left, 4);
  });

  it.each([
    [0.25, 12],
    [0.1, 19.2],
    [1, 24],
    [2, 48],
  ])('draws the grid at scale %s every %s pixels', (scale, spacing) => {
    expect(gridSpacing(scale)).toBeCloseTo(spacing);
  });

  it('lists the frames in rows of 24 units, left to right, then by id', () => {
    const elements = canvasElements(
      ['b', 'frame', { title: 'Second row', x: 0, y: 30 }],
      ['a', 'frame', { title: 'Right', x: 500, y: 10 }],
      ['c', 'frame', { title: 'Left', x: 0, y: 23 }],
      ['d', 'frame', { title: 'Tie', x: 0, y: 0 }],
      ['s', 'shape', { x: 0, y: 0 }],
    );
    expect(frameList(elements)).toEqual([
      { frameId: 'c', title: 'Left' },
      { frameId: 'd', title: 'Tie' },
      { frameId: 'a', title: 'Right' },
      { frameId: 'b', title: 'Second row' },
    ]);
  });
});
