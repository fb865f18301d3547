import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { allBlocks, block, container, pageDoc, pageSchema, readFragment, writeFragment } from '../../editor/schema';
import type { CanvasElement, ConnectorElement } from '../element';
import { getCanvasElement, listCanvasElements } from '../surface';
import { addCanvasElements } from './add';
import { alignCanvasElements, distributeCanvasElements } from './arrange';
import { deleteCanvasElements } from './delete';
import { duplicateCanvasElements } from './duplicate';
import { moveCanvasElements, resizeCanvasElement } from './move';
import { setMeasuredTextSize, updateCanvasElement } from './update';
import { changeDrawOrder, type ZMove } from './z-order';

const el = (doc: Y.Doc, id: string) => getCanvasElement(doc, id)!;
const connector = (doc: Y.Doc, id: string) => el(doc, id) as ConnectorElement;

function countWrites(doc: Y.Doc, run: () => void): number {
  let writes = 0;
  const count = () => writes++;
  doc.on('update', count);
  run();
  doc.off('update', count);
  return writes;
}

/** A frame holding a shape, a second shape outside, a connector between the shapes, a free connector. */
function board() {
  const doc = new Y.Doc();
  const [frame, inside, outside] = addCanvasElements(
    doc,
    [
      { type: 'frame', x: 0, y: 0, w: 400, h: 400 },
      { type: 'shape', x: 50, y: 50, w: 100, h: 100 },
      { type: 'shape', x: 600, y: 50, w: 100, h: 100 },
    ],
    'u1',
  );
  const [link, loose] = addCanvasElements(
    doc,
    [
      { type: 'connector', from: { id: inside }, to: { id: outside }, mode: 'elbow', route: { lanes: [{ d: 'v', at: 400 }] } },
      { type: 'connector', from: { x: 1000, y: 1000 }, to: { x: 1100, y: 1000 } },
    ],
    'u1',
  );
  return { doc, frame, inside, outside, link, loose };
}

describe('moving and resizing', () => {
  it('takes a frame contents along, moves free ends and route lanes, and re-routes', () => {
    const { doc, frame, inside, outside, link, loose } = board();
    moveCanvasElements(doc, [frame, loose], 10, 20);
    expect(el(doc, inside)).toMatchObject({ x: 60, y: 70 });
    expect(el(doc, outside)).toMatchObject({ x: 600, y: 50 });
    expect(connector(doc, loose)).toMatchObject({ from: { x: 1010, y: 1020 }, x: 1010, y: 1020 });
    expect(connector(doc, link).route?.lanes).toEqual([{ d: 'v', at: 400 }]);
    moveCanvasElements(doc, [link], 5, 0);
    expect(connector(doc, link).route?.lanes).toEqual([{ d: 'v', at: 405 }]);
  });

  it('resizes a text into a wrapping one, whose later measured width changes nothing', () => {
    const doc = new Y.Doc();
    const [text] = addCanvasElements(doc, [{ type: 'text', w: 100 }], 'u1');
    resizeCanvasElement(doc, text, { x: 5, y: 5, w: 300, h: 50 });
    expect(el(doc, text)).toMatchObject({ x: 5, w: 300, h: 50, wrap: true });
    setMeasuredTextSize(doc, text, { w: 80, h: 50 });
    expect(el(doc, text).w).toBe(300);
  });

  it('keeps note and audio heights and refuses connectors', () => {
    const { doc, link } = board();
    const [note] = addCanvasElements(doc, [{ type: 'note' }], 'u1');
    resizeCanvasElement(doc, note, { x: 0, y: 0, w: 100, h: 900 });
    expect(el(doc, note)).toMatchObject({ w: 240, h: 120 });
    expect(resizeCanvasElement(doc, link, { x: 0, y: 0, w: 1, h: 1 })).toBe(false);
  });
});

describe('deleting', () => {
  it('frees a connector end where the deleted shape port was', () => {
    const { doc, inside, outside, link } = board();
    updateCanvasElement(doc, link, { mode: 'straight' });
    deleteCanvasElements(doc, [outside]);
    const kept = connector(doc, link);
    expect(kept.from).toEqual({ id: inside });
    expect(kept.to).toEqual({ x: 600, y: 100 });
    expect(kept).toMatchObject({ x: 150, y: 100, w: 450, h: 0 });
  });

  it('never deletes the page note, and empties a deleted note fragment', () => {
    const doc = new Y.Doc();
    const [note] = addCanvasElements(doc, [{ type: 'note' }], 'u1');
    writeFragment(doc.getXmlFragment(`note:${note}`), pageDoc([container(block('paragraph', {}, [pageSchema.text('x')]))]));
    expect(deleteCanvasElements(doc, ['page', note, 'missing'])).toEqual([note]);
    expect(doc.getXmlFragment(`note:${note}`).length).toBe(0);
    expect(listCanvasElements(doc).map((e) => e.id)).toEqual(['page']);
  });
});

describe('duplicating', () => {
  it('copies a connector alone onto the same two elements, its route shifted', () => {
    const { doc, inside, outside, link } = board();
    const [copy] = duplicateCanvasElements(doc, [link], 'u2');
    expect(connector(doc, copy)).toMatchObject({ from: { id: inside }, to: { id: outside }, route: { lanes: [{ d: 'v', at: 424 }] } });
  });

  it('copies a frame with its contents, joining the copies, above the originals', () => {
    const { doc, frame, inside, link, outside } = board();
    updateCanvasElement(doc, link, { to: { id: inside } });
    const before = listCanvasElements(doc);
    const copies = duplicateCanvasElements(doc, [frame], 'u2');
    expect(copies).toHaveLength(3);
    const [frameCopy, insideCopy, linkCopy] = copies.map((id) => el(doc, id));
    expect(frameCopy).toMatchObject({ x: 24, y: 24 });
    expect(insideCopy).toMatchObject({ x: 74, y: 74 });
    expect((linkCopy as ConnectorElement).to).toEqual({ id: insideCopy.id });
    const tops = (type: (e: CanvasElement) => boolean) => before.filter(type).map((e) => e.z).sort().pop()!;
    expect(frameCopy.z > tops((e) => e.type === 'frame')).toBe(true);
    expect(insideCopy.z > tops((e) => e.type !== 'frame')).toBe(true);
    expect(el(doc, outside)).toBeTruthy();
  });

  it('gives a duplicated note its own fragment with new block ids, out of page mode', () => {
    const doc = new Y.Doc();
    const [note] = addCanvasElements(doc, [{ type: 'note', showInPage: true, pageOrder: 'a0' }], 'u1');
    writeFragment(doc.getXmlFragment(`note:${note}`), pageDoc([container(block('paragraph', {}, [pageSchema.text('x')]))]));
    const [copy] = duplicateCanvasElements(doc, [note], 'u1');
    const ids = (field: string) => allBlocks(readFragment(doc.getXmlFragment(field))).map((b) => b.container.attrs.id);
    expect(el(doc, copy)).toMatchObject({ field: `note:${copy}` });
    expect(el(doc, copy)).not.toHaveProperty('showInPage');
    expect(ids(`note:${copy}`)).toHaveLength(1);
    expect(ids(`note:${copy}`)).not.toEqual(ids(`note:${note}`));
  });
});

describe('draw order changes', () => {
  function stack() {
    const doc = new Y.Doc();
    const ids = addCanvasElements(doc, [{ type: 'shape' }, { type: 'shape' }, { type: 'shape' }, { type: 'shape' }], 'u1');
    const frames = addCanvasElements(doc, [{ type: 'frame' }, { type: 'frame' }], 'u1');
    const order = () => listCanvasElements(doc).map((e) => e.id);
    const shapes = () => order().filter((id) => ids.includes(id));
    return { doc, ids, frames, order, shapes };
  }

  it.each<[ZMove, number[], number[]]>([
    ['front', [0, 2], [1, 3, 0, 2]],
    ['back', [1, 3], [1, 3, 0, 2]],
    ['forward', [0, 1], [2, 0, 1, 3]],
    ['forward', [0, 3], [1, 0, 2, 3]],
    ['backward', [2, 3], [0, 2, 3, 1]],
  ])('%s of elements %j gives %j', (move, selected, expected) => {
    const { doc, ids, shapes } = stack();
    changeDrawOrder(doc, selected.map((i) => ids[i]), move);
    expect(shapes()).toEqual(expected.map((i) => ids[i]));
  });

  it('gives new keys to the moved run only', () => {
    const { doc, ids, shapes } = stack();
    expect(changeDrawOrder(doc, [ids[0]], 'front')).toEqual([ids[0]]);
    expect(shapes()).toEqual([ids[1], ids[2], ids[3], ids[0]]);
  });

  it('sends the bottom element backward without writing anything', () => {
    const { doc, frames } = stack();
    expect(countWrites(doc, () => changeDrawOrder(doc, [frames[0]], 'backward'))).toBe(0);
    expect(countWrites(doc, () => changeDrawOrder(doc, ['page'], 'backward'))).toBe(0);
  });

  it('reorders frames and other elements each in their own group', () => {
    const { doc, ids, frames, order } = stack();
    changeDrawOrder(doc, [frames[0], ids[3]], 'back');
    expect(order()).toEqual([frames[0], frames[1], ids[3], 'page', ids[0], ids[1], ids[2]]);
  });
});

describe('align and distribute', () => {
  function row() {
    const doc = new Y.Doc();
    const ids = addCanvasElements(
      doc,
      [
        { type: 'shape', x: 0, y: 0, w: 100, h: 50 },
        { type: 'shape', x: 150, y: 30, w: 50, h: 50 },
        { type: 'shape', x: 500, y: 10, w: 100, h: 100 },
      ],
      'u1',
    );
    return { doc, ids, box: (i: number) => el(doc, ids[i]) };
  }

  it.each([
    ['left', 'x', [0, 0, 0]],
    ['right', 'x', [500, 550, 500]],
    ['hcenter', 'x', [250, 275, 250]],
    ['top', 'y', [0, 0, 0]],
    ['bottom', 'y', [60, 60, 10]],
    ['vcenter', 'y', [30, 30, 5]],
  ] as const)('aligns to the %s edge of their bounds', (edge, axis, expected) => {
    const { doc, ids, box } = row();
    alignCanvasElements(doc, ids, edge);
    expect([0, 1, 2].map((i) => box(i)[axis])).toEqual(expected);
  });

  it('distributes the middle units evenly between the first and last', () => {
    const { doc, ids, box } = row();
    distributeCanvasElements(doc, ids, 'horizontal');
    // Span 600, sizes 250: gaps of 175.
    expect([0, 1, 2].map((i) => box(i).x)).toEqual([0, 275, 500]);
  });

  it('does nothing for one element aligned or two distributed, and carries frame contents', () => {
    const { doc, ids } = row();
    expect(countWrites(doc, () => alignCanvasElements(doc, [ids[0]], 'left'))).toBe(0);
    expect(countWrites(doc, () => distributeCanvasElements(doc, [ids[0], ids[1]], 'vertical'))).toBe(0);
    const framed = board();
    alignCanvasElements(framed.doc, [framed.frame, framed.inside, framed.outside], 'top');
    expect(el(framed.doc, framed.inside)).toMatchObject({ x: 50, y: 50 });
    expect(el(framed.doc, framed.outside).y).toBe(0);
  });
});
