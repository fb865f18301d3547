import { describe, expect, it } from 'vitest';
import { canvasElements } from '../canvas/test-canvas';
import { effectiveBox } from '../canvas/geometry/box';
import { exportDetails, exportPlan, exportScale, filePlace } from './export-plan';
import { deletePlan, elementName, marqueeSelection, PAGE_NOT_DELETABLE, selectionAnnouncement, tabTarget } from './selection';

const board = canvasElements(
  ['page', 'note', { field: 'content', x: 0, y: 0, w: 720, h: 160 }],
  ['n1', 'note', { x: 800, y: 0 }],
  ['t1', 'text', { text: 'Plan', x: 0, y: 300 }],
  ['s1', 'shape', { shape: 'diamond', label: '', x: 300, y: 300 }],
  ['s2', 'shape', { shape: 'ellipse', label: 'Start', x: 600, y: 300 }],
  ['f1', 'frame', { title: 'Ideas', x: 1000, y: 600, w: 400, h: 300 }],
  ['c1', 'connector', { from: { id: 't1' }, to: { x: 5, y: 5 }, label: 'next' }],
  ['c2', 'connector', { from: { id: 's1', side: 'left' }, to: { id: 'f1' }, label: 'on' }],
  ['c3', 'connector', { from: { id: 's2' }, to: { id: 't1' } }],
);
const byId = (id: string) => board.find((e) => e.id === id);

describe('element names', () => {
  it.each([
    ['page', 'Note: Trip'],
    ['n1', 'Note'],
    ['t1', 'Text: Plan'],
    ['s1', 'Diamond'],
    ['s2', 'Ellipse: Start'],
    ['f1', 'Frame: Ideas'],
    ['c1', 'Connector from Plan to a point: next'],
    ['c2', 'Connector from Diamond to Ideas: on'],
    ['c3', 'Connector'],
  ])('%s is named %j', (id, name) => {
    expect(elementName(byId(id)!, { pageTitle: 'Trip', byId })).toBe(name);
  });

  it('names an untitled page note and announces the selection', () => {
    const context = { pageTitle: '', byId };
    expect(elementName(byId('page')!, context)).toBe('Note: Untitled');
    expect(selectionAnnouncement(['s2'], context)).toBe('Selected: Ellipse: Start');
    expect(selectionAnnouncement(['s2', 't1', 'c3'], context)).toBe('3 elements selected');
    expect(selectionAnnouncement([], context)).toBe('');
  });
});

describe('selection rules', () => {
  it.each([
    ['replaces the selection', ['a', 'b'], ['c'], false, ['c']],
    ['adds with Shift, each once', ['a', 'b'], ['b', 'c'], true, ['a', 'b', 'c']],
    ['touching nothing clears', ['a'], [], false, []],
  ])('a marquee %s', (_name, before, touched, additive, after) => {
    expect(marqueeSelection(before, touched, additive)).toEqual(after);
  });

  it.each([
    ['the page note and a shape: the shape goes, with the notice', ['page', 's1'], ['s1'], PAGE_NOT_DELETABLE],
    ['only the page note: nothing goes', ['page'], [], PAGE_NOT_DELETABLE],
    ['shapes only: all go quietly', ['s1', 's2'], ['s1', 's2'], null],
  ])('deleting %s', (_name, selection, ids, notice) => {
    expect(deletePlan(selection)).toEqual({ ids, notice });
  });

  it('tabs through the elements in reading order, wrapping round', () => {
    const few = board.filter((e) => ['page', 'n1', 't1', 's1'].includes(e.id));
    expect(tabTarget(few, [], false)).toBe('page');
    expect(tabTarget(few, [], true)).toBe('s1');
    expect(tabTarget(few, ['page'], false)).toBe('n1');
    expect(tabTarget(few, ['s1'], false)).toBe('page');
    expect(tabTarget(few, ['t1'], true)).toBe('n1');
    expect(tabTarget([], [], false)).toBeNull();
  });
});

describe('image export', () => {
  const boxOf = (e: (typeof board)[number]) => effectiveBox(e);
  const exported = canvasElements(
    ['page', 'note', { field: 'content', x: 0, y: 0, w: 720, h: 160 }],
    ['f1', 'frame', { title: 'Ideas', x: 1000, y: 600, w: 400, h: 300 }],
    ['in', 'shape', { x: 1100, y: 700, w: 50, h: 50 }],
    ['out', 'shape', { x: 0, y: 300, w: 100, h: 100 }],
  );

  it.each([
    ['one frame: its bounds, its title and its contents', ['f1'], ['f1', 'in'], { x: 1000, y: 600, w: 400, h: 300 }, 'Ideas'],
    ['a shape and the page note: the shape grown by 16', ['page', 'out'], ['out'], { x: -16, y: 284, w: 132, h: 132 }, 'Selection'],
    ['a frame and a shape: all bounds grown', ['f1', 'out'], ['f1', 'in', 'out'], { x: -16, y: 284, w: 1432, h: 632 }, 'Selection'],
  ])('plans %s', (_name, selection, ids, area, name) => {
    const plan = exportPlan(exported, selection, boxOf)!;
    expect(plan.elements.map((e) => e.id).sort()).toEqual([...ids].sort());
    expect(plan.area).toEqual(area);
    expect(plan.name).toBe(name);
  });

  it('has nothing to export without a selection or with the page note alone', () => {
    expect(exportPlan(exported, [], boxOf)).toBeNull();
    expect(exportPlan(exported, ['page'], boxOf)).toBeNull();
  });

  it.each([
    ['a small area at ratio 1', { w: 100, h: 100 }, 1, { scale: 2, scaledDown: false, w: 200, h: 200 }],
    ['a small area at ratio 2, held at 3', { w: 100, h: 100 }, 2, { scale: 3, scaledDown: false, w: 300, h: 300 }],
    ['a ratio below 1 counts as 1', { w: 100, h: 100 }, 0.5, { scale: 2, scaledDown: false, w: 200, h: 200 }],
    ['a long strip, held by the side limit', { w: 5000, h: 100 }, 1, { scale: 1.6384, scaledDown: true, w: 8192, h: 164 }],
    ['a large square, held by the area limit', { w: 3000, h: 3000 }, 1, { scale: Math.sqrt(16e6 / 9e6), scaledDown: true, w: 4000, h: 4000 }],
  ])('scales %s', (_name, area, ratio, expected) => {
    const got = exportScale(area, ratio)!;
    expect(got.scale).toBeCloseTo(expected.scale);
    expect({ ...got, scale: expected.scale }).toEqual(expected);
  });

  it('refuses an area that would go below scale 1 and words the details', () => {
    expect(exportScale({ w: 10000, h: 100 }, 1)).toBeNull();
    const scaled = exportScale({ w: 5000, h: 100 }, 1)!;
    expect(exportDetails(0, false, scaled)).toBe('Scaled down to 8192 x 164 px');
    expect(exportDetails(1, true, scaled)).toBe('1 image from another site was left out. Some notes are shown as previews. Scaled down to 8192 x 164 px');
    expect(exportDetails(3, false, exportScale({ w: 10, h: 10 }, 1)!)).toBe('3 images from another site were left out');
  });

  it('places files 24 units apart diagonally', () => {
    expect([0, 1, 2].map((i) => filePlace({ x: 10, y: 20 }, i))).toEqual([{ x: 10, y: 20 }, { x: 34, y: 44 }, { x: 58, y: 68 }]);
  });
});
