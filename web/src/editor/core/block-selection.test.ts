import { describe, expect, it } from 'vitest';
import { attrs, doc, kids, p, shape } from '../schema/test-notation';
import { allBlocks, findBlock } from '../schema';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import type { DecorationSet } from '@tiptap/pm/view';
import { pageSchema } from '../schema';
import { blockSelectionKey, blockSelectionKeys, selectedBlockIds } from './block-selection';
import { run, stateOf } from './testing/driver';

const page = () => doc(p('a', attrs({ id: 'a' })), p('b|', attrs({ id: 'b' })), p('c', attrs({ id: 'c' })), p('d', attrs({ id: 'd' })));
const texts = (state: ReturnType<typeof stateOf>) => allBlocks(state.doc).map(({ block, depth }) => '  '.repeat(depth) + block.textContent);

describe('block selection', () => {
  it('is entered and left with Escape, and Enter goes back to the text', () => {
    const selected = run(stateOf(page()), '{Escape}');
    expect(selectedBlockIds(selected)).toEqual(['b']);
    expect(selectedBlockIds(run(selected, '{Escape}'))).toBeNull();
    const back = run(selected, '{Enter}');
    expect(selectedBlockIds(back)).toBeNull();
    expect(texts(back)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('moves with the arrows and grows with Shift', () => {
    expect(selectedBlockIds(run(stateOf(page()), '{Escape}{ArrowDown}'))).toEqual(['c']);
    expect(selectedBlockIds(run(stateOf(page()), '{Escape}{Shift-ArrowDown}{Shift-ArrowDown}'))).toEqual(['b', 'c', 'd']);
    expect(selectedBlockIds(run(stateOf(page()), '{Escape}{Shift-ArrowUp}'))).toEqual(['a', 'b']);
  });

  it('deletes the selected blocks with Backspace', () => {
    const state = run(stateOf(page()), '{Escape}{Shift-ArrowDown}{Backspace}');
    expect(texts(state)).toEqual(['a', 'd']);
    expect(selectedBlockIds(state)).toBeNull();
  });

  it('leaves one empty paragraph when every block is deleted', () => {
    const state = run(stateOf(page()), '{Escape}{Mod-a}{Delete}');
    expect(shape(state.doc)).toEqual(shape(doc(p())));
  });

  it('duplicates the blocks after the last one, with new ids', () => {
    const state = run(stateOf(page()), '{Escape}{Shift-ArrowDown}{Mod-d}');
    expect(texts(state)).toEqual(['a', 'b', 'c', 'b', 'c', 'd']);
    const ids = allBlocks(state.doc).map(({ container }) => container.attrs.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('moves the blocks up and down past their neighbour', () => {
    expect(texts(run(stateOf(page()), '{Escape}{Shift-ArrowDown}{Mod-Shift-ArrowUp}'))).toEqual(['b', 'c', 'a', 'd']);
    expect(texts(run(stateOf(page()), '{Escape}{Mod-Shift-ArrowDown}'))).toEqual(['a', 'c', 'b', 'd']);
  });

  it('indents and outdents the selected blocks together', () => {
    const indented = run(stateOf(page()), '{Escape}{Shift-ArrowDown}{Tab}');
    expect(texts(indented)).toEqual(['a', '  b', '  c', 'd']);
    expect(texts(run(indented, '{Shift-Tab}'))).toEqual(['a', 'b', 'c', 'd']);
  });

  it('puts the changes to the selected blocks into the undo history, but not the selecting', () => {
    const selected = run(stateOf(page()), '{Escape}{Shift-ArrowDown}');
    const historyOf = (key: string, state = selected) => {
      let sent: Transaction | null = null;
      blockSelectionKeys[key](state, (tr) => void (sent = tr));
      return (sent as Transaction | null)?.getMeta('addToHistory') !== false;
    };
    expect(['Backspace', 'Mod-d', 'Mod-Shift-ArrowUp', 'Tab'].map((key) => historyOf(key))).toEqual([true, true, true, true]);
    expect(historyOf('Shift-ArrowDown')).toBe(false);
  });

  it('forgets blocks removed while they were selected', () => {
    const selected = run(stateOf(page()), '{Escape}{Shift-ArrowDown}');
    const b = findBlock(selected.doc, 'b')!;
    const state = selected.apply(selected.tr.delete(b.pos, b.pos + b.container.nodeSize));
    expect(selectedBlockIds(state)).toEqual(['c']);
  });
});

describe('the marks that draw a block selection', () => {
  // b has two children, so a run can stand in a nested group and a whole top-level group holds a nested one.
  const nested = (caretIn = 'b') =>
    doc(
      p('a', attrs({ id: 'a' })),
      p(caretIn === 'b' ? 'b|' : 'b', attrs({ id: 'b' }), kids(p(caretIn === 'b1' ? 'b1|' : 'b1', attrs({ id: 'b1' })), p('b2', attrs({ id: 'b2' })))),
      p('c', attrs({ id: 'c' })),
      p('d', attrs({ id: 'd' })),
    );
  const marksOf = (state: EditorState): DecorationSet => blockSelectionKey.get(state)!.props.decorations!.call(blockSelectionKey.get(state)!, state) as DecorationSet;

  /**
   * The blocks the marks draw selected: a mark on a container's first block stands for the container, one on a group
   * for all of the group's blocks. A mark on a container itself fails, as would any other.
   */
  function drawnSelected(state: EditorState): string[] {
    const drawn: string[] = [];
    for (const mark of marksOf(state).find()) {
      const node = state.doc.nodeAt(mark.from)!;
      const $at = state.doc.resolve(mark.from);
      if (mark.spec.selectsGroup === true && node.type.name === 'blockGroup') node.forEach((container) => void drawn.push(container.attrs.id));
      else if ($at.parent.type.name === 'blockContainer' && $at.index() === 0 && mark.to === mark.from + node.nodeSize) drawn.push($at.parent.attrs.id);
      else throw new Error(`a mark on ${node.type.name} at ${mark.from}`);
    }
    return drawn.sort();
  }

  const insertAtEnd = (state: EditorState) => state.tr.insert(state.doc.child(0).content.size + 1, pageSchema.nodes.blockContainer.create({ id: 'new' }, pageSchema.nodes.paragraph.create(null, pageSchema.text('new'))));
  const textInto = (id: string) => (state: EditorState) => {
    const found = findBlock(state.doc, id)!;
    return state.tr.insertText('typed', found.pos + 2);
  };
  const removed = (id: string) => (state: EditorState) => {
    const found = findBlock(state.doc, id)!;
    return state.tr.delete(found.pos, found.pos + found.container.nodeSize);
  };

  it.each<{ what: string; keys: string; then?: (state: EditorState) => Transaction; marks?: number }>([
    { what: 'one block', keys: '{Escape}' },
    { what: 'a run grown', keys: '{Escape}{Shift-ArrowDown}{Shift-ArrowDown}' },
    { what: 'a run grown then shrunk', keys: '{Escape}{Shift-ArrowDown}{Shift-ArrowDown}{Shift-ArrowUp}' },
    { what: 'every block (one mark on the group)', keys: '{Escape}{Mod-a}', marks: 1 },
    { what: 'every block, then one', keys: '{Escape}{Mod-a}', then: (state) => state.tr.setMeta(blockSelectionKey, { ids: ['c'] }) },
    { what: 'every block indented under the first', keys: '{Escape}{Mod-a}{Tab}' },
    { what: 'a run moved up', keys: '{Escape}{Shift-ArrowDown}{Mod-Shift-ArrowUp}' },
    { what: 'a run duplicated', keys: '{Escape}{Shift-ArrowDown}{Mod-d}' },
    { what: 'every block, and a block added from elsewhere', keys: '{Escape}{Mod-a}', then: insertAtEnd },
    { what: 'a run, and text typed into it from elsewhere', keys: '{Escape}{Shift-ArrowDown}', then: textInto('b') },
    { what: 'a run, and text typed before it from elsewhere', keys: '{Escape}{Shift-ArrowDown}', then: textInto('a') },
    { what: 'a run, and one of its blocks removed from elsewhere', keys: '{Escape}{Shift-ArrowDown}', then: removed('b') },
    { what: 'every block, and one removed from elsewhere', keys: '{Escape}{Mod-a}', then: removed('c') },
  ])('draw $what on the blocks themselves, never on their containers', ({ keys, then, marks }) => {
    let state = run(stateOf(nested()), keys);
    if (then) state = state.apply(then(state));
    expect(selectedBlockIds(state)).not.toBeNull();
    expect(drawnSelected(state)).toEqual([...selectedBlockIds(state)!].sort());
    if (marks !== undefined) expect(marksOf(state).find()).toHaveLength(marks);
  });

  it.each([
    { what: 'one block', keys: '{Escape}', drawn: ['b1'] },
    { what: 'the whole group', keys: '{Escape}{Shift-ArrowDown}', drawn: ['b1', 'b2'] },
  ])('draws $what of a nested group on its blocks', ({ keys, drawn }) => {
    expect(drawnSelected(run(stateOf(nested('b1')), keys))).toEqual(drawn);
  });

  it('keeps its marks through updates that leave the selection as it is', () => {
    const state = run(stateOf(nested()), '{Escape}{Shift-ArrowDown}');
    const again = state.apply(state.tr.setMeta('unrelated', true));
    expect(marksOf(again)).toBe(marksOf(state));
    expect(marksOf(state)).toBe(marksOf(state));
  });

  it('draws nothing once left', () => {
    expect(marksOf(run(stateOf(nested()), '{Escape}{Mod-a}{Escape}')).find()).toEqual([]);
  });
});
