import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { ConnectorElement } from '../element';
import { getCanvasElement } from '../surface';
import { canvasDoc } from '../test-canvas';
import { CanvasOpError } from './errors';
import { addCanvasGroup, type CanvasGroup } from './group';

const pageAndFrame = () =>
  canvasDoc(['page', 'note', { x: 0, y: 0, w: 720, h: 160, z: 'a0' }], ['f', 'frame', { x: 0, y: 400, w: 200, h: 200, z: 'a0' }]);

const loose: CanvasGroup['elements'] = [
  { type: 'shape', id: 'g1', x: 0, y: 0, w: 100, h: 50 },
  { type: 'connector', id: 'g2', x: 0, y: 0, from: { id: 'g1' }, to: { x: 300, y: 25 } },
];

describe('placing a prepared group', () => {
  it('moves the whole group, free connector ends too, to its place', () => {
    const doc = pageAndFrame();
    const result = addCanvasGroup(doc, { elements: loose, size: { w: 300, h: 50 }, place: { at: { x: 1000, y: 1000 } } }, { userId: 'bot' });
    expect(result.created).toEqual(['g1', 'g2']);
    expect(getCanvasElement(doc, 'g1')).toMatchObject({ x: 1000, y: 1000 });
    expect((getCanvasElement(doc, 'g2') as ConnectorElement).to).toEqual({ x: 1300, y: 1025 });
    expect(result).toMatchObject({ before: [], pageNoteCreated: false, trace: [{ k: 'add', ids: ['g1', 'g2'] }] });
  });

  it('grows the frame it is placed in and records the frame as it was', () => {
    const doc = pageAndFrame();
    const result = addCanvasGroup(doc, { elements: loose, size: { w: 300, h: 50 }, place: { in: 'f' } }, { userId: 'bot' });
    expect(getCanvasElement(doc, 'g1')).toMatchObject({ x: 24, y: 424 });
    expect(getCanvasElement(doc, 'f')).toMatchObject({ w: 352, h: 200 });
    expect(result.before).toMatchObject([{ id: 'f', fields: { w: 200 } }]);
    expect(result.trace).toEqual([{ k: 'add', ids: ['g1', 'g2', 'f'] }]);
  });

  it('keeps a group with frames out of frames and room for its titles', () => {
    const withFrame: CanvasGroup['elements'] = [{ type: 'frame', id: 'gf', x: 0, y: 0, w: 200, h: 100, title: 'Sub' }];
    const doc = pageAndFrame();
    const state = Y.encodeStateVector(doc);
    expect(() => addCanvasGroup(doc, { elements: withFrame, size: { w: 200, h: 100 }, place: { in: 'f' } }, { userId: 'bot' })).toThrow(
      new CanvasOpError('INVALID_INPUT', "a frame can't be placed with 'in': frames never sit inside frames"),
    );
    expect(Y.encodeStateVector(doc)).toEqual(state);
    addCanvasGroup(doc, { elements: withFrame, size: { w: 200, h: 100 }, place: { below: 'page' } }, { userId: 'bot' });
    // Below the page note by the gap, the title band above the frame included.
    expect(getCanvasElement(doc, 'gf')).toMatchObject({ x: 0, y: 160 + 24 + 32 });
  });
});
