// "Turn into database" on a table block: its cells as text for the host, and the swap of the table for the database
// block once the host has made the database. The swap finds the table again by its block id, since the page may
// have changed while the rows were written.
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import { yUndoPluginKey } from 'y-prosemirror';
import { container, pageSchema } from '../schema';
import { blockOf } from '../schema/walk';

/** The table's rows of cell text. */
export function tableCells(table: PMNode): string[][] {
  const rows: string[][] = [];
  table.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => void cells.push(cell.textContent));
    rows.push(cells);
  });
  return rows;
}

/** Replaces the table block's container by a database block; false when the table is gone. */
export function swapTableForDatabase(view: EditorView, blockId: string, databaseId: string): boolean {
  let found: { pos: number; node: PMNode } | null = null;
  view.state.doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type.name === 'blockContainer' && node.attrs.id === blockId) {
      found = { pos, node };
      return false;
    }
    return true;
  });
  const hit = found as { pos: number; node: PMNode } | null;
  if (!hit || blockOf(hit.node).type.name !== 'table' || view.isDestroyed) return false;
  const database = container(pageSchema.nodes.database.create({ databaseId }));
  // Its own undo step, so that undo brings back the table as it was typed, not the page before the table.
  const undoManager = yUndoPluginKey.getState(view.state)?.undoManager;
  undoManager?.stopCapturing();
  view.dispatch(view.state.tr.replaceWith(hit.pos, hit.pos + hit.node.nodeSize, database).scrollIntoView());
  undoManager?.stopCapturing();
  return true;
}
