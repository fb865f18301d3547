// The valid elements of a page's canvas. Invalid entries are left out of every list, never touched.
import type * as Y from 'yjs';
import { compareDrawOrder } from './draw-order';
import { readCanvasElement, type CanvasElement } from './element';
import { surfaceOf } from './names';

/** Every valid element, in draw order. */
export function listCanvasElements(doc: Y.Doc): CanvasElement[] {
  const out: CanvasElement[] = [];
  for (const [id, map] of surfaceOf(doc).entries()) {
    const element = readCanvasElement(id, map);
    if (element) out.push(element);
  }
  return out.sort(compareDrawOrder);
}

export function getCanvasElement(doc: Y.Doc, id: string): CanvasElement | null {
  return readCanvasElement(id, surfaceOf(doc).get(id));
}
