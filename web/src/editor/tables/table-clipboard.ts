// Tables on the clipboard: a table pasted into a table fills its cells from the caret's cell (growing the table up
// to its limits) or replaces the selected cells; selected cells copy as tab-separated rows.

import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { CellSelection, __clipCells as clipCells, __insertCells as insertCells, __pastedCells as pastedCells } from '@tiptap/pm/tables';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, type TableClamp } from '../schema';
import { selectionRect } from './grid';

export interface TablePasteResult {
  /** Rows and columns of the pasted table that did not fit, for the notice. */
  clamp: TableClamp;
  keptRows: number;
  keptColumns: number;
}

/** The one table among pasted containers, when that is all there is. */
export function onlyTable(containers: readonly PMNode[]): PMNode | null {
  if (containers.length !== 1) return null;
  const block = containers[0].firstChild;
  return block?.type.spec.tableRole === 'table' && containers[0].childCount === 1 ? block : null;
}

/**
 * Puts the pasted table's cells into the table at the selection. `cut` counts what was cut from the pasted table
 * before it came here, so that the notice names the whole of it. Null when the selection is not in a table.
 */
export function pasteIntoTable(
  state: EditorState,
  dispatch: (tr: Transaction) => void,
  table: PMNode,
  cut: TableClamp | null = null,
): TablePasteResult | null {
  const rect = selectionRect(state.selection);
  let cells = pastedCells(new Slice(Fragment.from(table), 0, 0));
  if (!rect || !cells) return null;
  const totalRows = cells.height + (cut?.cutRows ?? 0);
  const totalColumns = cells.width + (cut?.cutColumns ?? 0);
  let target = { left: rect.left, top: rect.top, right: rect.left + 1, bottom: rect.top + 1 };
  if (state.selection instanceof CellSelection) {
    // The selected cells are replaced, the pasted ones repeated or cut to their rectangle.
    target = rect;
    cells = clipCells(cells, rect.right - rect.left, rect.bottom - rect.top);
  } else {
    const rows = Math.min(cells.height, MAX_TABLE_ROWS - rect.top);
    const columns = Math.min(cells.width, MAX_TABLE_COLUMNS - rect.left);
    if (rows < cells.height || columns < cells.width) cells = clipCells(cells, columns, rows);
  }
  insertCells(state, (tr) => dispatch(tr.setMeta('paste', true).setMeta('uiEvent', 'paste').scrollIntoView()), rect.pos + 1, target, cells);
  const keptRows = Math.min(cells.height, totalRows);
  const keptColumns = Math.min(cells.width, totalColumns);
  return {
    clamp: { cutRows: Math.max(0, totalRows - keptRows), cutColumns: Math.max(0, totalColumns - keptColumns) },
    keptRows,
    keptColumns,
  };
}

function cellText(cell: PMNode): string {
  return cell.textBetween(0, cell.content.size, '', (leaf) => (leaf.type.name === 'hardBreak' ? '\n' : String(leaf.attrs.latex ?? '')));
}

/** A field as tab-separated text quotes it: tabs, newlines and quotes stay inside. */
const field = (text: string): string => (/[\t\n"]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text);

/** The rows of a copied cell selection as tab-separated text. */
export function cellsAsTsv(slice: Slice): string {
  const rows: string[] = [];
  slice.content.descendants((node) => {
    if (node.type.spec.tableRole !== 'row') return true;
    const cells: string[] = [];
    node.forEach((cell) => cells.push(field(cellText(cell))));
    rows.push(cells.join('\t'));
    return false;
  });
  return rows.join('\n');
}
