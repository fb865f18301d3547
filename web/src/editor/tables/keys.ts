// The table keys: moving between cells, adding rows at the end, staged select-all, duplicating selected rows or
// columns, no merging of cells by deletion, and the caret crossing rows at its horizontal position.

import { Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { CellSelection, cellAround, goToNextCell, nextCell } from '@tiptap/pm/tables';
import { enterBlockSelection, selectedBlockIds } from '../core/block-selection';
import { lineBreak } from '../core/structure';
import { appendRow, duplicateLines, runTableEdit, type Notice } from './commands';
import { ROWS_MESSAGE, selectionRect, tableAround } from './grid';

type KeyCommand = (state: EditorState, dispatch?: (tr: Transaction) => void, view?: EditorView) => boolean;

const inTable = (state: EditorState): boolean => tableAround(state.selection.$from) !== null;

/** Only in an editable editor, inside a table, and not while blocks are selected as objects. */
const tableKey = (command: KeyCommand): KeyCommand => (state, dispatch, view) => {
  if (view && !view.editable) return false;
  if (selectedBlockIds(state) || !inTable(state)) return false;
  return command(state, dispatch, view);
};

function caretAt(tr: Transaction, tablePos: number, row: number, column: number): void {
  const at = tableAround(tr.doc.resolve(tablePos + 1));
  if (!at) return;
  const offset = at.map.map[row * at.map.width + column];
  tr.setSelection(TextSelection.create(tr.doc, tablePos + 1 + offset + 1));
}

/** A row added at the end, the caret in `column` of it; the rows message at the limit. */
const addRowAtEnd = (state: EditorState, dispatch: ((tr: Transaction) => void) | undefined, column: number, notice?: Notice): boolean => {
  const rect = selectionRect(state.selection);
  if (!rect) return false;
  return runTableEdit(
    state,
    dispatch,
    (tr) => {
      const row = rect.map.height;
      if (!appendRow(tr, rect.pos)) return ROWS_MESSAGE;
      caretAt(tr, rect.pos, row, column);
      return true;
    },
    notice,
  );
};

const tab = (notice?: Notice): KeyCommand => (state, dispatch) => {
  if (goToNextCell(1)(state, dispatch)) return true;
  return addRowAtEnd(state, dispatch, 0, notice) || true;
};

const shiftTab: KeyCommand = (state, dispatch) => {
  goToNextCell(-1)(state, dispatch);
  return true;
};

const enter = (notice?: Notice): KeyCommand => (state, dispatch) => {
  const { $from, $to } = state.selection;
  if (state.selection instanceof CellSelection || !$from.sameParent($to) || $from.parent.type.spec.tableRole !== 'cell') return false;
  const rect = selectionRect(state.selection);
  if (!rect) return false;
  if (rect.bottom < rect.map.height) {
    const offset = rect.map.map[rect.bottom * rect.map.width + rect.left];
    dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, rect.pos + 1 + offset + 1)).scrollIntoView());
    return true;
  }
  return addRowAtEnd(state, dispatch, rect.left, notice);
};

const shiftEnter: KeyCommand = (state, dispatch) =>
  state.selection.$from.parent.type.spec.tableRole === 'cell' ? lineBreak(state, dispatch) : false;

const selectAll: KeyCommand = (state, dispatch) => {
  const selection = state.selection;
  const rect = selectionRect(selection);
  if (!rect) return false;
  const start = rect.pos + 1;
  const { map } = rect;
  if (selection instanceof CellSelection) {
    if (selection.ranges.length >= new Set(map.map).size) return false;
  } else {
    const cell = selection.$from.parent;
    const whole = selection.from === selection.$from.start() && selection.to === selection.$from.end();
    if (cell.type.spec.tableRole === 'cell' && selection.$from.sameParent(selection.$to) && cell.content.size > 0 && !whole) {
      dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, selection.$from.start(), selection.$from.end())));
      return true;
    }
  }
  const first = state.doc.resolve(start + map.map[0]);
  const last = state.doc.resolve(start + map.map[map.map.length - 1]);
  dispatch?.(state.tr.setSelection(new CellSelection(first, last)));
  return true;
};

const duplicate = (notice?: Notice): KeyCommand => (state, dispatch) => runTableEdit(state, dispatch, duplicateLines, notice);

const stayInCell = (side: 'start' | 'end'): KeyCommand => (state) => {
  const selection = state.selection;
  if (!selection.empty || selection.$from.parent.type.spec.tableRole !== 'cell') return false;
  const $pos = selection.$from;
  return side === 'start' ? $pos.parentOffset === 0 : $pos.parentOffset === $pos.parent.content.size;
};

const escape: KeyCommand = (state, dispatch) => enterBlockSelection(state, dispatch);

/** ArrowUp/Down from the first or last line of a cell: into the next cell at the caret's horizontal position. */
const vertical = (dir: -1 | 1): KeyCommand => (state, dispatch, view) => {
  const selection = state.selection;
  if (!view || !(selection instanceof TextSelection) || !selection.empty) return false;
  const $cell = cellAround(selection.$head);
  if (!$cell || !view.endOfTextblock(dir < 0 ? 'up' : 'down')) return false;
  const $next = nextCell($cell, 'vert', dir);
  let target: Selection;
  if (!$next) {
    target = dir < 0 ? Selection.near(state.doc.resolve($cell.before(-1)), -1) : Selection.near(state.doc.resolve($cell.after(-1)), 1);
  } else {
    target = Selection.near($next, 1);
    const dom = view.nodeDOM($next.pos);
    if (dom instanceof HTMLElement) {
      const box = dom.getBoundingClientRect();
      const left = view.coordsAtPos(selection.head).left;
      const found = view.posAtCoords({ left, top: dir < 0 ? box.bottom - 4 : box.top + 4 });
      const inner = found ? cellAround(state.doc.resolve(found.pos)) : null;
      if (found && inner?.pos === $next.pos) target = TextSelection.create(state.doc, found.pos);
    }
  }
  dispatch?.(state.tr.setSelection(target).scrollIntoView());
  return true;
};

export function tableKeys(notice?: Notice): Record<string, KeyCommand> {
  const keys: Record<string, KeyCommand> = {
    Tab: tab(notice),
    'Shift-Tab': shiftTab,
    Enter: enter(notice),
    'Shift-Enter': shiftEnter,
    'Mod-a': selectAll,
    'Mod-d': duplicate(notice),
    Backspace: stayInCell('start'),
    Delete: stayInCell('end'),
    Escape: escape,
    ArrowUp: vertical(-1),
    ArrowDown: vertical(1),
  };
  return Object.fromEntries(Object.entries(keys).map(([key, command]) => [key, tableKey(command)]));
}
