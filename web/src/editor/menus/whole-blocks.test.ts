import { TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { doc, kids, mention, p, shape } from '../schema/test-notation';
import { mentionInPlaceOf, wholeBlocksSelected } from './selection-toolbar';

function select(start: ReturnType<typeof doc>, from: number, to: number) {
  const state = createEditorState(start);
  return state.apply(state.tr.setSelection(TextSelection.create(state.doc, from, to)));
}

describe('whole blocks in a text selection', () => {
  // The group opens at 0, the first container at 1, its paragraph at 2: "Alpha" runs from 3 to 8, "Bravo" 12 to 17.
  it('takes sibling blocks whose text is selected from start to end', () => {
    const state = select(doc(p('Alpha'), p('Bravo'), p('Charlie')), 3, 17);
    expect(wholeBlocksSelected(state)?.blocks.map((b) => b.textContent)).toEqual(['Alpha', 'Bravo']);
  });

  it('refuses part of a block', () => {
    expect(wholeBlocksSelected(select(doc(p('Alpha'), p('Bravo')), 4, 17))).toBeNull();
  });

  it('takes children along with their block', () => {
    const state = select(doc(p('Alpha', kids(p('child'))), p('Bravo')), 3, 8);
    expect(wholeBlocksSelected(state)?.blocks.map((b) => b.textContent)).toEqual(['Alphachild']);
  });
});

describe('putting a mention of the new page in place of its blocks', () => {
  const mentionOf = (pageId: string) => p(mention(pageId));

  it('replaces the blocks where they are now, after a block was added above them meanwhile', () => {
    const before = select(doc(p('Alpha'), p('Bravo'), p('Charlie')), 3, 17);
    const blocks = wholeBlocksSelected(before)!.blocks;
    const now = before.applyTransaction(before.tr.insert(1, doc(p('from elsewhere')).child(0).child(0))).state;
    const tr = mentionInPlaceOf(now, blocks, 'page1')!;
    expect(shape(now.applyTransaction(tr).state.doc)).toEqual(shape(doc(p('from elsewhere'), mentionOf('page1'), p('Charlie'))));
  });

  it('leaves the blocks when their text changed meanwhile, as the page holds them as they were', () => {
    const before = select(doc(p('Alpha'), p('Bravo'), p('Charlie')), 3, 17);
    const blocks = wholeBlocksSelected(before)!.blocks;
    const now = before.applyTransaction(before.tr.insertText('!', 17)).state;
    expect(mentionInPlaceOf(now, blocks, 'page1')).toBeNull();
  });
});
