import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { siblingRun, type BlockRun } from '../core/block-run';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { a, attrs, bookmark, columns, database, doc, h, hr, img, kids, p, shape, table } from '../schema/test-notation';
import {
  blocksIntoColumns,
  bookmarkToLink,
  columnCounts,
  deleteBlocks,
  duplicateBlocks,
  fitTableToWidth,
  moveBlocks,
  ownTextBlocks,
  setBlocksColor,
  toggleTableHeader,
} from './block-actions';
import { TURN_INTO_TYPES, turnBlocksInto } from './turn-into';
import type { EditorState, Transaction } from '@tiptap/pm/state';

/** The run from the block whose own text is `first` (or the n-th block) over `count` siblings. */
function runIn(state: EditorState, first: string | number, count = 1): BlockRun {
  const blocks = allBlocks(state.doc);
  const entry = typeof first === 'number' ? blocks[first] : blocks.find((e) => e.block.textContent === first)!;
  let to = entry.pos;
  const $pos = state.doc.resolve(entry.pos);
  for (let i = 0; i < count; i++) to += $pos.parent.child($pos.index() + i).nodeSize;
  return { from: entry.pos, to, nodes: siblingRun(state.doc, entry.pos, to)! };
}

/** Runs the action on the run; the page after, or null when the action gives nothing. */
function act(start: PMNode, first: string | number, count: number, action: (state: EditorState, run: BlockRun) => Transaction | null) {
  const state = createEditorState(start);
  const tr = action(state, runIn(state, first, count));
  return tr ? shape(state.applyTransaction(tr).state.doc) : null;
}

const heading2 = TURN_INTO_TYPES.find((entry) => entry.label === 'Heading 2')!;

describe('block menu actions on one block', () => {
  it('duplicates a block with its children right after it, with new ids', () => {
    const start = doc(p('a', kids(p('b'))), p('c'));
    const state = createEditorState(start);
    const next = state.applyTransaction(duplicateBlocks(state, runIn(state, 'a'))!).state.doc;
    expect(shape(next)).toEqual(shape(doc(p('a', kids(p('b'))), p('a', kids(p('b'))), p('c'))));
    const ids = allBlocks(next).map((e) => e.container.attrs.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('moves a block up and down within its group, and not past its edge', () => {
    expect(act(doc(p('a'), p('b'), p('c')), 'b', 1, (s, r) => moveBlocks(s, r, 'up'))).toEqual(shape(doc(p('b'), p('a'), p('c'))));
    expect(act(doc(p('a'), p('b'), p('c')), 'b', 1, (s, r) => moveBlocks(s, r, 'down'))).toEqual(shape(doc(p('a'), p('c'), p('b'))));
    expect(act(doc(p('a'), p('b')), 'a', 1, (s, r) => moveBlocks(s, r, 'up'))).toBeNull();
    expect(act(doc(p('a'), p('b')), 'b', 1, (s, r) => moveBlocks(s, r, 'down'))).toBeNull();
  });

  it('deletes a block, leaving one empty paragraph on an emptied page and removing an emptied column', () => {
    expect(act(doc(p('a'), p('b')), 'a', 1, deleteBlocks)).toEqual(shape(doc(p('b'))));
    expect(act(doc(p('only')), 'only', 1, deleteBlocks)).toEqual(shape(doc(p())));
    expect(act(doc(p('a', kids(p('b')))), 'b', 1, deleteBlocks)).toEqual(shape(doc(p('a'))));
    expect(act(doc(columns([p('l')], [p('r')])), 'r', 1, deleteBlocks)).toEqual(shape(doc(columns([p('l')]))));
  });

  it('colours a block’s text or background, and Default removes it', () => {
    expect(act(doc(p('a')), 'a', 1, (s, r) => setBlocksColor(s, r, 'background', 'blue'))).toEqual(
      shape(doc(p('a', attrs({ backgroundColor: 'blue' })))),
    );
    expect(act(doc(p('a', attrs({ textColor: 'red' }))), 'a', 1, (s, r) => setBlocksColor(s, r, 'text', 'default'))).toEqual(
      shape(doc(p('a'))),
    );
  });

  it('switches a table’s header row', () => {
    expect(act(doc(table({ headerRow: true }, [['x']])), 0, 1, (s, r) => toggleTableHeader(s, r.from, 'headerRow'))).toEqual(
      shape(doc(table({ headerRow: false }, [['x']]))),
    );
  });

  it('fits a table to the width: every cell loses its width, in one transaction', () => {
    const wide = table({}, [
      [{ text: 'a', attrs: { colwidth: [200] } }, 'b'],
      [{ text: 'c', attrs: { colwidth: [120] } }, { text: 'd', attrs: { colwidth: [300] } }],
    ]);
    const state = createEditorState(doc(p('before'), wide));
    const tr = fitTableToWidth(state, runIn(state, 1).from)!;
    const next = state.apply(tr).doc;
    expect(shape(next)).toEqual(shape(doc(p('before'), table({}, [['a', 'b'], ['c', 'd']]))));
    expect(tr.steps.length).toBe(3);
    expect(act(doc(table({}, [['a']])), 0, 1, (s, r) => fitTableToWidth(s, r.from))).toBeNull();
  });

  it('turns a bookmark into a link titled by the title, or the address', () => {
    expect(act(doc(bookmark('https://x.org', { title: 'X' })), 0, 1, (s, r) => bookmarkToLink(s, r.from))).toEqual(
      shape(doc(p(a('https://x.org', 'X')))),
    );
    expect(act(doc(bookmark('https://x.org')), 0, 1, (s, r) => bookmarkToLink(s, r.from))).toEqual(
      shape(doc(p(a('https://x.org', 'https://x.org')))),
    );
  });

  it('turns a block into the first of several columns, but never a database or a table', () => {
    expect(act(doc(p('a', kids(p('b')))), 'a', 1, (s, r) => blocksIntoColumns(s, r, 3))).toEqual(
      shape(doc(columns([p('a', kids(p('b')))], [p()], [p()]))),
    );
    expect(act(doc(database('d')), 0, 1, (s, r) => blocksIntoColumns(s, r, 2))).toBeNull();
    expect(act(doc(table({}, [['x']])), 0, 1, (s, r) => blocksIntoColumns(s, r, 2))).toBeNull();
    expect(act(doc(p('a', kids(database('d')))), 'a', 1, (s, r) => blocksIntoColumns(s, r, 2))).toBeNull();
  });
});

describe('block menu actions on a run of selected blocks', () => {
  const three = () => doc(p('a'), p('b'), p('c'), p('d'));

  it('turns every text block of the run into a heading, leaving the others', () => {
    const turn = (s: EditorState, r: BlockRun) => turnBlocksInto(s, ownTextBlocks(r), heading2);
    expect(act(three(), 'a', 3, turn)).toEqual(shape(doc(h(2, 'a'), h(2, 'b'), h(2, 'c'), p('d'))));
    expect(act(doc(p('a'), hr(), p('c')), 'a', 3, turn)).toEqual(shape(doc(h(2, 'a'), hr(), h(2, 'c'))));
  });

  it('offers the columns for one block, the run’s own count for 2 to 5 blocks, and none with a table or past 5', () => {
    const counts = (start: PMNode, first: string | number, count: number) => {
      const state = createEditorState(start);
      return columnCounts(runIn(state, first, count).nodes);
    };
    expect(counts(three(), 'a', 1)).toEqual([2, 3, 4, 5]);
    expect(counts(three(), 'a', 3)).toEqual([3]);
    expect(counts(doc(p('a'), table({}, [['x']]), p('c')), 'a', 3)).toEqual([]);
    expect(counts(doc(p('1'), p('2'), p('3'), p('4'), p('5'), p('6')), '1', 6)).toEqual([]);
    expect(counts(doc(p('a'), columns([p('l')], [p('r')])), 'a', 2)).toEqual([]);
  });

  it('makes each block of the run a column of its own, and nothing for another count', () => {
    expect(act(doc(p('a'), img({ src: 'blob:x' }), p('c'), p('d')), 'a', 3, (s, r) => blocksIntoColumns(s, r, 3))).toEqual(
      shape(doc(columns([p('a')], [img({ src: 'blob:x' })], [p('c')]), p('d'))),
    );
    expect(act(three(), 'a', 3, (s, r) => blocksIntoColumns(s, r, 2))).toBeNull();
  });

  it('duplicates the run after itself, moves it as one, colours and deletes all of it', () => {
    expect(act(three(), 'b', 2, duplicateBlocks)).toEqual(shape(doc(p('a'), p('b'), p('c'), p('b'), p('c'), p('d'))));
    expect(act(three(), 'b', 2, (s, r) => moveBlocks(s, r, 'up'))).toEqual(shape(doc(p('b'), p('c'), p('a'), p('d'))));
    expect(act(three(), 'b', 2, (s, r) => moveBlocks(s, r, 'down'))).toEqual(shape(doc(p('a'), p('d'), p('b'), p('c'))));
    expect(act(three(), 'c', 2, (s, r) => moveBlocks(s, r, 'down'))).toBeNull();
    expect(act(three(), 'a', 2, (s, r) => setBlocksColor(s, r, 'text', 'red'))).toEqual(
      shape(doc(p('a', attrs({ textColor: 'red' })), p('b', attrs({ textColor: 'red' })), p('c'), p('d'))),
    );
    expect(act(three(), 'b', 2, deleteBlocks)).toEqual(shape(doc(p('a'), p('d'))));
    expect(act(three(), 'a', 4, deleteBlocks)).toEqual(shape(doc(p())));
  });
});
