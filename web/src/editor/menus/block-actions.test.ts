import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { a, attrs, bookmark, columns, database, doc, kids, p, shape, table } from '../schema/test-notation';
import { blockIntoColumns, bookmarkToLink, deleteBlock, duplicateBlock, moveBlock, setBlockColor, toggleTableHeader } from './block-actions';
import type { EditorState, Transaction } from '@tiptap/pm/state';

/** Runs the action on the block whose own text is `text` (or the n-th block); the page after, or null. */
function run(start: PMNode, which: string | number, action: (state: EditorState, pos: number) => Transaction | null) {
  const state = createEditorState(start);
  const blocks = allBlocks(state.doc);
  const entry = typeof which === 'number' ? blocks[which] : blocks.find((e) => e.block.textContent === which)!;
  const tr = action(state, entry.pos);
  return tr ? shape(state.applyTransaction(tr).state.doc) : null;
}

describe('block menu actions', () => {
  it('duplicates a block with its children right after it, with new ids', () => {
    const start = doc(p('a', kids(p('b'))), p('c'));
    const state = createEditorState(start);
    const next = state.applyTransaction(duplicateBlock(state, allBlocks(state.doc)[0].pos)!).state.doc;
    expect(shape(next)).toEqual(shape(doc(p('a', kids(p('b'))), p('a', kids(p('b'))), p('c'))));
    const ids = allBlocks(next).map((e) => e.container.attrs.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('moves a block up and down within its group, and not past its edge', () => {
    expect(run(doc(p('a'), p('b'), p('c')), 'b', (s, pos) => moveBlock(s, pos, 'up'))).toEqual(shape(doc(p('b'), p('a'), p('c'))));
    expect(run(doc(p('a'), p('b'), p('c')), 'b', (s, pos) => moveBlock(s, pos, 'down'))).toEqual(shape(doc(p('a'), p('c'), p('b'))));
    expect(run(doc(p('a'), p('b')), 'a', (s, pos) => moveBlock(s, pos, 'up'))).toBeNull();
    expect(run(doc(p('a'), p('b')), 'b', (s, pos) => moveBlock(s, pos, 'down'))).toBeNull();
  });

  it('deletes a block, leaving one empty paragraph on an emptied page and removing an emptied column', () => {
    expect(run(doc(p('a'), p('b')), 'a', deleteBlock)).toEqual(shape(doc(p('b'))));
    expect(run(doc(p('only')), 'only', deleteBlock)).toEqual(shape(doc(p())));
    expect(run(doc(p('a', kids(p('b')))), 'b', deleteBlock)).toEqual(shape(doc(p('a'))));
    expect(run(doc(columns([p('l')], [p('r')])), 'r', deleteBlock)).toEqual(shape(doc(columns([p('l')]))));
  });

  it('colours a block’s text or background, and Default removes it', () => {
    expect(run(doc(p('a')), 'a', (s, pos) => setBlockColor(s, pos, 'background', 'blue'))).toEqual(
      shape(doc(p('a', attrs({ backgroundColor: 'blue' })))),
    );
    expect(run(doc(p('a', attrs({ textColor: 'red' }))), 'a', (s, pos) => setBlockColor(s, pos, 'text', 'default'))).toEqual(
      shape(doc(p('a'))),
    );
  });

  it('switches a table’s header row', () => {
    expect(run(doc(table({ headerRow: true }, [['x']])), 0, (s, pos) => toggleTableHeader(s, pos, 'headerRow'))).toEqual(
      shape(doc(table({ headerRow: false }, [['x']]))),
    );
  });

  it('turns a bookmark into a link titled by the title, or the address', () => {
    expect(run(doc(bookmark('https://x.org', { title: 'X' })), 0, bookmarkToLink)).toEqual(shape(doc(p(a('https://x.org', 'X')))));
    expect(run(doc(bookmark('https://x.org')), 0, bookmarkToLink)).toEqual(shape(doc(p(a('https://x.org', 'https://x.org')))));
  });

  it('turns a block into the first of several columns, but never a database', () => {
    expect(run(doc(p('a', kids(p('b')))), 'a', (s, pos) => blockIntoColumns(s, pos, 3))).toEqual(
      shape(doc(columns([p('a', kids(p('b')))], [p()], [p()]))),
    );
    expect(run(doc(database('d')), 0, (s, pos) => blockIntoColumns(s, pos, 2))).toBeNull();
  });
});
