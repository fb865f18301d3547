import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { columns, database, doc, p, shape, kids } from '../schema/test-notation';
import { dropBlock, dropBlocks, dropBlocksById, type DropPlace } from './block-drop';

/** Drops the block holding `dragged` at the block holding `target`; null when nothing happens. */
function drop(start: PMNode, dragged: string, target: string, place: DropPlace): PMNode | null {
  const state = createEditorState(start);
  const find = (text: string) => allBlocks(state.doc).find((e) => e.block.type.name !== 'column' && e.block.textContent === text)!.pos;
  const findDb = (text: string) => allBlocks(state.doc).find((e) => e.block.attrs.databaseId === text)?.pos;
  const tr = dropBlock(state, findDb(dragged) ?? find(dragged), find(target), place);
  return tr ? state.applyTransaction(tr).state.doc : null;
}

const widths = (d: PMNode) => allBlocks(d).filter((e) => e.block.type.name === 'column').map((e) => e.block.attrs.width);

describe('dropping a block', () => {
  it('moves it above or below another', () => {
    expect(shape(drop(doc(p('a'), p('b'), p('c')), 'a', 'c', 'below')!)).toEqual(shape(doc(p('b'), p('c'), p('a'))));
    expect(shape(drop(doc(p('a'), p('b'), p('c')), 'c', 'a', 'above')!)).toEqual(shape(doc(p('c'), p('a'), p('b'))));
  });

  it('moves a child out, dropping its emptied group', () => {
    expect(shape(drop(doc(p('a', kids(p('child'))), p('b')), 'child', 'b', 'below')!)).toEqual(shape(doc(p('a'), p('b'), p('child'))));
  });

  it('nests it as the first child on the nest zone', () => {
    expect(shape(drop(doc(p('a'), p('b')), 'b', 'a', 'nest')!)).toEqual(shape(doc(p('a', kids(p('b'))))));
    expect(shape(drop(doc(p('a', kids(p('x'))), p('b')), 'b', 'a', 'nest')!)).toEqual(shape(doc(p('a', kids(p('b'), p('x'))))));
  });

  it('makes two columns on a right edge, then a third beside a column', () => {
    const two = drop(doc(p('a'), p('b'), p('c')), 'b', 'a', 'right')!;
    expect(shape(two)).toEqual(shape(doc(columns([p('a')], [p('b')]), p('c'))));
    const three = drop(two, 'c', 'b', 'right')!;
    expect(shape(three)).toEqual(shape(doc(columns({ width: 0.5, blocks: [p('a')] }, { width: 0.25, blocks: [p('b')] }, { width: 0.25, blocks: [p('c')] }))));
  });

  it('puts the dragged block on the left for a left edge', () => {
    expect(shape(drop(doc(p('a'), p('b')), 'b', 'a', 'left')!)).toEqual(shape(doc(columns([p('b')], [p('a')]))));
  });

  it('does nothing on the edge of a column of a 5-column layout', () => {
    const five = doc(columns([p('1')], [p('2')], [p('3')], [p('4')], [p('5')]), p('x'));
    expect(drop(five, 'x', '3', 'right')).toBeNull();
  });

  it('removes a column emptied by moving its block out', () => {
    const moved = drop(doc(columns([p('a')], [p('b')]), p('c')), 'b', 'c', 'below')!;
    expect(shape(moved)).toEqual(shape(doc(columns([p('a')]), p('c'), p('b'))));
    expect(widths(moved)).toEqual([null]);
  });

  it('never puts a database into a column, and refuses drops into itself', () => {
    expect(drop(doc(database('d'), p('a')), 'd', 'a', 'right')).toBeNull();
    expect(drop(doc(columns([p('a')], [p('b')]), database('d')), 'd', 'a', 'below')).toBeNull();
    expect(drop(doc(p('a', kids(p('child')))), 'a', 'child', 'below')).toBeNull();
    expect(drop(doc(p('a'), p('b')), 'a', 'a', 'right')).toBeNull();
  });
});

/** Drops the run of siblings from the block holding `first` to the one holding `last` at the block holding `target`. */
function dropRun(start: PMNode, first: string, last: string, target: string, place: DropPlace): PMNode | null {
  const state = createEditorState(start);
  const entry = (text: string) =>
    allBlocks(state.doc).find((e) => e.block.type.name !== 'column' && (e.block.textContent === text || e.block.attrs.databaseId === text))!;
  const end = entry(last);
  const tr = dropBlocks(state, { from: entry(first).pos, to: end.pos + end.container.nodeSize }, entry(target).pos, place);
  return tr ? state.applyTransaction(tr).state.doc : null;
}

describe('dropping several selected blocks together', () => {
  const abcd = () => doc(p('a'), p('b'), p('c'), p('d'));
  it.each([
    ['below a later block', abcd(), ['a', 'b', 'c', 'below'], doc(p('c'), p('a'), p('b'), p('d'))],
    ['above an earlier block', abcd(), ['c', 'd', 'a', 'above'], doc(p('c'), p('d'), p('a'), p('b'))],
    ['as the first children of a block', doc(p('a', kids(p('x'))), p('b'), p('c')), ['b', 'c', 'a', 'nest'], doc(p('a', kids(p('b'), p('c'), p('x'))))],
    ['as the children of the block before them', abcd(), ['b', 'c', 'a', 'nest'], doc(p('a', kids(p('b'), p('c'))), p('d'))],
    ['out of a child group, which goes with them', doc(p('a', kids(p('x'), p('y'))), p('b')), ['x', 'y', 'b', 'below'], doc(p('a'), p('b'), p('x'), p('y'))],
    ['into one column on a right edge', abcd(), ['b', 'c', 'd', 'right'], doc(p('a'), columns([p('d')], [p('b'), p('c')]))],
    ['into one column on a left edge', abcd(), ['c', 'd', 'a', 'left'], doc(columns([p('c'), p('d')], [p('a')]), p('b'))],
    [
      'into a new column beside a column',
      doc(columns([p('a')], [p('b')]), p('c'), p('d')),
      ['c', 'd', 'b', 'right'],
      doc(columns({ width: 0.5, blocks: [p('a')] }, { width: 0.25, blocks: [p('b')] }, { width: 0.25, blocks: [p('c'), p('d')] })),
    ],
  ] as const)('moves them %s, keeping their order', (_name, start, [first, last, target, place], expected) => {
    expect(shape(dropRun(start, first, last, target, place)!)).toEqual(shape(expected));
  });

  it.each([
    ['a target inside the group', doc(p('a'), p('b', kids(p('child'))), p('c')), ['a', 'b', 'child', 'below']],
    ['a target that is one of them', doc(p('a'), p('b'), p('c')), ['a', 'b', 'b', 'above']],
    ['a place next to themselves', doc(p('a'), p('b'), p('c')), ['b', 'c', 'a', 'below']],
    ['a side drop of a group with a database', doc(p('a'), database('db'), p('c')), ['a', 'db', 'c', 'right']],
    ['a database of the group put into a column', doc(columns([p('x')], [p('y')]), p('a'), database('db')), ['a', 'db', 'x', 'below']],
    ['a sixth column', doc(columns([p('1')], [p('2')], [p('3')], [p('4')], [p('5')]), p('a'), p('b')), ['a', 'b', '3', 'right']],
  ] as const)('refuses %s', (_name, start, [first, last, target, place]) => {
    expect(dropRun(start, first, last, target, place)).toBeNull();
  });

  it('refuses a range that is not a run of siblings', () => {
    const state = createEditorState(doc(p('a', kids(p('x'))), p('b')));
    const entries = allBlocks(state.doc);
    const x = entries.find((e) => e.block.textContent === 'x')!;
    const b = entries.find((e) => e.block.textContent === 'b')!;
    expect(dropBlocks(state, { from: x.pos, to: b.pos + b.container.nodeSize }, b.pos, 'below')).toBeNull();
  });
});

describe('dropping blocks found again by id', () => {
  /** The page with "x" typed in as a first block from elsewhere, as a change arriving during a drag would. */
  function withBlockAddedAbove(state: ReturnType<typeof createEditorState>) {
    const added = state.tr.insert(1, doc(p('from elsewhere')).child(0).child(0));
    return state.applyTransaction(added).state;
  }

  it('lands next to the target where it is at the drop, after blocks were added above it meanwhile', () => {
    const before = createEditorState(doc(p('a'), p('b'), p('c')));
    const blocks = allBlocks(before.doc);
    const dragged = [blocks[0].container];
    const targetId = String(blocks[2].container.attrs.id);
    const now = withBlockAddedAbove(before);
    const tr = dropBlocksById(now, dragged, targetId, 'below')!;
    expect(shape(now.applyTransaction(tr).state.doc)).toEqual(shape(doc(p('from elsewhere'), p('b'), p('c'), p('a'))));
  });

  it('does nothing once the target has gone', () => {
    const state = createEditorState(doc(p('a'), p('b')));
    expect(dropBlocksById(state, [allBlocks(state.doc)[0].container], 'no-such-block', 'below')).toBeNull();
  });
});
