// Writes held back from a document for a moment: an editor draws typing or a long paste first and writes it into
// its document once the page has drawn it. Whatever is about to change that document from elsewhere (another tab,
// sync, a recovered edit, the store) or to store it makes them first, so a change that arrives lands on top of
// them and nothing is stored without them.
import type * as Y from 'yjs';

const held = new Map<Y.Doc, Set<() => void>>();

/** Holds `write` for `doc` until it is made; the answer drops it unmade (the write was made another way). */
export function holdWrite(doc: Y.Doc, write: () => void): () => void {
  let writes = held.get(doc);
  if (!writes) held.set(doc, (writes = new Set()));
  writes.add(write);
  return () => {
    writes.delete(write);
    if (writes.size === 0 && held.get(doc) === writes) held.delete(doc);
  };
}

/** Makes every write held for `doc`, now. */
export function writeHeld(doc: Y.Doc): void {
  const writes = held.get(doc);
  if (!writes) return;
  held.delete(doc);
  for (const write of [...writes]) {
    try {
      write();
    } catch (error) {
      // What comes next (a change from elsewhere, a store) must still go on.
      console.error('A held write failed', error);
    }
  }
}

export const hasHeldWrites = (doc: Y.Doc): boolean => held.has(doc);
