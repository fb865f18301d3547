import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { createEditorState } from '../core/create-editor';
import { allBlocks } from '../schema/walk';
import { columns, doc, kids, p, quote, shape } from '../schema/test-notation';
import { layoutColumns } from '../core/column-layout';
import { caretAtColumnEnd, evenOutNeighbours, setNeighbourWidths } from './column-edits';

const widths = (d: PMNode) => allBlocks(d).filter((e) => e.block.type.name === 'column').map((e) => e.block.attrs.width);
const layoutPos = (state: EditorState) => allBlocks(state.doc).find((e) => e.block.type.name === 'columnList')!.pos;

describe('storing two neighbours’ widths', () => {
  const start = () => createEditorState(doc(p('before'), columns({ width: 2, blocks: [p('a')] }, [p('b')], [p('c')])));

  it('sets both in one transaction and leaves the others', () => {
    const state = start();
    const tr = setNeighbourWidths(state, layoutPos(state), 1, [1.25, 0.75])!;
    expect(tr.steps).toHaveLength(2);
    expect(widths(state.apply(tr).doc)).toEqual([2, 1.25, 0.75]);
  });

  it.each([
    ['a last column without a right neighbour', 2],
    ['a negative index', -1],
  ])('does nothing for %s', (_name, left) => {
    const state = start();
    expect(setNeighbourWidths(state, layoutPos(state), left, [1, 1])).toBeNull();
  });

  it('does nothing where no layout stands', () => {
    const state = start();
    expect(setNeighbourWidths(state, 1, 0, [1, 1])).toBeNull();
    expect(layoutColumns(state.doc, 1)).toBeNull();
  });

  it('evens out two neighbours, a missing width counting as the mean of the others', () => {
    const state = start();
    // Widths 2, missing, missing: the missing ones count as 2, so the second pair stays at 2 each.
    expect(widths(state.apply(evenOutNeighbours(state, layoutPos(state), 1)!).doc)).toEqual([2, 2, 2]);
    const uneven = createEditorState(doc(columns({ width: 3, blocks: [p('a')] }, { width: 1, blocks: [p('b')] })));
    expect(widths(uneven.apply(evenOutNeighbours(uneven, layoutPos(uneven), 0)!).doc)).toEqual([2, 2]);
  });
});

describe('a click under the last block of a column', () => {
  /** The document after the click in the column holding `text`, and where the caret stands. */
  function clickBelow(start: PMNode, text: string): { doc: PMNode; caretIn: string } {
    const state = createEditorState(start);
    const column = allBlocks(state.doc).find(
      (e) => e.block.type.name === 'column' && e.container.child(1).firstChild!.child(0).textContent === text,
    )!;
    const next = state.apply(caretAtColumnEnd(state, column.pos)!);
    const $caret = next.selection.$from;
    // doc > group > layout > row > column > its group > container > block
    const columnGroup = $caret.node(5);
    const last = $caret.index(5) === columnGroup.childCount - 1 ? 'last' : 'not last';
    return { doc: next.doc, caretIn: `${$caret.parent.type.name} "${$caret.parent.textContent}", ${last} of its column` };
  }

  it.each([
    ['adds an empty paragraph after a block with text', doc(columns([p('a')], [p('b')])), 'a', doc(columns([p('a'), p()], [p('b')]))],
    ['adds one after a block of another type', doc(columns([quote('a')], [p('b')])), 'a', doc(columns([quote('a'), p()], [p('b')]))],
    ['adds one after an empty paragraph with children', doc(columns([p('a'), p(kids(p('x')))], [p('b')])), 'a',
      doc(columns([p('a'), p(kids(p('x'))), p()], [p('b')]))],
    ['takes an empty paragraph without children as it is', doc(columns([p('a'), p()], [p('b')])), 'a', doc(columns([p('a'), p()], [p('b')]))],
  ])('%s', (_name, start, text, expected) => {
    const result = clickBelow(start, text);
    expect(shape(result.doc)).toEqual(shape(expected));
    expect(result.caretIn).toBe('paragraph "", last of its column');
  });

  it('puts the caret in the column clicked, at its end', () => {
    const state = createEditorState(doc(columns([p('a')], [p('b'), p('c')]), p('after')));
    const second = allBlocks(state.doc).filter((e) => e.block.type.name === 'column')[1];
    const next = state.apply(caretAtColumnEnd(state, second.pos)!);
    const inColumn = next.doc.nodeAt(second.pos)!;
    const group = inColumn.child(1);
    expect(group.childCount).toBe(3);
    const lastStart = second.pos + 1 + 1 + group.content.size - group.lastChild!.nodeSize + 1;
    expect(next.selection.from).toBe(lastStart + 2);
  });
});
