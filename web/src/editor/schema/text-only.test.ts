import { describe, expect, it } from 'vitest';
import { EditorState, type Transaction } from '@tiptap/pm/state';
import { pageSchema } from './schema';
import { doc, h, li, mention, p } from './test-notation';
import { onlyTextChanged } from './text-only';

// doc(p('abc'), h(2, 'de'), li()): the paragraph's text runs from 3 to 6, the heading stands at 9 and its text runs
// from 10 to 12.
const state = EditorState.create({ schema: pageSchema, doc: doc(p('abc'), h(2, 'de'), li()) });

describe('onlyTextChanged', () => {
  it.each<[string, (tr: Transaction) => Transaction, boolean]>([
    ['typing in a line', (tr) => tr.insertText('x', 4), true],
    ['typing in two lines', (tr) => tr.insertText('x', 4).insertText('y', 11), true],
    ['deleting within a line', (tr) => tr.delete(3, 5), true],
    ['an inline node in a line', (tr) => tr.insert(4, mention('p1')), true],
    ['a mark across blocks', (tr) => tr.addMark(4, 10, pageSchema.marks.bold.create()), true],
    ['deleting across two lines', (tr) => tr.delete(5, 10), false],
    ['splitting a line', (tr) => tr.split(4, 2), false],
    ['a block changing its kind', (tr) => tr.setNodeMarkup(9, undefined, { level: 3 }), false],
    ['typing, then splitting', (tr) => tr.insertText('x', 4).split(5, 2), false],
    ['nothing changed', (tr) => tr, false],
  ])('%s', (_name, edit, only) => {
    expect(onlyTextChanged(edit(state.tr))).toBe(only);
  });

  it('answers again for steps added after it was asked', () => {
    const tr = state.tr.insertText('x', 4);
    expect(onlyTextChanged(tr)).toBe(true);
    tr.split(5, 2);
    expect(onlyTextChanged(tr)).toBe(false);
  });
});
