// Duplicating elements beside themselves.
import type * as Y from 'yjs';
import { placeCopies } from '../copies';
import { ORIGIN_CANVAS } from '../names';
import { noteContentJson } from '../note-content';
import { listCanvasElements } from '../surface';
import { withFrameContents } from './move';

export const DUPLICATE_OFFSET = { x: 24, y: 24 };

/**
 * Copies the elements (a frame with what lies inside it) shifted by the offset. Ends on a copied element follow
 * the copy; ends on anything else stay where they were attached. `copyOf` receives each copy's id under its original's.
 */
export function duplicateCanvasElements(
  doc: Y.Doc,
  ids: readonly string[],
  userId: string,
  offset: { x: number; y: number } = DUPLICATE_OFFSET,
  copyOf?: Map<string, string>,
): string[] {
  const elements = withFrameContents(listCanvasElements(doc), ids);
  if (elements.length === 0) return [];
  const notes: Record<string, unknown> = Object.create(null);
  for (const element of elements) {
    if (element.type === 'note') notes[element.id] = noteContentJson(doc, element.field) ?? undefined;
  }
  let copies: string[] = [];
  doc.transact(() => {
    copies = placeCopies(doc, elements, notes, { dx: offset.x, dy: offset.y }, userId, copyOf);
  }, ORIGIN_CANVAS);
  return copies;
}
