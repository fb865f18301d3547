// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { CellSelection } from '@tiptap/pm/tables';
import { br, doc, p, shape, table } from '../schema/test-notation';
import { runPastePlan } from '../core/clipboard';
import { memoryStorage, type EditorContext } from '../core/editor-context';
import { planPaste, type ClipboardInput } from '../core/paste';
import { clipboardInput } from '../core/testing/clipboard-input';
import { cellsAsTsv } from './table-clipboard';
import { firstTable, selectionOf, stateWith, type Slot } from './testing/table-states';

const T = (rows: string[][]) => table({}, rows);
const grid = (rows: number, columns: number, label: (r: number, c: number) => string = () => ''): string[][] =>
  Array.from({ length: rows }, (_, r) => Array.from({ length: columns }, (_, c) => label(r, c)));
const cellTexts = (state: EditorState): string[][] => {
  const rows: string[][] = [];
  firstTable(state.doc).table.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => cells.push(cell.textContent));
    rows.push(cells);
  });
  return rows;
};

/** Pastes clipboard data into `page` the way the editor does; the resulting state and the notices. */
function paste(page: PMNode, data: Partial<ClipboardInput>, cells?: [Slot, Slot]) {
  const notices: string[] = [];
  let state = stateWith(page, notices, ...(cells ?? []));
  const view = {
    get state() {
      return state;
    },
    dispatch: (tr: Transaction) => void (state = state.apply(tr)),
    isDestroyed: false,
  } as unknown as EditorView;
  const context: EditorContext = { doc: null, fragment: null, pageKey: 'k', callbacks: { onNotice: (text) => notices.push(text) }, storage: memoryStorage() };
  void runPastePlan(view, planPaste(clipboardInput({ inEmptyBlock: false, inTable: true, ...data }))!, { content: { size: 0 } } as never, context);
  return { state, notices };
}

const tsv = (rows: string[][]): string => rows.map((row) => row.join('\t')).join('\n');

describe('a table pasted into a table', () => {
  it('fills the cells from the caret, not the caret cell alone', () => {
    // Before, the whole pasted table went into the caret's cell as one text ("xabcd").
    const { state } = paste(doc(T([['x|', ''], ['', '']])), { text: tsv([['a', 'b'], ['c', 'd']]) });
    expect(cellTexts(state)).toEqual([['a', 'b'], ['c', 'd']]);
  });

  it('fills a 2 × 2 at b2 of a 3 × 3', () => {
    const page = doc(T(grid(3, 3, (r, c) => (r === 1 && c === 1 ? '|' : '.'))));
    const { state, notices } = paste(page, { text: tsv([['a', 'b'], ['c', 'd']]) });
    expect(cellTexts(state)).toEqual([['.', '.', '.'], ['.', 'a', 'b'], ['.', 'c', 'd']]);
    expect(notices).toEqual([]);
    expect(selectionOf(state)).toEqual([[1, 1], [1, 2], [2, 1], [2, 2]]);
  });

  it('grows the table to take what reaches past its edges', () => {
    const { state } = paste(doc(T([['.', '.'], ['.', '|']])), { text: tsv([['a', 'b'], ['c', 'd']]) });
    expect(cellTexts(state)).toEqual([['.', '.', ''], ['.', 'a', 'b'], ['', 'c', 'd']]);
  });

  it('keeps the first 1,000 rows of 1,200 and says so', () => {
    const rows = grid(1200, 2, (r, c) => `${r}.${c}`);
    const { state, notices } = paste(doc(T([['|']])), { text: tsv(rows) });
    expect(firstTable(state.doc).map.height).toBe(1000);
    expect(cellTexts(state)[999]).toEqual(['999.0', '999.1']);
    expect(notices).toEqual(['Pasted the first 1,000 rows of 1,200']);
  });

  it('counts the columns that do not fit right of the caret', () => {
    const rows = [grid(1, 10, (_r, c) => String(c))[0]];
    rows.push(rows[0]);
    const start = grid(1, 95, () => '.');
    start[0][94] = '|';
    const { state, notices } = paste(doc(table({}, start)), { text: tsv(rows) });
    expect(firstTable(state.doc).map.width).toBe(100);
    expect(notices).toEqual(['Pasted the first 6 columns of 10']);
  });

  it('takes one tab-separated row inside a table as cells', () => {
    const { state } = paste(doc(T([['|', '', '']])), { text: 'a\tb' });
    expect(cellTexts(state)).toEqual([['a', 'b', '']]);
  });

  it('fills the cells from an HTML table', () => {
    const html = '<table><tr><td>a</td><td><b>b</b></td></tr><tr><td>c</td><td>d</td></tr></table>';
    const { state } = paste(doc(T([['|', ''], ['', '']])), { html, text: 'a b c d' });
    expect(cellTexts(state)).toEqual([['a', 'b'], ['c', 'd']]);
  });

  it('replaces the selected cells, cutting the pasted ones to the selection', () => {
    const page = doc(T(grid(3, 3, () => '.')));
    const { state } = paste(page, { text: tsv([['a', 'b', 'c'], ['d', 'e', 'f']]) }, [[0, 0], [1, 1]]);
    expect(cellTexts(state)).toEqual([['a', 'b', '.'], ['d', 'e', '.'], ['.', '.', '.']]);
  });

  it('still puts a pasted paragraph into the caret cell as text', () => {
    const { state } = paste(doc(T([['x|', 'y']])), { text: 'plain words' });
    expect(cellTexts(state)).toEqual([['xplain words', 'y']]);
  });
});

describe('copying selected cells', () => {
  it('writes tab-separated rows, quoting cells with line breaks, tabs or quotes', () => {
    const page = doc(table({}, [[['a', br(), 'b'], 'say "hi"'], ['c', 'd']]), p('after'));
    const state = stateWith(page, [], [0, 0], [1, 1]);
    expect(state.selection).toBeInstanceOf(CellSelection);
    expect(cellsAsTsv(state.selection.content())).toBe('"a\nb"\t"say ""hi"""\nc\td');
  });

  it('copies only the selected rectangle', () => {
    const state = stateWith(doc(T(grid(3, 3, (r, c) => `${r}${c}`))), [], [1, 1], [2, 2]);
    expect(cellsAsTsv(state.selection.content())).toBe('11\t12\n21\t22');
    expect(shape(state.doc)).toEqual(shape(doc(T(grid(3, 3, (r, c) => `${r}${c}`)))));
  });
});
