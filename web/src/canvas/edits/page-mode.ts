// Which notes also show in page mode, below the page body, and their order there.
import type * as Y from 'yjs';
import { keyAfter, keysBetween } from '../../documents/order-keys';
import { ORIGIN_CANVAS, PAGE_NOTE_ID } from '../names';
import { notesShownInPage } from '../page-mode-notes';
import { storedElement } from './stored-fields';

export function showNoteInPage(doc: Y.Doc, noteId: string, on: boolean): boolean {
  const stored = noteId === PAGE_NOTE_ID ? null : storedElement(doc, noteId);
  if (stored?.element.type !== 'note') return false;
  const { element, map } = stored;
  const now = Date.now();
  doc.transact(() => {
    if (on) {
      map.set('showInPage', true);
      if (element.pageOrder === undefined) {
        const largest = notesShownInPage(doc).reduce<string | null>((top, n) => (n.pageOrder && (top === null || n.pageOrder > top) ? n.pageOrder : top), null);
        map.set('pageOrder', keyAfter(largest));
      }
    } else {
      map.delete('showInPage');
      map.delete('pageOrder');
    }
    map.set('updatedAt', now);
  }, ORIGIN_CANVAS);
  return true;
}

/** Swaps the note with its neighbour in page order; false when there is none that way. */
export function moveNoteInPage(doc: Y.Doc, noteId: string, direction: 'up' | 'down'): boolean {
  const notes = notesShownInPage(doc);
  const index = notes.findIndex((note) => note.id === noteId);
  if (index < 0) return false;
  const upper = direction === 'up' ? index - 1 : index;
  if (upper < 0 || upper + 1 >= notes.length) return false;
  const [first, second] = [notes[upper], notes[upper + 1]];
  // Both get keys between their outer neighbours, so ties and missing keys cannot keep the old order.
  const [top, bottom] = keysBetween(notes[upper - 1]?.pageOrder ?? null, notes[upper + 2]?.pageOrder ?? null, 2);
  const now = Date.now();
  doc.transact(() => {
    for (const [note, key] of [
      [second, top],
      [first, bottom],
    ] as const) {
      const stored = storedElement(doc, note.id)!;
      stored.map.set('pageOrder', key);
      stored.map.set('updatedAt', now);
    }
  }, ORIGIN_CANVAS);
  return true;
}
