// Column layouts stay valid: a layout is a container whose block is a `columnList` marker and whose child group
// holds `column` marker containers, each holding its blocks in its own child group. A marker container whose
// blocks were all deleted has no child group any more; it is removed, and removal climbs to the layout when the
// emptied column was its only one.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { container, emptyParagraph } from './builders';
import { writeNode } from './fragment';
import { isMarkerType } from './schema';
import { childGroupOf, isMarkerContainer } from './walk';
import { onlyTextChanged } from './text-only';

export const columnsNormalizeKey = new PluginKey('zqColumnsNormalize');

/** Removes the marker container at `pos` by the layout rules. */
function removeMarker(tr: Transaction, pos: number): void {
  const node = tr.doc.nodeAt(pos);
  if (!node) return;
  const $pos = tr.doc.resolve(pos);
  const groupDepth = $pos.depth;
  const groupNode = $pos.parent;
  if (groupNode.childCount > 1) {
    tr.delete(pos, pos + node.nodeSize);
    return;
  }
  if (groupDepth === 1) {
    if (tr.doc.childCount > 1) tr.delete($pos.before(1), $pos.after(1));
    else tr.replaceWith(pos, pos + node.nodeSize, container(emptyParagraph()));
    return;
  }
  const owner = $pos.node(groupDepth - 1);
  if (isMarkerContainer(owner)) removeMarker(tr, $pos.before(groupDepth - 1));
  else tr.delete($pos.before(groupDepth), $pos.after(groupDepth));
}

/** Document ranges touched by the transactions' steps, in the coordinates of the last document. */
function touchedRanges(transactions: readonly Transaction[]): [number, number][] {
  let ranges: [number, number][] = [];
  for (const tr of transactions) {
    for (const step of tr.steps) {
      const map = step.getMap();
      ranges = ranges.map(([from, to]) => [map.map(from, -1), map.map(to, 1)]);
      map.forEach((_oldStart, _oldEnd, newStart, newEnd) => void ranges.push([newStart, newEnd]));
    }
  }
  return ranges;
}

/** Positions of marker containers inside or above the ranges, without repeats. */
function markersNear(doc: PMNode, ranges: [number, number][]): number[] {
  const found = new Set<number>();
  const size = doc.content.size;
  for (const [rawFrom, rawTo] of ranges) {
    const from = Math.max(0, Math.min(rawFrom, size));
    const to = Math.max(from, Math.min(rawTo, size));
    for (const edge of [from, to]) {
      const $edge = doc.resolve(edge);
      for (let depth = $edge.depth; depth > 0; depth--) {
        if (isMarkerContainer($edge.node(depth))) found.add($edge.before(depth));
      }
    }
    doc.nodesBetween(from, to, (node, pos) => {
      if (node.type.name !== 'blockContainer') return !node.isTextblock && !node.isAtom && node.type.name !== 'table';
      if (isMarkerContainer(node)) found.add(pos);
      return true;
    });
  }
  return [...found];
}

/** Removes emptied marker containers near the changed ranges; null when nothing needed removing. */
export function normalizeColumns(state: EditorState, transactions: readonly Transaction[]): Transaction | null {
  const positions = markersNear(state.doc, touchedRanges(transactions)).sort((a, b) => b - a);
  const tr = state.tr;
  for (const original of positions) {
    const mapped = tr.mapping.mapResult(original);
    if (mapped.deleted) continue;
    const node = tr.doc.nodeAt(mapped.pos);
    if (!node || !isMarkerContainer(node) || childGroupOf(node)) continue;
    removeMarker(tr, mapped.pos);
  }
  return tr.docChanged ? tr : null;
}

const fromBinding = (tr: Transaction): boolean => Boolean(tr.getMeta(ySyncPluginKey)?.isChangeOrigin);

/** After every local change, removes the marker containers it emptied; typing within a line empties none. */
export function columnsNormalizePlugin(): Plugin {
  return new Plugin({
    key: columnsNormalizeKey,
    appendTransaction(transactions, _oldState, newState) {
      const local = transactions.filter((tr) => tr.docChanged && !fromBinding(tr) && !onlyTextChanged(tr));
      return local.length > 0 ? normalizeColumns(newState, local) : null;
    },
  });
}

function isStoredMarker(element: Y.XmlElement): boolean {
  const first = element.firstChild;
  return element.nodeName === 'blockContainer' && first instanceof Y.XmlElement && isMarkerType(first.nodeName);
}

function storedChildGroup(element: Y.XmlElement): Y.XmlElement | null {
  const second = element.get(1);
  return second instanceof Y.XmlElement && second.nodeName === 'blockGroup' ? second : null;
}

function removeFromParent(element: Y.XmlElement): Y.XmlElement | Y.XmlFragment | null {
  const parent = element.parent as Y.XmlElement | Y.XmlFragment | null;
  if (!parent) return null;
  const index = parent.toArray().indexOf(element);
  if (index >= 0) parent.delete(index, 1);
  return parent;
}

/** A group left empty: removed from its container, or at the top deleted or given one empty paragraph. */
function settleEmptyGroup(groupElement: Y.XmlElement): void {
  const parent = groupElement.parent;
  if (parent instanceof Y.XmlFragment && !(parent instanceof Y.XmlElement)) {
    if (parent.length > 1) removeFromParent(groupElement);
    else groupElement.insert(0, [writeNode(container(emptyParagraph()))]);
    return;
  }
  const owner = removeFromParent(groupElement);
  if (owner instanceof Y.XmlElement && isStoredMarker(owner)) cleanStoredColumns([owner]);
}

/**
 * The same clean-up on the stored form, after block edit operations: in the given containers, a marker
 * container whose child group is missing or empty is deleted. Call inside the operation's transaction.
 */
export function cleanStoredColumns(containers: readonly Y.XmlElement[]): void {
  for (const element of containers) {
    if (!element.parent || !isStoredMarker(element)) continue;
    const children = storedChildGroup(element);
    if (children && children.length > 0) continue;
    const groupElement = element.parent;
    removeFromParent(element);
    if (groupElement instanceof Y.XmlElement && groupElement.length === 0) settleEmptyGroup(groupElement);
  }
}

// ---- placement: databases, daily tasks and canvas frames never stand inside a column

export const OUTSIDE_COLUMN_TYPES = ['database', 'dailyTasks', 'canvasFrame'];

/** True when the container's block, or a block below it, may not stand inside a column. */
export function holdsOutsideColumnBlock(container: PMNode): boolean {
  let found = false;
  container.descendants((node) => {
    if (OUTSIDE_COLUMN_TYPES.includes(node.type.name)) found = true;
    return !found && !node.isTextblock && node.type.name !== 'table';
  });
  return found;
}

/** The outermost layout container around the position, or null when it is in no column. */
export function outermostLayoutAt(doc: PMNode, pos: number): { pos: number; node: PMNode } | null {
  const $pos = doc.resolve(pos);
  for (let depth = 1; depth <= $pos.depth; depth++) {
    const node = $pos.node(depth);
    if (node.type.name === 'blockContainer' && node.child(0).type.name === 'columnList') return { pos: $pos.before(depth), node };
  }
  return null;
}

/**
 * Moves every container between `from` and `to` that stands in a column and holds a database, daily tasks or
 * canvas frame block to just after the outermost layout around it, keeping their order. Returns `to` mapped
 * through the moves (the end of what stayed).
 */
export function moveOutOfColumns(tr: Transaction, from: number, to: number): number {
  const moves: { pos: number; node: PMNode; layoutEnd: number }[] = [];
  tr.doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== 'blockContainer') return !node.isTextblock && !node.isAtom && node.type.name !== 'table';
    const inside = pos >= from && pos + node.nodeSize <= to;
    // Most blocks hold nothing to move; they are passed by before resolving where they stand, which costs a walk
    // over their siblings.
    if (inside && !holdsOutsideColumnBlock(node)) return false;
    const layout = inside && !isMarkerContainer(node) ? outermostLayoutAt(tr.doc, pos) : null;
    if (!layout) return true;
    moves.push({ pos, node, layoutEnd: layout.pos + layout.node.nodeSize });
    return false;
  });
  if (moves.length === 0) return to;
  const start = tr.mapping.maps.length;
  for (const move of [...moves].reverse()) {
    const at = tr.mapping.slice(start).map(move.pos);
    tr.delete(at, at + move.node.nodeSize);
  }
  // Moved blocks go after their layout in document order, each after the one before it.
  let last = -1;
  let end = 0;
  for (const move of moves) {
    const layoutEnd = tr.mapping.slice(start).map(move.layoutEnd, -1);
    const at = layoutEnd === last ? end : layoutEnd;
    tr.insert(at, move.node);
    last = layoutEnd;
    end = at + move.node.nodeSize;
  }
  return tr.mapping.slice(start).map(to, -1);
}
