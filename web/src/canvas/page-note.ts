// The page note: the element whose text is the page body, created the first time a page's canvas gets an element.
import type * as Y from 'yjs';
import { generateKeyBetween } from 'fractional-indexing';
import { PAGE_FRAGMENT } from '../model/fragment';
import { elementMap } from './element-map';
import { ORIGIN_CANVAS_MEASURE, PAGE_NOTE_ID, surfaceOf } from './names';
import { getCanvasElement } from './surface';

export const PAGE_NOTE_BOX = { x: 0, y: 0, w: 720, h: 160 } as const;

/**
 * Creates the page note when there is no valid one; true when it did. Its origin is the measuring one, which the
 * undo manager does not track, so undoing the first element never takes the page body off the canvas.
 */
export function ensurePageNote(doc: Y.Doc, userId: string): boolean {
  const existing = getCanvasElement(doc, PAGE_NOTE_ID);
  if (existing?.type === 'note') return false;
  const now = Date.now();
  doc.transact(() => {
    surfaceOf(doc).set(
      PAGE_NOTE_ID,
      elementMap({
        type: 'note',
        ...PAGE_NOTE_BOX,
        z: generateKeyBetween(null, null),
        field: PAGE_FRAGMENT,
        color: 'default',
        createdAt: now,
        createdBy: userId,
        updatedAt: now,
      }),
    );
  }, ORIGIN_CANVAS_MEASURE);
  return true;
}
