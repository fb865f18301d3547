import { describe, expect, it } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import { CellSelection, TableMap } from '@tiptap/pm/tables';
import { br, doc, p, shape, table, type CellSpec } from '../schema/test-notation';
import { run, stateOf, withCaret } from '../core/testing/driver';
import { pageHoldsTable } from './grid';
import { firstTable, selectionOf, stateWith, type Slot } from './testing/table-states';
import {
  clearContents,
  deleteLines,
  duplicateLines,
  insertLine,
  mergeSelectedCells,
  moveLines,
  resizeTable,
  runTableEdit,
  setTableColor,
  splitMergedCell,
  toggleHeader,
  type TableEdit,
} from './commands';

function apply(state: EditorState, edit: TableEdit, notices: string[]): EditorState {
  let next = state;
  runTableEdit(state, (tr) => (next = state.apply(tr)), edit, (text) => notices.push(text));
  return next;
}

const cell = (text: NonNullable<CellSpec['text']>, attrs: Record<string, unknown> = {}): CellSpec => ({ text, attrs });
const grid = (rows: number, columns: number, label = (r: number, c: number) => `${r}${c}`): string[][] =>
  Array.from({ length: rows }, (_, r) => Array.from({ length: columns }, (_, c) => label(r, c)));
const colors = (...entries: ([string | null, string | null] | null)[]) =>
  JSON.stringify(entries.map((entry) => ({ text: entry?.[0] ?? null, background: entry?.[1] ?? null })));

interface CommandCase {
  name: string;
  before: PMNode;
  cells?: [Slot, Slot?];
  edit: TableEdit;
  after?: PMNode;
  message?: string;
  selected?: unknown;
}

const T = (rows: (string | CellSpec)[][], attrs: Record<string, unknown> = {}) => table(attrs, rows);

const commandCases: CommandCase[] = [
  {
    name: 'merging a 2 × 2 whose rows start only selected cells drops the second row',
    before: doc(T([['a', 'b', cell('x', { rowspan: 2 })], ['c', '']])),
    cells: [[0, 0], [1, 1]],
    edit: mergeSelectedCells,
    after: doc(T([[cell(['a', br(), 'b', br(), 'c'], { colspan: 2 }), 'x']])),
    selected: [[0, 0]],
  },
  {
    name: 'merging keeps a row an outside cell starts in, and spans it',
    before: doc(T([['a', 'b'], ['c', 'd'], ['e', 'f']])),
    cells: [[0, 0], [1, 0]],
    edit: mergeSelectedCells,
    after: doc(T([[cell(['a', br(), 'c'], { rowspan: 2 }), 'b'], ['d'], ['e', 'f']])),
  },
  {
    name: 'merging takes the stored widths of the columns it covers',
    before: doc(T([[cell('a', { colwidth: [80] }), cell('b', { colwidth: [90] })]])),
    cells: [[0, 0], [0, 1]],
    edit: mergeSelectedCells,
    after: doc(T([[cell(['a', br(), 'b'], { colspan: 2, colwidth: [80, 90] })]])),
  },
  {
    name: 'merging across a merged cell that reaches outside is refused',
    before: doc(T([['a', cell('b', { colspan: 2 })], ['c', 'd', 'e']])),
    cells: [[0, 0], [1, 1]],
    edit: mergeSelectedCells,
    message: 'Unmerge cells first',
  },
  {
    name: 'splitting a merged cell keeps the content in the top-left cell',
    before: doc(T([[cell('a|b', { colspan: 2 })], ['c', 'd']])),
    edit: splitMergedCell,
    after: doc(T([['ab', ''], ['c', 'd']])),
  },
  {
    name: 'deleting all three columns removes the table block',
    before: doc(p('x'), T([['a', 'b', 'c']])),
    cells: [[0, 0], [0, 2]],
    edit: deleteLines('column'),
    after: doc(p('x')),
    selected: doc(p('x|')),
  },
  {
    name: 'deleting the column of the only cell of a spanned row is refused',
    before: doc(T([[cell('a', { rowspan: 2 }), 'b'], ['c']])),
    cells: [[0, 1], [1, 1]],
    edit: deleteLines('column'),
    message: 'Keep at least one unmerged cell in every row',
  },
  {
    name: 'deleting a column takes its colour entry and puts the caret in the column now there',
    before: doc(T([['a', 'b', 'c']], { columnColors: colors(['red', null], ['blue', null], ['green', null]) })),
    cells: [[0, 1]],
    edit: deleteLines('column'),
    after: doc(T([['a', 'c']], { columnColors: colors(['red', null], ['green', null]) })),
    selected: doc(T([['a', '|c']], { columnColors: colors(['red', null], ['green', null]) })),
  },
  {
    name: 'deleting the last row puts the caret in the row now last',
    before: doc(T([['a', 'b'], ['c', 'd']])),
    cells: [[1, 0], [1, 1]],
    edit: deleteLines('row'),
    selected: doc(T([['|a', 'b']])),
  },
  {
    name: 'a duplicated column lands after the selection with its colours',
    before: doc(T([['a', 'b', 'c'], ['d', 'e', 'f']], { columnColors: colors(null, ['red', 'blue']) })),
    cells: [[0, 1], [1, 1]],
    edit: duplicateLines,
    after: doc(T([['a', 'b', 'b', 'c'], ['d', 'e', 'e', 'f']], { columnColors: colors(null, ['red', 'blue'], ['red', 'blue']) })),
    selected: [[0, 2], [1, 2]],
  },
  {
    name: 'duplicated rows land after the last selected row',
    before: doc(T([['a'], ['b'], ['c']])),
    cells: [[0, 0], [1, 0]],
    edit: duplicateLines,
    after: doc(T([['a'], ['b'], ['a'], ['b'], ['c']])),
  },
  {
    name: 'duplicating a row a merged cell reaches out of is refused',
    before: doc(T([['a', 'b', 'c'], ['d', cell('e', { rowspan: 2 }), 'f'], ['g', 'h']])),
    cells: [[1, 0], [1, 2]],
    edit: duplicateLines,
    message: 'Unmerge cells first',
  },
  {
    name: 'duplicating past 100 columns is refused',
    before: doc(T(grid(2, 70))),
    cells: [[0, 0], [1, 59]],
    edit: duplicateLines,
    message: 'Tables can have up to 100 columns',
  },
  {
    name: 'a column inserted to the right of a coloured one gets a default colour entry',
    before: doc(T([['a|', 'b']], { columnColors: colors(['red', null], ['blue', null]) })),
    edit: insertLine('column', 'after'),
    after: doc(T([['a', '', 'b']], { columnColors: colors(['red', null], null, ['blue', null]) })),
  },
  {
    name: 'a row inserted above the selection',
    before: doc(T([['a'], ['b|']])),
    edit: insertLine('row', 'before'),
    after: doc(T([['a'], [''], ['b']])),
  },
  {
    name: 'inserting into a table of 100 columns is refused',
    before: doc(T([['|', ...grid(1, 99)[0]]])),
    edit: insertLine('column', 'before'),
    message: 'Tables can have up to 100 columns',
  },
  {
    name: 'clearing the selected cells empties each of them',
    before: doc(T([['a', 'b'], ['c', 'd']])),
    cells: [[0, 1], [1, 1]],
    edit: clearContents,
    after: doc(T([['a', ''], ['c', '']])),
  },
  {
    name: 'a column colour pads the entries to the table width',
    before: doc(T([['a', 'b', 'c']])),
    cells: [[0, 1]],
    edit: setTableColor('column', 'background', 'yellow'),
    after: doc(T([['a', 'b', 'c']], { columnColors: colors(null, [null, 'yellow'], null) })),
  },
  {
    name: 'a row colour goes on the row, "default" on a cell stores null',
    before: doc(T([[cell('a', { textColor: 'red' }), 'b']])),
    cells: [[0, 0], [0, 1]],
    edit: setTableColor('cell', 'text', 'default'),
    after: doc(T([['a', 'b']])),
  },
  {
    name: 'the header row flag toggles',
    before: doc(T([['a|']], { headerRow: true })),
    edit: toggleHeader('headerRow'),
    after: doc(T([['a']], { headerRow: false })),
  },
];

// Moves address the table at its position, which is the same in every case here.
const TABLE_POS = 2;
const moveCases: CommandCase[] = [
  {
    name: 'column 2 moves after column 4 although a cell spans columns 3 and 4',
    before: doc(T([['a', 'b', cell('cd', { colspan: 2 })], ['e', 'f', 'g', 'h']], { columnColors: colors(null, ['red', null]) })),
    edit: moveLines(TABLE_POS, 'column', 1, 2, 4),
    after: doc(T([['a', cell('cd', { colspan: 2 }), 'b'], ['e', 'g', 'h', 'f']], { columnColors: colors(null, null, null, ['red', null]) })),
    selected: [[0, 3], [1, 3]],
  },
  {
    name: 'column 2 to between columns 3 and 4 of a spanning cell is refused',
    before: doc(T([['a', 'b', cell('cd', { colspan: 2 })], ['e', 'f', 'g', 'h']])),
    edit: moveLines(TABLE_POS, 'column', 1, 2, 3),
    message: 'Unmerge cells first',
  },
  {
    name: 'rows move up to a boundary and end selected',
    before: doc(T([['a'], ['b'], ['c']])),
    edit: moveLines(TABLE_POS, 'row', 2, 3, 0),
    after: doc(T([['c'], ['a'], ['b']])),
    selected: [[0, 0]],
  },
];

describe('table commands', () => {
  it.each([...commandCases, ...moveCases])('$name', ({ before, cells, edit, after, message, selected }) => {
    const notices: string[] = [];
    const state = stateWith(before, notices, ...(cells ?? []));
    const next = apply(state, edit, notices);
    if (message) {
      expect(notices).toEqual([message]);
      expect(next.doc.eq(state.doc)).toBe(true);
      return;
    }
    expect(notices).toEqual([]);
    if (after) expect(shape(next.doc)).toEqual(shape(after));
    if (selected instanceof Object && 'type' in (selected as object)) expect(selectionOf(next)).toEqual(shape(selected as PMNode));
    else if (selected) expect(selectionOf(next)).toEqual(selected);
  });

  it('does nothing when the target boundary lies at the edges of the range', () => {
    const state = stateWith(doc(T([['a'], ['b'], ['c']])));
    for (const target of [1, 2]) expect(apply(state, moveLines(TABLE_POS, 'row', 1, 2, target), []).doc.eq(state.doc)).toBe(true);
  });

  it('does nothing when the position no longer holds a table', () => {
    const state = stateWith(doc(p('a|')));
    expect(runTableEdit(state, () => {}, moveLines(TABLE_POS, 'row', 0, 1, 2))).toBe(false);
  });
});

describe('resizing a table to a count', () => {
  const resized = (before: PMNode, axis: 'row' | 'column', count: number) => {
    const state = stateWith(before);
    const tr = state.tr;
    const result = resizeTable(tr, TABLE_POS, axis, count);
    return { doc: tr.doc, ...result };
  };

  it('removes trailing empty rows only, stopping at a row with text or a merged cell', () => {
    const before = doc(T([[cell('a', { rowspan: 2 }), 'b'], ['c'], ['x', ''], ['', ''], ['', '']]));
    const { doc: after, limited } = resized(before, 'row', 1);
    expect(shape(after)).toEqual(shape(doc(T([[cell('a', { rowspan: 2 }), 'b'], ['c'], ['x', '']]))));
    expect(limited).toBe(false);
    const merged = doc(T([[cell('a', { rowspan: 2 }), 'b'], ['']]));
    expect(shape(resized(merged, 'row', 1).doc)).toEqual(shape(merged));
  });

  it('removes trailing empty columns and cuts the colours to the width', () => {
    const before = doc(T([['a', '', ''], ['b', '', '']], { columnColors: colors(null, null, ['red', null]) }));
    expect(shape(resized(before, 'column', 1).doc)).toEqual(shape(doc(T([['a'], ['b']], { columnColors: colors(null) }))));
  });

  it('grows up to the limit and says that the limit stopped it', () => {
    const { doc: after, limited } = resized(doc(T([['a', 'b']])), 'column', 150);
    expect(firstTable(after).map.width).toBe(100);
    expect(limited).toBe(true);
  });
});

describe('table keys', () => {
  const keyCases: [string, PMNode, string, PMNode][] = [
    ['Tab selects the text of the next cell', doc(T([['a|', 'bc']])), '{Tab}', doc(T([['a', '|bc|']]))],
    ['Tab in the last cell adds a row and goes to its first cell', doc(T([['a', 'b|']])), '{Tab}', doc(T([['a', 'b'], ['|', '']]))],
    ['Shift-Tab in the first cell does nothing', doc(p('x'), T([['|a', 'b']])), '{Shift-Tab}', doc(p('x'), T([['|a', 'b']]))],
    ['Enter goes to the start of the cell below', doc(T([['a', 'b|'], ['c', 'de']])), '{Enter}', doc(T([['a', 'b'], ['c', '|de']]))],
    ['Enter in the last row adds a row, caret in the same column', doc(T([['a', 'b|']])), '{Enter}', doc(T([['a', 'b'], ['', '|']]))],
    [
      'Enter below a merged cell goes to the row under its span',
      doc(T([[cell('a|', { rowspan: 2 }), 'b'], ['c'], ['d', 'e']])),
      '{Enter}',
      doc(T([[cell('a', { rowspan: 2 }), 'b'], ['c'], ['|d', 'e']])),
    ],
    ['Shift-Enter breaks the line inside the cell', doc(T([['a|b']])), '{Shift-Enter}', doc(T([[cell(['a', br(), '|b'])]]))],
    ['Backspace at the start of a cell merges nothing', doc(T([['a', '|b']])), '{Backspace}', doc(T([['a', '|b']]))],
    ['Delete at the end of a cell merges nothing', doc(T([['a|', 'b']])), '{Delete}', doc(T([['a|', 'b']]))],
    ['Mod-a first selects the cell text', doc(T([['a|b', 'c']])), '{Mod-a}', doc(T([['|ab|', 'c']]))],
  ];

  it.each(keyCases)('%s', (_name, before, keys, after) => {
    expect(withCaret(run(stateWith(before), keys))).toEqual(withCaret(stateWith(after)));
  });

  it('Mod-a selects every cell once the cell text is selected, then the whole page', () => {
    const once = run(stateWith(doc(T([['a|b', 'c'], ['d', 'e']]))), '{Mod-a}{Mod-a}');
    expect(selectionOf(once)).toEqual([[0, 0], [0, 1], [1, 0], [1, 1]]);
    const empty = run(stateWith(doc(T([['|', 'c']]))), '{Mod-a}');
    expect(selectionOf(empty)).toEqual([[0, 0], [0, 1]]);
    const all = run(once, '{Mod-a}');
    expect(all.selection.from).toBe(0);
    expect(all.selection.to).toBe(all.doc.content.size);
  });

  it('Tab at 1000 rows says so and adds nothing', () => {
    const notices: string[] = [];
    const rows = grid(1000, 1, () => '');
    rows[999][0] = '|';
    const state = stateWith(doc(T(rows)), notices);
    const next = run(state, '{Tab}');
    expect(notices).toEqual(['Tables can have up to 1,000 rows']);
    expect(next.doc.eq(state.doc)).toBe(true);
  });

  it('Mod-d duplicates a selected row', () => {
    const state = stateWith(doc(T([['a'], ['b']])), [], [0, 0]);
    const rowSelected = state.apply(state.tr.setSelection(CellSelection.rowSelection((state.selection as CellSelection).$anchorCell)));
    expect(shape(run(rowSelected, '{Mod-d}').doc)).toEqual(shape(doc(T([['a'], ['a'], ['b']]))));
  });

  it('Escape selects the table as a block', () => {
    const next = run(stateWith(doc(T([['a|']]))), '{Escape}');
    const container = next.doc.child(0).child(0);
    expect(next.plugins.some((plugin) => (plugin.getState(next) as { ids?: string[] } | undefined)?.ids?.[0] === container.attrs.id)).toBe(true);
  });
});

it('a grid map stays rectangular after a merge', () => {
  const state = stateWith(doc(T(grid(3, 3))), [], [0, 0], [1, 1]);
  const next = apply(state, mergeSelectedCells, []);
  const map = TableMap.get(firstTable(next.doc).table);
  expect(map.problems).toBeNull();
});

describe('a page holding tables', () => {
  const end = (state: EditorState): number => state.doc.child(0).nodeSize - 1;
  const tableStart = (state: EditorState): number => firstTable(state.doc).pos;

  it('is known from one change to the next, typing aside', () => {
    let state = stateOf(doc(p('a|b')));
    expect(pageHoldsTable(state)).toBe(false);
    state = state.apply(state.tr.insert(end(state), table({}, [['x', 'y']])));
    expect(pageHoldsTable(state)).toBe(true);
    state = state.apply(state.tr.insertText('z', tableStart(state) + 3));
    expect(pageHoldsTable(state)).toBe(true);
    expect(firstTable(state.doc).table.textContent).toBe('zxy');
    const container = state.doc.resolve(tableStart(state)).before();
    state = state.apply(state.tr.delete(container, container + state.doc.nodeAt(container)!.nodeSize));
    expect(pageHoldsTable(state)).toBe(false);
  });

  it('fills a short row put in by a change, and keeps it filled while typing in it', () => {
    let state = stateOf(doc(p('a|b')));
    state = state.apply(state.tr.insert(end(state), table({}, [['x', 'y'], ['z']])));
    expect(TableMap.get(firstTable(state.doc).table).problems ?? null).toBeNull();
    state = state.apply(state.tr.insertText('w', tableStart(state) + 3));
    expect(TableMap.get(firstTable(state.doc).table).problems ?? null).toBeNull();
    expect(firstTable(state.doc).table.textContent).toBe('wxyz');
  });
});
