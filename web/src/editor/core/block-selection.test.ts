import { describe, expect, it } from 'vitest';
import { attrs, doc, p, shape } from '../schema/test-notation';
import { allBlocks, findBlock } from '../schema';
import type { Transaction } from '@tiptap/pm/state';
import { blockSelectionKeys, selectedBlockIds } from './block-selection';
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
