import { describe, expect, it } from 'vitest';
import { canvasElements } from '../test-canvas';
import { elementsInFrame, hitTest, marquee } from './hit-test';
import { CanvasScene } from './scene';

function scene(...elements: Parameters<typeof canvasElements>) {
  return new CanvasScene(canvasElements(...elements));
}

const shape = (shapeKind: string, fill = 'default') => ({ x: 0, y: 0, w: 100, h: 100, shape: shapeKind, fill });

describe('hitTest', () => {
  it.each<[string, Parameters<typeof canvasElements>[0], { x: number; y: number }, boolean]>([
    ['the empty inside of a frame', ['f', 'frame', { x: 0, y: 0, w: 400, h: 300 }], { x: 200, y: 150 }, false],
    ['a frame title bar', ['f', 'frame', { x: 0, y: 0, w: 400, h: 300 }], { x: 10, y: -10 }, true],
    ['above a frame past its title bar', ['f', 'frame', { x: 0, y: 0, w: 400, h: 300 }], { x: 300, y: -10 }, false],
    ['just inside a frame edge', ['f', 'frame', { x: 0, y: 0, w: 400, h: 300 }], { x: 5, y: 150 }, true],
    ['inside a filled rect', ['s', 'shape', shape('rect')], { x: 50, y: 50 }, true],
    ['inside an open rect', ['s', 'shape', shape('rect', 'none')], { x: 50, y: 50 }, false],
    ['near an open rect edge', ['s', 'shape', shape('rect', 'none')], { x: 50, y: 6 }, true],
    ['the box corner of a filled ellipse', ['s', 'shape', shape('ellipse')], { x: 8, y: 8 }, false],
    ['the box corner of a filled diamond', ['s', 'shape', shape('diamond')], { x: 15, y: 15 }, false],
    ['the top corner beside a triangle', ['s', 'shape', shape('triangle')], { x: 10, y: 10 }, false],
    ['the bottom of a triangle', ['s', 'shape', shape('triangle')], { x: 10, y: 95 }, true],
    ['the cut corner of a rounded rect', ['s', 'shape', shape('rounded')], { x: -1, y: -1 }, false],
    ['a note', ['n', 'note', { x: 0, y: 0 }], { x: 359, y: 119 }, true],
    ['a pen line, within half its width', ['p', 'pen', { x: 0, y: 0, w: 100, h: 4, points: [0, 0, 0.5, 100, 0, 0.5] }], { x: 50, y: 3 }, true],
    ['beside a pen line', ['p', 'pen', { x: 0, y: 0, w: 100, h: 4, points: [0, 0, 0.5, 100, 0, 0.5] }], { x: 50, y: 8 }, false],
    ['a connector line, within half its width', ['c', 'connector', { from: { x: 0, y: 0 }, to: { x: 100, y: 0 } }], { x: 50, y: 2 }, true],
    ['beside a connector line', ['c', 'connector', { from: { x: 0, y: 0 }, to: { x: 100, y: 0 } }], { x: 50, y: 3 }, false],
    ['a connector label', ['c', 'connector', { from: { x: 0, y: 0 }, to: { x: 100, y: 0 }, label: 'Label' }], { x: 50, y: 15 }, true],
  ])('on %s', (_name, element, point, hit) => {
    expect(hitTest(scene(element), point, 1)?.id ?? null).toBe(hit ? element[0] : null);
  });

  it('takes the topmost element, and a frame always lies below', () => {
    const board = scene(
      ['under', 'shape', { ...shape('rect'), z: 'a1' }],
      ['over', 'shape', { ...shape('rect'), z: 'a2' }],
      ['frame', 'frame', { x: -10, y: -10, w: 200, h: 200, z: 'z9' }],
    );
    expect(hitTest(board, { x: 50, y: 50 }, 1)?.id).toBe('over');
    expect(hitTest(board, { x: -10, y: 50 }, 1)?.id).toBe('frame');
  });

  it('uses measured sizes for notes and texts', () => {
    const board = new CanvasScene(
      canvasElements(['n', 'note', { x: 0, y: 0, h: 120 }], ['t', 'text', { x: 0, y: 500, w: 50, h: 28 }]),
      new Map([
        ['n', 400],
        ['w:t', 300],
      ]),
    );
    expect(hitTest(board, { x: 10, y: 390 }, 0)?.id).toBe('n');
    expect(hitTest(board, { x: 290, y: 510 }, 0)?.id).toBe('t');
  });
});

describe('marquee', () => {
  const board = () =>
    scene(
      ['filled', 'shape', { x: 0, y: 0, w: 100, h: 100, z: 'a1' }],
      ['open', 'shape', { x: 200, y: 0, w: 100, h: 100, fill: 'none', z: 'a2' }],
      ['frame', 'frame', { x: 400, y: 0, w: 300, h: 300, z: 'a0' }],
      ['stroke', 'pen', { x: 0, y: 200, w: 100, h: 100, points: [0, 0, 0.5, 100, 100, 0.5], z: 'a3' }],
      ['link', 'connector', { from: { x: 200, y: 300 }, to: { x: 400, y: 300 }, label: 'Label', z: 'a4' }],
    );

  it.each<[string, { x: number; y: number; w: number; h: number }, 'contain' | 'touch', string[]]>([
    ['a rectangle around two shapes', { x: -1, y: -1, w: 302, h: 102 }, 'contain', ['filled', 'open']],
    ['a rectangle cutting both shapes', { x: 50, y: 50, w: 200, h: 10 }, 'contain', []],
    ['a rectangle cutting both shapes', { x: 50, y: 50, w: 200, h: 10 }, 'touch', ['filled', 'open']],
    ['a rectangle inside the open shape', { x: 220, y: 20, w: 10, h: 10 }, 'touch', []],
    ['a rectangle inside the filled shape', { x: 20, y: 20, w: 10, h: 10 }, 'touch', ['filled']],
    ['a rectangle inside the frame', { x: 450, y: 50, w: 10, h: 10 }, 'touch', []],
    ['a rectangle on the frame title', { x: 410, y: -20, w: 10, h: 10 }, 'touch', ['frame']],
    ['a rectangle in the stroke box, off its line', { x: 70, y: 205, w: 20, h: 20 }, 'touch', []],
    ['a rectangle across the stroke line', { x: 40, y: 240, w: 20, h: 20 }, 'touch', ['stroke']],
    ['a rectangle on the connector label only', { x: 295, y: 310, w: 10, h: 4 }, 'touch', ['link']],
    ['a rectangle around the connector line but not its label', { x: 190, y: 290, w: 220, h: 20 }, 'contain', []],
  ])('%s (%s) takes the right elements', (_name, rect, mode, ids) => {
    expect(marquee(board(), rect, mode).map((e) => e.id)).toEqual(ids);
  });
});

describe('elementsInFrame', () => {
  it('takes the non-frame elements wholly inside, by measured size', () => {
    const elements = canvasElements(
      ['frame', 'frame', { x: 0, y: 0, w: 500, h: 500 }],
      ['inner-frame', 'frame', { x: 10, y: 10, w: 50, h: 50 }],
      ['inside', 'shape', { x: 10, y: 10, w: 50, h: 50 }],
      ['across', 'shape', { x: 480, y: 10, w: 50, h: 50 }],
      ['tall-note', 'note', { x: 10, y: 10, h: 100 }],
    );
    const frame = elements.find((e) => e.id === 'frame')! as Extract<(typeof elements)[number], { type: 'frame' }>;
    expect(elementsInFrame(frame, elements).map((e) => e.id)).toEqual(['inside', 'tall-note']);
    expect(elementsInFrame(frame, elements, new Map([['tall-note', 900]])).map((e) => e.id)).toEqual(['inside']);
  });
});
