// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import type { Decoration } from '@tiptap/pm/view';
import { attrs, code, doc, h, kids, li, ol, p } from '../schema/test-notation';
import { codeHighlightKey } from '../blocks/code-highlight';
import { loadGrammar } from '../blocks/highlight';
import { buttonsKey, collapseTransaction } from './block-collapse';
import { drawnDecorationsKey } from './drawn-decorations';
import { listNumbersKey } from './list-numbers';
import { run, stateOf } from './testing/driver';

const describeDeco = (deco: Decoration) =>
  [deco.from, deco.to, (deco.spec as { key?: string }).key ?? JSON.stringify((deco as unknown as { type: { attrs: unknown } }).type.attrs)].join(' ');
const sorted = (decos: Decoration[]) => decos.map(describeDeco).sort();

/** What the merged set draws, beside what the three plugins hold. */
function drawn(state: EditorState) {
  const parts = [listNumbersKey.getState(state), buttonsKey.getState(state), codeHighlightKey.getState(state)];
  return {
    merged: sorted(drawnDecorationsKey.getState(state)!.decorations.find()),
    parts: sorted(parts.flatMap((part) => part?.decorations.find() ?? [])),
  };
}

describe('the list numbers, collapse buttons and code highlighting drawn as one set', () => {
  it('draws what the three plugins hold through typing, splitting, folding and highlighting again', async () => {
    await loadGrammar('typescript');
    const start = stateOf(
      doc(h(2, 'Title', attrs({ id: 'h' })), ol(null, 'one'), ol(null, 'two|'), code('ts', 'let a = 1;'), li('x', attrs({ id: 'l' }), kids(p('child')))),
    );
    const codeAt = (state: EditorState): number => {
      let at = -1;
      state.doc.descendants((node, pos) => {
        if (node.type.name === 'codeBlock') at = pos + 1;
        return at < 0;
      });
      return at;
    };
    const steps: [string, (state: EditorState) => EditorState][] = [
      ['typing', (state) => run(state, 'abc')],
      ['splitting a numbered item', (state) => run(state, '{Enter}three')],
      ['folding the heading', (state) => state.apply(collapseTransaction(state, 'h'))],
      ['unfolding it', (state) => state.apply(collapseTransaction(state, 'h'))],
      ['folding the list item', (state) => state.apply(collapseTransaction(state, 'l'))],
      ['typing in the code', (state) => state.apply(state.tr.insertText(' let b = 2;', codeAt(state) + 'let a = 1;'.length))],
      ['highlighting again', (state) => state.apply(state.tr.setMeta(codeHighlightKey, true) as Transaction)],
    ];
    let state = start;
    expect(drawn(state).merged).toEqual(drawn(state).parts);
    for (const [name, step] of steps) {
      state = step(state);
      const { merged, parts } = drawn(state);
      expect({ name, merged }).toEqual({ name, merged: parts });
    }
    expect(drawn(state).parts.filter((deco) => deco.includes('data-number'))).toHaveLength(3);
  });
});
