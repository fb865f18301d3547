// The page's stored form read as containers: each `blockContainer` element with its id, block type and the
// containers around it. Built once per batch so that every operation finds its block without walking the page.

import * as Y from 'yjs';
import { isMarkerType } from '../schema';

export interface StoredBlock {
  id: string;
  element: Y.XmlElement;
  /** The container's block element (its first child). */
  block: Y.XmlElement | null;
  type: string;
  /** The nearest enclosing container, or null at the top level. */
  parent: StoredBlock | null;
}

function blockElementOf(container: Y.XmlElement): Y.XmlElement | null {
  const first = container.get(0);
  return first instanceof Y.XmlElement ? first : null;
}

export function childGroupElement(container: Y.XmlElement): Y.XmlElement | null {
  const second = container.get(1);
  return second instanceof Y.XmlElement && second.nodeName === 'blockGroup' ? second : null;
}

/** Every container with an id, by id; the first one in document order keeps a repeated id. */
export function indexStoredBlocks(fragment: Y.XmlFragment): Map<string, StoredBlock> {
  const index = new Map<string, StoredBlock>();
  const walkGroup = (group: Y.XmlElement, parent: StoredBlock | null): void => {
    for (const child of group.toArray()) {
      if (!(child instanceof Y.XmlElement) || child.nodeName !== 'blockContainer') continue;
      const block = blockElementOf(child);
      const id = child.getAttribute('id');
      const entry: StoredBlock = { id: typeof id === 'string' ? id : '', element: child, block, type: block?.nodeName ?? '', parent };
      if (entry.id !== '' && !index.has(entry.id)) index.set(entry.id, entry);
      const children = childGroupElement(child);
      if (children) walkGroup(children, entry);
    }
  };
  for (const group of fragment.toArray()) {
    if (group instanceof Y.XmlElement && group.nodeName === 'blockGroup') walkGroup(group, null);
  }
  return index;
}

export const isColumn = (entry: StoredBlock): boolean => entry.type === 'column';
export const isLayout = (entry: StoredBlock): boolean => entry.type === 'columnList';

/** The outermost layout the block sits in, or null when it is in no column. */
export function enclosingLayout(entry: StoredBlock): StoredBlock | null {
  let layout: StoredBlock | null = null;
  for (let up = entry.parent; up; up = up.parent) if (isLayout(up)) layout = up;
  return layout;
}

/** The marker containers around the block, innermost first. */
export function markersAround(entry: StoredBlock): Y.XmlElement[] {
  const out: Y.XmlElement[] = [];
  for (let up: StoredBlock | null = entry; up; up = up.parent) if (isMarkerType(up.type)) out.push(up.element);
  return out;
}

/** Every id of containers inside the container, itself included. */
export function idsWithin(element: Y.XmlElement): string[] {
  const out: string[] = [];
  const visit = (node: Y.XmlElement): void => {
    if (node.nodeName === 'blockContainer') {
      const id = node.getAttribute('id');
      if (typeof id === 'string') out.push(id);
    }
    for (const child of node.toArray()) if (child instanceof Y.XmlElement) visit(child);
  };
  visit(element);
  return out;
}

/** Every element below (and including) the given one. */
export function forEachElement(element: Y.XmlElement, visit: (node: Y.XmlElement) => void): void {
  visit(element);
  for (const child of element.toArray()) if (child instanceof Y.XmlElement) forEachElement(child, visit);
}

export function isDeleted(type: { _item: Y.Item | null }): boolean {
  return Boolean(type._item?.deleted);
}
