import { TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { b, blk, code, doc, h, li, p, shape } from '../schema/test-notation';
import { currentTypeLabel, TURN_INTO_TYPES, turnIntoTransaction } from './turn-into';

const entry = (label: string) => TURN_INTO_TYPES.find((t) => t.label === label)!;

function stateOver(start: ReturnType<typeof doc>) {
  const state = createEditorState(start);
  return state.apply(state.tr.setSelection(TextSelection.create(state.doc, 1, state.doc.content.size - 1)));
}

describe('turning blocks into another type', () => {
  it('names the one type of the selected blocks, or Mixed', () => {
    const same = stateOver(doc(h(2, 'a'), h(2, 'b')));
    expect(currentTypeLabel(same, same.selection.from, same.selection.to)).toBe('Heading 2');
    const mixed = stateOver(doc(p('a'), li('b')));
    expect(currentTypeLabel(mixed, mixed.selection.from, mixed.selection.to)).toBe('Mixed');
  });

  it('turns every selected block, keeping alignment and marks', () => {
    const state = stateOver(doc(blk('paragraph', { textAlign: 'center' }, 'a', b('b')), li('c')));
    const next = state.apply(turnIntoTransaction(state, state.selection.from, state.selection.to, entry('Quote')));
    expect(shape(next.doc)).toEqual(shape(doc(blk('quote', { textAlign: 'center' }, 'a', b('b')), blk('quote', {}, 'c'))));
  });

  it('keeps only the text in a code block, and gives it back as text', () => {
    const state = stateOver(doc(p('a ', b('bold'))));
    const coded = state.apply(turnIntoTransaction(state, state.selection.from, state.selection.to, entry('Code')));
    expect(shape(coded.doc)).toEqual(shape(doc(code(null, 'a bold'))));
    const back = stateOver(coded.doc);
    const text = back.apply(turnIntoTransaction(back, back.selection.from, back.selection.to, entry('Heading 1')));
    expect(shape(text.doc)).toEqual(shape(doc(h(1, 'a bold'))));
  });
});
