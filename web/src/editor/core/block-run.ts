// A run of sibling containers (one block, or several selected together) and what is done to it as one: removed,
// copied after itself, or moved past its neighbour. Shared by the block selection's keys and the block menu.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { findBlock } from '../schema';
import { newContainer } from './structure';

export interface BlockRun {
  from: number;
  to: number;
  nodes: PMNode[];
}

/** The containers of a run of siblings from `from` to `to`, or null when the range is not such a run. */
export function siblingRun(doc: PMNode, from: number, to: number): PMNode[] | null {
  const $from = doc.resolve(from);
  if (to <= from || $from.parent.type.name !== 'blockGroup' || to > $from.end()) return null;
  const nodes: PMNode[] = [];
  let pos = from;
  while (pos < to) {
    const node = doc.nodeAt(pos);
    if (!node || node.type.name !== 'blockContainer') return null;
    nodes.push(node);
    pos += node.nodeSize;
  }
  return pos === to ? nodes : null;
}

/**
 * The run found again by its blocks' ids: the same containers, still siblings in the same order, wherever other
 * changes have moved them since; null when they are not. Positions kept from before may point at other blocks.
 */
export function findRun(doc: PMNode, nodes: readonly PMNode[]): BlockRun | null {
  const first = nodes.length > 0 ? findBlock(doc, String(nodes[0].attrs.id)) : null;
  if (!first) return null;
  const $first = doc.resolve(first.pos);
  const group = $first.parent;
  const start = $first.index();
  if (start + nodes.length > group.childCount) return null;
  const now: PMNode[] = [];
  let to = first.pos;
  for (let i = 0; i < nodes.length; i++) {
    const node = group.child(start + i);
    if (node.attrs.id !== nodes[i].attrs.id) return null;
    now.push(node);
    to += node.nodeSize;
  }
  return { from: first.pos, to, nodes: now };
}

/** The one-block run of the container at `pos`, or null when there is no container. */
export function runOfBlock(doc: PMNode, pos: number): BlockRun | null {
  const node = doc.nodeAt(pos);
  if (!node || node.type.name !== 'blockContainer') return null;
  return { from: pos, to: pos + node.nodeSize, nodes: [node] };
}

/** Removes the run with its children: an emptied group goes with it, an emptied page keeps one empty paragraph. */
export function deleteRun(tr: Transaction, run: Pick<BlockRun, 'from' | 'to'>): Transaction {
  const $from = tr.doc.resolve(run.from);
  const wholeGroup = run.from === $from.start() && run.to === $from.end();
  if (!wholeGroup) return tr.delete(run.from, run.to);
  if ($from.depth === 1 && tr.doc.childCount === 1) {
    const schema = tr.doc.type.schema;
    return tr.replaceWith(run.from, run.to, newContainer(schema, schema.nodes.paragraph.create()));
  }
  return tr.delete($from.before(), $from.after());
}

/** Copies of the run right after it; the id rule renews the copies' ids after the step. */
export function duplicateRun(tr: Transaction, run: BlockRun): Transaction {
  return tr.insert(run.to, run.nodes);
}

/** The run swapped with its neighbour in the group; null at the group's edge. */
export function moveRun(state: EditorState, run: BlockRun, direction: 'up' | 'down'): Transaction | null {
  const $from = state.doc.resolve(run.from);
  const group = $from.parent;
  const first = $from.index();
  if (direction === 'up') {
    if (first === 0) return null;
    const before = group.child(first - 1);
    return state.tr.replaceWith(run.from - before.nodeSize, run.to, [...run.nodes, before]);
  }
  const next = first + run.nodes.length;
  if (next >= group.childCount) return null;
  const after = group.child(next);
  return state.tr.replaceWith(run.from, run.to + after.nodeSize, [after, ...run.nodes]);
}
