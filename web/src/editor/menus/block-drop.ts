// Dropping dragged blocks (one block, or a run of selected siblings moved together in their order): above or below
// another block, into its children, or on its left or right edge to build a column layout (up to 5 columns).
// Works on the editor state; a drop that is not allowed gives no transaction.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { findRun, siblingRun } from '../core/block-run';
import { container, pageSchema } from '../schema';
import { blockOf, findBlock, isMarkerContainer } from '../schema/walk';
import { widthsWithNewColumn } from './column-widths';

export type DropPlace = 'above' | 'below' | 'left' | 'right' | 'nest';

const STRUCTURED = new Set(['database', 'dailyTasks', 'canvasFrame']);

/** Whether the container is, or holds, a block that never goes into a column. */
export function holdsStructured(node: PMNode): boolean {
  let found = false;
  node.descendants((child) => {
    if (STRUCTURED.has(child.type.name)) found = true;
    return !found && !child.isTextblock;
  });
  return found || STRUCTURED.has(blockOf(node).type.name);
}

interface Around {
  /** The container owning the group the block sits in, with its position; null at the top level. */
  owner: { node: PMNode; pos: number } | null;
  group: PMNode;
  groupPos: number;
}

function around(doc: PMNode, pos: number): Around {
  const $pos = doc.resolve(pos);
  const groupPos = $pos.depth > 0 ? $pos.before($pos.depth) : -1;
  const owner = $pos.depth >= 2 ? { node: $pos.node($pos.depth - 1), pos: $pos.before($pos.depth - 1) } : null;
  return { owner, group: $pos.parent, groupPos };
}

function insideColumn(doc: PMNode, pos: number): boolean {
  const $pos = doc.resolve(pos);
  for (let depth = $pos.depth; depth > 0; depth--) {
    const node = $pos.node(depth);
    if (node.type.name === 'blockContainer' && blockOf(node).type.name === 'column') return true;
  }
  return false;
}

/** Removes the dragged run (mapped through what the drop already did); a group emptied by it goes with it. */
function removeOriginal(tr: Transaction, from: number, size: number): void {
  const start = tr.mapping.map(from, 1);
  const end = tr.mapping.map(from + size, -1);
  const { group, groupPos, owner } = around(tr.doc, start);
  const wholeGroup = start === groupPos + 1 && end === groupPos + group.nodeSize - 1;
  if (wholeGroup && (owner || tr.doc.childCount > 1)) {
    tr.delete(groupPos, groupPos + group.nodeSize);
  } else tr.delete(start, end);
}

/** The transaction moving the container at `from` to the drop place of the container at `target`, or null. */
export function dropBlock(state: EditorState, from: number, target: number, place: DropPlace): Transaction | null {
  const dragged = state.doc.nodeAt(from);
  if (!dragged) return null;
  return dropBlocks(state, { from, to: from + dragged.nodeSize }, target, place);
}

/**
 * The transaction moving the run of sibling containers covering `run` (in their order) to the drop place of the
 * container at `target`, or null when the drop is not allowed.
 */
export function dropBlocks(state: EditorState, run: { from: number; to: number }, target: number, place: DropPlace): Transaction | null {
  const doc = state.doc;
  const { from, to } = run;
  const dragged = siblingRun(doc, from, to);
  const targetNode = doc.nodeAt(target);
  if (!dragged || !targetNode || targetNode.type.name !== 'blockContainer') return null;
  if (isMarkerContainer(targetNode) || dragged.some(isMarkerContainer)) return null;
  // Blocks cannot be dropped into themselves or next to themselves.
  if (target >= from && target < to) return null;
  const structured = dragged.some(holdsStructured);
  const size = to - from;
  const tr = state.tr;
  if (place === 'above' || place === 'below') {
    if (structured && insideColumn(doc, target)) return null;
    const at = place === 'above' ? target : target + targetNode.nodeSize;
    if (at === from || at === to) return null;
    tr.insert(at, dragged);
    removeOriginal(tr, from, size);
    return tr;
  }
  if (place === 'nest') {
    if (structured && insideColumn(doc, target)) return null;
    // The dragged blocks become the target's first children.
    const block = blockOf(targetNode);
    const children = targetNode.childCount > 1 ? targetNode.child(1) : null;
    if (children) tr.insert(target + 1 + block.nodeSize + 1, dragged);
    else tr.insert(target + 1 + block.nodeSize, pageSchema.nodes.blockGroup.create(null, dragged));
    removeOriginal(tr, from, size);
    return tr;
  }
  if (structured || holdsStructured(targetNode)) return null;
  const { owner } = around(doc, target);
  if (owner && blockOf(owner.node).type.name === 'column') return addColumn(tr, owner, dragged, from, size, place);
  const draggedColumn = container(pageSchema.nodes.column.create({ width: null }), dragged);
  const targetColumn = container(pageSchema.nodes.column.create({ width: null }), [targetNode]);
  const layout = container(pageSchema.nodes.columnList.create(), place === 'left' ? [draggedColumn, targetColumn] : [targetColumn, draggedColumn]);
  tr.replaceWith(target, target + targetNode.nodeSize, layout);
  removeOriginal(tr, from, size);
  return tr;
}

/**
 * The drop of the dragged blocks next to the block with `targetId`, both found again by their ids in the page as
 * it is at the drop: changes from elsewhere during the drag may have moved either. Null when either has gone.
 */
export function dropBlocksById(state: EditorState, dragged: readonly PMNode[], targetId: string, place: DropPlace): Transaction | null {
  const run = findRun(state.doc, dragged);
  const target = findBlock(state.doc, targetId);
  return run && target ? dropBlocks(state, run, target.pos, place) : null;
}

/** A new column beside the target's column, taking half of its weight; nothing when the layout is full. */
function addColumn(
  tr: Transaction,
  column: { node: PMNode; pos: number },
  dragged: PMNode[],
  from: number,
  size: number,
  place: 'left' | 'right',
): Transaction | null {
  const layoutInfo = around(tr.doc, column.pos);
  const layoutGroup = layoutInfo.group;
  const columns: { node: PMNode; pos: number }[] = [];
  let pos = layoutInfo.groupPos + 1;
  layoutGroup.forEach((node) => {
    columns.push({ node, pos });
    pos += node.nodeSize;
  });
  const index = columns.findIndex((entry) => entry.pos === column.pos);
  const widths = widthsWithNewColumn(
    columns.map((entry) => blockOf(entry.node).attrs.width as number | null),
    index,
    place,
  );
  if (!widths || index < 0) return null;
  const newWidth = widths[place === 'left' ? index : index + 1];
  const oldWidths = widths.filter((_, i) => i !== (place === 'left' ? index : index + 1));
  // Attribute steps keep positions, so the columns' positions stay valid until the insert.
  columns.forEach((entry, i) => tr.setNodeAttribute(entry.pos + 1, 'width', oldWidths[i]));
  const at = place === 'left' ? column.pos : column.pos + column.node.nodeSize;
  tr.insert(at, container(pageSchema.nodes.column.create({ width: newWidth }), dragged));
  removeOriginal(tr, from, size);
  return tr;
}
