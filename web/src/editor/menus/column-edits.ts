// What the column handles do to the document: store two neighbours' widths, even them out, and put the caret at
// the end of a column. Work on the editor state; a layout that is not there gives no transaction.

import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { container, emptyParagraph } from '../schema';
import { layoutColumns } from '../core/column-layout';
import { blockOf, childGroupOf } from '../schema/walk';
import { evenNeighbours } from './column-widths';

/** Stores the widths of the columns `left` and `left + 1` in one transaction. */
export function setNeighbourWidths(
  state: EditorState,
  layout: number,
  left: number,
  widths: readonly [number, number],
): Transaction | null {
  const columns = layoutColumns(state.doc, layout);
  if (!columns || left < 0 || left + 1 >= columns.positions.length) return null;
  const tr = state.tr;
  // The marker block sits right inside its column container.
  tr.setNodeAttribute(columns.positions[left] + 1, 'width', widths[0]);
  tr.setNodeAttribute(columns.positions[left + 1] + 1, 'width', widths[1]);
  return tr;
}

/** Gives the columns `left` and `left + 1` half of their summed weights each. */
export function evenOutNeighbours(state: EditorState, layout: number, left: number): Transaction | null {
  const columns = layoutColumns(state.doc, layout);
  if (!columns || left < 0 || left + 1 >= columns.positions.length) return null;
  const [a, b] = evenNeighbours(columns.widths, left);
  return setNeighbourWidths(state, layout, left, [a, b]);
}

/**
 * The caret at the end of the column container at `column`: in its last block when that is an empty paragraph
 * without children, else in a new empty paragraph added after it.
 */
export function caretAtColumnEnd(state: EditorState, column: number): Transaction | null {
  const node = state.doc.nodeAt(column);
  if (!node || node.type.name !== 'blockContainer' || blockOf(node).type.name !== 'column') return null;
  const group = childGroupOf(node);
  if (!group) return null;
  const groupEnd = column + 1 + blockOf(node).nodeSize + group.nodeSize - 1;
  const last = group.lastChild!;
  const lastBlock = blockOf(last);
  const tr = state.tr;
  if (lastBlock.type.name === 'paragraph' && lastBlock.content.size === 0 && last.childCount === 1) {
    const lastPos = groupEnd - last.nodeSize;
    return tr.setSelection(TextSelection.create(tr.doc, lastPos + 2));
  }
  tr.insert(groupEnd, container(emptyParagraph()));
  return tr.setSelection(TextSelection.create(tr.doc, groupEnd + 2));
}
