// Table states for tests: carets as "|" in the notation, or a rectangle of selected cells by their slots.

import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState } from '@tiptap/pm/state';
import { CellSelection } from '@tiptap/pm/tables';
import { createEditorState } from '../../core/create-editor';
import { takeCarets, withCaret } from '../../core/testing/driver';
import { tableAround } from '../grid';

export type Slot = [row: number, column: number];

/** A state over `document` (carets as "|"), with the cells from `anchor` to `head` selected when given. */
export function stateWith(document: PMNode, notices: string[] = [], anchor?: Slot, head: Slot = anchor!): EditorState {
  const { doc: clean, carets } = takeCarets(document);
  let state = createEditorState(clean, { callbacks: { onNotice: (text) => notices.push(text) } });
  if (anchor) {
    const at = firstTable(state.doc);
    const cell = ([row, column]: Slot) => state.doc.resolve(at.pos + 1 + at.map.map[row * at.map.width + column]);
    state = state.apply(state.tr.setSelection(new CellSelection(cell(anchor), cell(head))));
  } else if (carets.length > 0) {
    state = state.apply(state.tr.setSelection(TextSelection.create(clean, carets[0], carets[1] ?? carets[0])));
  }
  return state;
}

export function firstTable(node: PMNode) {
  let pos = -1;
  node.descendants((child, at) => {
    if (pos < 0 && child.type.name === 'table') pos = at;
    return pos < 0;
  });
  return tableAround(node.resolve(pos + 1))!;
}

/** The selected cells as [row, column] of their top-left slots, or the caret notation. */
export function selectionOf(state: EditorState): unknown {
  if (!(state.selection instanceof CellSelection)) return withCaret(state);
  const at = firstTable(state.doc);
  const out: Slot[] = [];
  state.selection.forEachCell((_cell, pos) => {
    const rect = at.map.findCell(pos - at.pos - 1);
    out.push([rect.top, rect.left]);
  });
  return out;
}

