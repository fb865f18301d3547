import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements } from '../edits/add';
import { listCanvasElements } from '../surface';
import { converterMessage, imageNotice, skippedNotice } from './insert-messages';
import { skeletonToCanvas } from './skeleton';

const box = (id: string, x: number, extra: Record<string, unknown> = {}) => ({ type: 'rectangle', id, x, y: 0, width: 100, height: 50, ...extra });

describe('drawing skeletons as canvas elements', () => {
  it('maps boxes to shapes with their look and label, centred on the point', () => {
    const { elements, report } = skeletonToCanvas(
      [
        box('a', 0, { roundness: { type: 3 }, backgroundColor: '#ffc9c9', strokeColor: '#1971c2', strokeWidth: 4, strokeStyle: 'dotted', label: { text: 'Start', fontSize: 20 } }),
        { type: 'ellipse', id: 'b', x: 200, y: 50, width: 100, height: 50 },
        { type: 'diamond', id: 'c', x: 400, y: 0, width: 80, height: 80, strokeStyle: 'wavy' },
      ],
      { x: 1000, y: 1000 },
    );
    expect(report).toEqual({ created: 3, skipped: 0 });
    expect(elements.map(({ type, shape, x, y, w, h }) => ({ type, shape, x, y, w, h }))).toEqual([
      { type: 'shape', shape: 'rounded', x: 760, y: 950, w: 100, h: 50 },
      { type: 'shape', shape: 'ellipse', x: 960, y: 1000, w: 100, h: 50 },
      { type: 'shape', shape: 'diamond', x: 1160, y: 950, w: 80, h: 80 },
    ]);
    expect(elements[0]).toMatchObject({ fill: 'red', stroke: 'blue', strokeWidth: 4, strokeStyle: 'dotted', label: 'Start', labelSize: 'l' });
    expect(elements[1]).toMatchObject({ fill: 'none', stroke: 'default', strokeWidth: 2, label: '', labelSize: 'm' });
    expect(elements[2]).toMatchObject({ strokeStyle: 'solid' });
  });

  it('attaches arrows to the boxes they name and frees the rest, with the mapped heads and mode', () => {
    const { elements } = skeletonToCanvas(
      [
        box('a', 0),
        box('b', 300),
        { type: 'arrow', x: 100, y: 25, points: [[0, 0], [200, 0]], start: { id: 'a' }, end: { id: 'b' }, label: { text: 'go', labelPosition: 0.95 } },
        { type: 'arrow', x: 0, y: 100, points: [[0, 0], [50, 0], [50, 60]], start: { id: 'a' }, end: { id: 'nobody' }, startArrowhead: 'circle_outline', endArrowhead: null },
        { type: 'arrow', x: 0, y: 200, points: [[0, 0], [40, 30], [80, 0]], endArrowhead: 'triangle_outline' },
        { type: 'line', x: 0, y: 300, points: [[0, 0], [100, 0]], start: { id: 'a' } },
      ],
      { x: 0, y: 0 },
      { origin: 'top-left', kind: 'flowchart' },
    );
    const [a, b, attached, half, curve, line] = elements;
    expect(attached).toMatchObject({ from: { id: a.id }, to: { id: b.id }, mode: 'elbow', startArrow: 'none', endArrow: 'arrow', label: 'go', labelPos: 0.9 });
    expect(half).toMatchObject({ from: { id: a.id }, to: { x: 50, y: 160 }, mode: 'elbow', startArrow: 'dot', endArrow: 'none' });
    expect(curve).toMatchObject({ from: { x: 0, y: 200 }, to: { x: 80, y: 200 }, mode: 'curve', endArrow: 'triangle' });
    expect(line).toMatchObject({ from: { x: 0, y: 300 }, to: { x: 100, y: 300 }, mode: 'straight', startArrow: 'none', endArrow: 'none' });
  });

  it('keeps a two-point arrow straight outside flowcharts and state diagrams', () => {
    const { elements } = skeletonToCanvas([box('a', 0), box('b', 300), { type: 'arrow', x: 100, y: 25, points: [[0, 0], [200, 0]], start: { id: 'a' }, end: { id: 'b' } }], { x: 0, y: 0 });
    expect(elements[2]).toMatchObject({ mode: 'straight' });
  });

  it('reads texts, frames and uploaded images, and counts what it cannot read', () => {
    const { elements, report } = skeletonToCanvas(
      [
        { type: 'text', x: 0, y: 0, text: 'Title', fontSize: 40, textAlign: 'center', strokeColor: '#2f9e44' },
        { type: 'text', x: 0, y: 100, text: '   ' },
        { type: 'frame', x: 0, y: 200, width: 300, height: 200 },
        { type: 'image', id: 'pic', x: 400, y: 0, width: 80, height: 60, fileId: 'f1' },
        { type: 'image', x: 400, y: 100, width: 80, height: 60, fileId: 'missing' },
        { type: 'arrow', x: 0, y: 0, points: [[0, 0]] },
        { type: 'star', x: 0, y: 0 },
        box('nox', Number.NaN),
        'not an element',
      ],
      { x: 0, y: 0 },
      { origin: 'top-left', images: { f1: { src: 'blob:' + 'a'.repeat(64) } } },
    );
    expect(report).toEqual({ created: 3, skipped: 6 });
    // Without a width and height the box is measured at the nearest size, 44 px.
    expect(elements[0]).toMatchObject({ type: 'text', size: 'xl', align: 'center', color: 'green', w: 128, h: 58 });
    expect(elements[1]).toMatchObject({ type: 'frame', title: '', w: 300, h: 200 });
    expect(elements[2]).toMatchObject({ type: 'image', src: 'blob:' + 'a'.repeat(64), naturalW: 80, naturalH: 60 });
  });

  it('gives elements the canvas adds as they are', () => {
    const doc = new Y.Doc();
    const { elements } = skeletonToCanvas([box('a', 0), box('b', 300), { type: 'arrow', x: 100, y: 25, points: [[0, 0], [200, 0]], start: { id: 'a' }, end: { id: 'b' } }], { x: 0, y: 0 });
    expect(addCanvasElements(doc, elements, 'u1')).toEqual(elements.map((e) => e.id));
    expect(listCanvasElements(doc).filter((e) => e.type !== 'note')).toHaveLength(3);
  });
});

describe('insert messages', () => {
  it.each([
    ['', 'This diagram could not be converted.'],
    ['Parse error on line 2:\n...\nExpecting NEWLINE\n\n', 'Expecting NEWLINE'],
    ['x'.repeat(250), 'x'.repeat(200) + '…'],
  ])('shortens the converter message %j', (message, shown) => {
    expect(converterMessage(message)).toBe(shown);
  });

  it.each([
    ['pie', 'Pie charts are inserted as an image.'],
    ['xychart-beta', 'XY charts are inserted as an image.'],
    ['C4Context', 'C4 diagrams are inserted as an image.'],
    ['constructor', 'This diagram type is inserted as an image.'],
    [null, 'This diagram type is inserted as an image.'],
  ])('names %s pictures', (word, notice) => {
    expect(imageNotice(word)).toBe(notice);
  });

  it('counts parts left out', () => {
    expect([skippedNotice(1), skippedNotice(3)]).toEqual([
      '1 part of this diagram could not be converted and was left out.',
      '3 parts of this diagram could not be converted and were left out.',
    ]);
  });
});
