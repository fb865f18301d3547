import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { blk, columns, doc, h, hr, p, quote, shape, table, kids } from '../schema/test-notation';
import { slashItemTransaction } from './slash-actions';

/** Types "/query" at the end of the first block holding `text`, chooses the item; the page and the caret's block. */
function choose(start: PMNode, text: string, id: string, frames?: { pageId: string; titles: Record<string, string> }): { doc: unknown; caretIn: string } {
  let state = createEditorState(start);
  let end = -1;
  state.doc.descendants((node, pos) => {
    if (end < 0 && node.isTextblock && node.textContent === text) end = pos + 1 + node.content.size;
  });
  state = state.apply(state.tr.setSelection(TextSelection.create(state.doc, end)).insertText('/query'));
  const tr = slashItemTransaction(state, id, end, end + '/query'.length, frames)!;
  const next = state.apply(tr);
  return { doc: shape(next.doc), caretIn: next.selection.$from.parent.type.name };
}

describe('choosing a slash item', () => {
  it('turns an empty text block into the chosen one', () => {
    expect(choose(doc(p('a'), p()), '', 'h2')).toEqual({ doc: shape(doc(p('a'), h(2))), caretIn: 'heading' });
  });

  it('adds the block after a block with text, or as its first child when it has children', () => {
    expect(choose(doc(p('a')), 'a', 'quote').doc).toEqual(shape(doc(p('a'), quote())));
    expect(choose(doc(p('a', kids(p('b')))), 'a', 'text').doc).toEqual(shape(doc(p('a', kids(p(), p('b'))))));
  });

  it('inserts a table with a paragraph after it, caret in the first cell', () => {
    const chosen = choose(doc(p()), '', 'table');
    expect(chosen.doc).toEqual(shape(doc(table({ headerRow: false }, [['', '', ''], ['', '', ''], ['', '', '']]), p())));
    expect(chosen.caretIn).toBe('tableCell');
  });

  it('inserts a divider with a paragraph that takes the caret', () => {
    expect(choose(doc(p('x')), 'x', 'divider')).toEqual({ doc: shape(doc(p('x'), hr(), p())), caretIn: 'paragraph' });
  });

  it('makes a layout of empty columns in place of an empty paragraph, caret in the first column', () => {
    const chosen = choose(doc(p()), '', 'columns3');
    expect(chosen.doc).toEqual(shape(doc(columns([p()], [p()], [p()]))));
    expect(chosen.caretIn).toBe('paragraph');
  });

  it('inserts a canvas frame block with the frame’s title and the page', () => {
    const chosen = choose(doc(p()), '', 'frame:f1', { pageId: 'page-1', titles: { f1: 'Plan' } });
    expect(chosen.doc).toEqual(shape(doc(blk('canvasFrame', { frameId: 'f1', pageId: 'page-1', title: 'Plan' }), p())));
  });

  it('leaves the items the host carries out to the host', () => {
    const state = createEditorState(doc(p()));
    for (const id of ['ai', 'database', 'board', 'database-page']) expect(slashItemTransaction(state, id, 2, 2)).toBeNull();
  });
});
