import { describe, expect, it } from 'vitest';
import { columns, doc, p } from '../schema/test-notation';
import { columnPreview, previewColumnWidths, shownShares } from './column-layout';
import { createEditorState } from './create-editor';

const layoutAt = 1;

describe('the shares columns are drawn with', () => {
  it.each([
    ['equal when no width is stored', [null, null], [0.5, 0.5]],
    ['weights over their sum', [1, 3], [0.25, 0.75]],
    ['a missing width as the mean of the others', [2, null, 4], [2 / 9, 3 / 9, 4 / 9]],
    ['a non-positive width as the mean of the others', [0, 1, 1], [1 / 3, 1 / 3, 1 / 3]],
  ] as const)('%s', (_name, widths, shares) => {
    const state = createEditorState(doc(columns(...widths.map((width, i) => ({ width, blocks: [p(`c${i}`)] })))));
    shownShares(state).forEach((share, i) => expect(share).toBeCloseTo(shares[i], 10));
    expect(shownShares(state)).toHaveLength(shares.length);
  });

  it('follows a stored width change, and draws nested layouts too', () => {
    let state = createEditorState(doc(p('before'), columns([p('a')], [columns([p('x')], [p('y')])])));
    expect(shownShares(state)).toEqual([0.5, 0.5, 0.5, 0.5]);
    const layout = state.doc.child(0).child(0).nodeSize + 1;
    const firstColumnMarker = layout + 4;
    const secondColumnMarker = firstColumnMarker - 1 + state.doc.nodeAt(firstColumnMarker - 1)!.nodeSize + 1;
    state = state.apply(state.tr.setNodeAttribute(firstColumnMarker, 'width', 3).setNodeAttribute(secondColumnMarker, 'width', 1));
    expect(shownShares(state).slice(0, 2)).toEqual([0.75, 0.25]);
  });
});

describe('a preview of widths while a handle is dragged', () => {
  const start = () => createEditorState(doc(columns([p('a')], [p('b')]), p('after')));

  it('shows the preview without changing the document or the history, and clearing it shows the stored ones', () => {
    const state = start();
    const previewed = state.apply(previewColumnWidths(state.tr, { layout: layoutAt, widths: [3, 1] }));
    expect(previewed.doc.eq(state.doc)).toBe(true);
    expect(shownShares(previewed)).toEqual([0.75, 0.25]);
    const cleared = previewed.apply(previewColumnWidths(previewed.tr, null));
    expect(shownShares(cleared)).toEqual([0.5, 0.5]);
  });

  it('keeps the preview through typing elsewhere, and drops it when the layout loses a column', () => {
    let state = start();
    state = state.apply(previewColumnWidths(state.tr, { layout: layoutAt, widths: [3, 1] }));
    state = state.apply(state.tr.insertText('x', state.doc.content.size - 4));
    expect(columnPreview(state)).toEqual({ layout: layoutAt, widths: [3, 1] });
    expect(shownShares(state)).toEqual([0.75, 0.25]);
    const layout = state.doc.nodeAt(layoutAt)!;
    const secondColumn = layoutAt + 1 + layout.child(0).nodeSize + 1 + layout.child(1).child(0).nodeSize;
    state = state.apply(state.tr.delete(secondColumn, secondColumn + layout.child(1).child(1).nodeSize));
    expect(columnPreview(state)).toBeNull();
  });
});
