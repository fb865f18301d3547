import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from 'y-prosemirror';
import { createEditorState } from '../core/create-editor';
import { doc, equation, math, p } from '../schema/test-notation';
import { insertedEmptyEquation } from './rich-blocks';

/** The position of the paragraph whose text is `text`, and of its first character. */
function paragraph(node: PMNode, text: string): { pos: number; size: number; start: number } {
  let found: { pos: number; size: number; start: number } | null = null;
  node.descendants((child, pos) => {
    if (!found && child.type.name === 'paragraph' && child.textContent === text) found = { pos, size: child.nodeSize, start: pos + 1 };
    return !found;
  });
  return found!;
}

const emptyEquation = (state: EditorState) => state.schema.nodes.equation.create({ latex: '' });
/** Replaces the paragraph "two" with an empty equation, as "$$ " and the slash menu do. */
const putIn = (state: EditorState, tr: Transaction = state.tr) => {
  const at = paragraph(tr.doc, 'two');
  return tr.replaceWith(at.pos, at.pos + at.size, emptyEquation(state));
};

describe('a new empty equation found to open its editor', () => {
  // An empty equation that was already there, untouched by the edits, must never be taken for a new one.
  const state = createEditorState(doc(p('one'), equation(''), p('two'), equation('x^2'), p('three')));
  const three = paragraph(state.doc, 'three');

  it.each<[string, (state: EditorState) => Transaction, boolean]>([
    ['a letter typed in a line', (s) => s.tr.insertText('x', three.start + 2), false],
    ['text deleted inside a line', (s) => s.tr.delete(three.start, three.start + 3), false],
    ['a word made bold', (s) => s.tr.addMark(three.start, three.start + 5, s.schema.marks.bold.create()), false],
    ['an inline equation typed in a line', (s) => s.tr.replaceWith(three.start + 1, three.start + 1, math('')), false],
    ['a paragraph replaced by an empty equation', (s) => putIn(s), true],
    ['typing, then an equation put in, in one change', (s) => putIn(s, s.tr.insertText('x', three.start)), true],
    ['an equation put in, then typing, in one change', (s) => putIn(s).insertText('x', paragraph(putIn(s).doc, 'three').start), true],
    ['an equation pasted', (s) => putIn(s).setMeta('paste', true), false],
    ['an equation from another tab', (s) => putIn(s).setMeta(ySyncPluginKey, { isChangeOrigin: true }), false],
  ])('%s', (_label, edit, opens) => {
    const tr = edit(state);
    const found = insertedEmptyEquation(tr);
    if (!opens) {
      expect(found).toBeNull();
      return;
    }
    expect(found).not.toBeNull();
    expect(tr.doc.nodeAt(found!)?.type.name).toBe('equation');
    // The new one, which stands where "two" stood, not the empty one before it.
    expect(found).toBe(tr.mapping.map(paragraph(state.doc, 'two').pos, 1));
  });
});
