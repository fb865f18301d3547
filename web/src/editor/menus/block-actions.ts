// What the block menu does to its blocks (the grip's block, or the run of selected siblings it is one of):
// colour, duplicate, move within the group, delete, columns; and to one table or bookmark: headers, widths, a link.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { deleteRun, duplicateRun, moveRun, runOfBlock, siblingRun, type BlockRun } from '../core/block-run';
import { selectedRun } from '../core/block-selection';
import { container, emptyParagraph, pageSchema, type ColorName } from '../schema';
import { blockOf } from '../schema/walk';
import { holdsStructured } from './block-drop';

export type { BlockRun } from '../core/block-run';

/** The selected blocks when the container at `pos` is one of several selected, else that block alone. */
export function blocksAt(state: EditorState, pos: number): BlockRun | null {
  const selected = selectedRun(state);
  if (selected && selected.nodes.length > 1) {
    let at = selected.from;
    for (const node of selected.nodes) {
      if (at === pos) return selected;
      at += node.nodeSize;
    }
  }
  return runOfBlock(state.doc, pos);
}

/** The run as it stands in the state now, or null when it is no run of siblings any more. */
function current(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>): BlockRun | null {
  const nodes = siblingRun(state.doc, run.from, run.to);
  return nodes ? { from: run.from, to: run.to, nodes } : null;
}

/** The container at `pos` when it holds a block of the type. */
function single(state: EditorState, pos: number, type: string): PMNode | null {
  const node = state.doc.nodeAt(pos);
  return node && node.type.name === 'blockContainer' && blockOf(node).type.name === type ? node : null;
}

/** The run's own text blocks (not those of their children) with their positions, for "Turn into". */
export function ownTextBlocks(run: BlockRun): { node: PMNode; pos: number }[] {
  const out: { node: PMNode; pos: number }[] = [];
  let pos = run.from;
  for (const node of run.nodes) {
    if (blockOf(node).isTextblock) out.push({ node: blockOf(node), pos: pos + 1 });
    pos += node.nodeSize;
  }
  return out;
}

/** Copies right after the run; the id rule gives the copies their own ids. */
export function duplicateBlocks(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>): Transaction | null {
  const found = current(state, run);
  return found ? duplicateRun(state.tr, found) : null;
}

/** Swaps the run with its neighbour in the group; nothing at the group's edge. */
export function moveBlocks(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>, direction: 'up' | 'down'): Transaction | null {
  const found = current(state, run);
  return found ? moveRun(state, found, direction) : null;
}

/** Removes the run with its children: an emptied child group goes, an emptied page keeps one empty paragraph. */
export function deleteBlocks(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>): Transaction | null {
  return current(state, run) ? deleteRun(state.tr, run) : null;
}

export function setBlocksColor(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>, what: 'text' | 'background', color: ColorName): Transaction | null {
  const found = current(state, run);
  if (!found) return null;
  const tr = state.tr;
  let pos = found.from;
  for (const node of found.nodes) {
    tr.setNodeAttribute(pos, what === 'text' ? 'textColor' : 'backgroundColor', color === 'default' ? null : color);
    pos += node.nodeSize;
  }
  return tr;
}

/** Blocks that never become columns: tables, layouts, and what may not sit in a column. */
const NOT_INTO_COLUMNS = new Set(['table', 'columnList', 'column']);

/** The column counts "Turn into" offers: 2 to 5 for one block, the run's own size for 2 to 5 blocks, else none. */
export function columnCounts(nodes: readonly PMNode[]): number[] {
  if (nodes.some((node) => NOT_INTO_COLUMNS.has(blockOf(node).type.name) || holdsStructured(node))) return [];
  if (nodes.length === 1) return [2, 3, 4, 5];
  return nodes.length <= 5 ? [nodes.length] : [];
}

/**
 * The run becomes a layout of `count` columns: one block alone fills the first column and the others start with an
 * empty paragraph; several blocks take one column each.
 */
export function blocksIntoColumns(state: EditorState, run: Pick<BlockRun, 'from' | 'to'>, count: number): Transaction | null {
  const found = current(state, run);
  if (!found || !columnCounts(found.nodes).includes(count)) return null;
  const alone = found.nodes.length === 1;
  const columns = Array.from({ length: count }, (_, index) => {
    const blocks = alone ? [index === 0 ? found.nodes[0] : container(emptyParagraph())] : [found.nodes[index]];
    return container(pageSchema.nodes.column.create({ width: null }), blocks);
  });
  return state.tr.replaceWith(found.from, found.to, container(pageSchema.nodes.columnList.create(), columns));
}

export function toggleTableHeader(state: EditorState, pos: number, attr: 'headerRow' | 'headerColumn'): Transaction | null {
  const found = single(state, pos, 'table');
  if (!found) return null;
  return state.tr.setNodeAttribute(pos + 1, attr, !blockOf(found).attrs[attr]);
}

/** Every cell of the table loses its own width, so the table fits the page again; null when none has one. */
export function fitTableToWidth(state: EditorState, pos: number): Transaction | null {
  const found = single(state, pos, 'table');
  if (!found) return null;
  const tr = state.tr;
  blockOf(found).descendants((node, offset) => {
    if (node.type.name === 'tableCell' && node.attrs.colwidth != null) tr.setNodeAttribute(pos + 2 + offset, 'colwidth', null);
    return node.type.name !== 'tableCell';
  });
  return tr.docChanged ? tr : null;
}

/** A bookmark turned into a paragraph whose text is the title, or the address, linked to the address. */
export function bookmarkToLink(state: EditorState, pos: number): Transaction | null {
  const found = single(state, pos, 'bookmark');
  if (!found) return null;
  const bookmark = blockOf(found);
  const url = String(bookmark.attrs.url ?? '');
  const text = String(bookmark.attrs.title || url);
  const paragraph = pageSchema.nodes.paragraph.create(
    null,
    text ? pageSchema.text(text, url ? [pageSchema.marks.link.create({ href: url })] : []) : null,
  );
  return state.tr.replaceWith(pos + 1, pos + 1 + bookmark.nodeSize, paragraph);
}
