// Walking a page document: containers in document order, each with its block and optional child group.

import type { Node as PMNode } from '@tiptap/pm/model';
import { isMarkerType } from './schema';

export interface BlockVisit {
  container: PMNode;
  block: PMNode;
  /** The container's child group, or null. */
  children: PMNode | null;
  /** Position of the container in the document. */
  pos: number;
  /** 0 for containers of the top-level group. */
  depth: number;
  /** The nearest enclosing container, or null at the top level. */
  parent: PMNode | null;
}

export function blockOf(container: PMNode): PMNode {
  return container.child(0);
}

export function childGroupOf(container: PMNode): PMNode | null {
  return container.childCount > 1 ? container.child(1) : null;
}

/** True when the container's block is a `columnList` or `column` marker. */
export function isMarkerContainer(container: PMNode): boolean {
  return container.type.name === 'blockContainer' && isMarkerType(blockOf(container).type.name);
}

/**
 * Calls `visit` for every container in document order, parents before their children. Returning false from
 * `visit` skips the container's children. Text blocks, atoms and tables are never entered.
 */
export function forEachBlock(doc: PMNode, visit: (entry: BlockVisit) => boolean | void): void {
  const walkGroup = (group: PMNode, groupPos: number, depth: number, parent: PMNode | null): void => {
    let pos = groupPos + 1;
    group.forEach((container) => {
      const block = blockOf(container);
      const children = childGroupOf(container);
      const descend = visit({ container, block, children, pos, depth, parent });
      if (descend !== false && children) walkGroup(children, pos + 1 + block.nodeSize, depth + 1, container);
      pos += container.nodeSize;
    });
  };
  let pos = 0;
  doc.forEach((group) => {
    walkGroup(group, pos, 0, null);
    pos += group.nodeSize;
  });
}

/** Every container of the document, in document order. */
export function allBlocks(doc: PMNode): BlockVisit[] {
  const out: BlockVisit[] = [];
  forEachBlock(doc, (entry) => void out.push(entry));
  return out;
}

/** The container with the given block id, or null. */
export function findBlock(doc: PMNode, id: string): BlockVisit | null {
  let found: BlockVisit | null = null;
  forEachBlock(doc, (entry) => {
    if (found) return false;
    if (entry.container.attrs.id === id) found = entry;
  });
  return found;
}
