import { describe, expect, it } from 'vitest';
import { canvasElements } from '../canvas/test-canvas';
import { MIXED, styleValue, stylePatches } from './style-model';

const elements = canvasElements(
  ['n', 'note', { color: 'blue' }],
  ['s', 'shape', { stroke: 'blue', fill: 'none', strokeWidth: 2 }],
  ['t', 'text', { color: 'red', bold: true }],
  ['t2', 'text', { color: 'red' }],
  ['c', 'connector', { stroke: 'blue', strokeWidth: 4 }],
);
const pick = (...ids: string[]) => elements.filter((e) => ids.includes(e.id));

describe('style bar values', () => {
  it.each([
    ['a note and a shape share the blue colour (the shape by its stroke)', ['n', 's'], 'color', 'blue'],
    ['a text in red beside them is mixed', ['n', 's', 't'], 'color', MIXED],
    ['fill applies to the shape only', ['n', 's'], 'fill', 'none'],
    ['fill applies to none of two notes', ['n'], 'fill', undefined],
    ['stroke widths differ between shape and connector', ['s', 'c'], 'strokeWidth', MIXED],
    ['bold reads a missing mark as off', ['t', 't2'], 'bold', MIXED],
    ['bold on its own', ['t2'], 'bold', false],
  ])('%s', (_name, ids, key, value) => {
    expect(styleValue(pick(...ids), key as never)).toBe(value);
  });

  it('patches each type through its own field and leaves the others alone', () => {
    const patches = stylePatches(pick('n', 's', 'c', 't'), 'color', 'green').map((p) => ({ ...p, ids: [...p.ids].sort() }));
    expect(patches).toHaveLength(2);
    expect(patches).toEqual(
      expect.arrayContaining([
        { ids: ['n', 't'], patch: { color: 'green' } },
        { ids: ['c', 's'], patch: { stroke: 'green' } },
      ]),
    );
    expect(stylePatches(pick('n', 't'), 'bold', false)).toEqual([{ ids: ['t'], patch: { bold: undefined } }]);
    expect(stylePatches(pick('t2'), 'bold', true)).toEqual([{ ids: ['t2'], patch: { bold: true } }]);
    expect(stylePatches(pick('n'), 'mode', 'curve')).toEqual([]);
  });
});
