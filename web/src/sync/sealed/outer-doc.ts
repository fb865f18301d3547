// The outer document of an encrypted page or database, the one that syncs: `entries` (sealed updates of the inner
// document, in order), `header` (`v` = 1) and `refs` ("blob:" + hash → 1 for every file the content keeps alive,
// so the server knows which files a document it cannot read still uses).
import * as Y from 'yjs';
import { nextEntryId, type EntryId } from './entry-ids';

export const OUTER_VERSION = 1;
/** Transaction origin of every change a bridge makes to an outer document. */
export const ORIGIN_BRIDGE = 'sealed-bridge';

export interface OuterParts {
  entries: Y.Array<Uint8Array>;
  header: Y.Map<unknown>;
  refs: Y.Map<number>;
}

export function outerParts(doc: Y.Doc): OuterParts {
  return { entries: doc.getArray<Uint8Array>('entries'), header: doc.getMap('header'), refs: doc.getMap<number>('refs') };
}

/** Inside an outer transaction: sets the header when missing and pushes the entry, giving its id. */
export function pushEntry(doc: Y.Doc, entry: Uint8Array): EntryId {
  const { entries, header } = outerParts(doc);
  if (header.get('v') === undefined) header.set('v', OUTER_VERSION);
  const id = nextEntryId(doc);
  entries.push([entry]);
  return id;
}

/** Makes `refs` list exactly the given hashes; nothing is written when it already does. */
export function setRefs(doc: Y.Doc, hashes: Iterable<string>): boolean {
  const { refs } = outerParts(doc);
  const wanted = new Set([...hashes].map((hash) => 'blob:' + hash));
  const have = new Set(refs.keys());
  if (wanted.size === have.size && [...wanted].every((key) => have.has(key))) return false;
  doc.transact(() => {
    for (const key of have) if (!wanted.has(key)) refs.delete(key);
    for (const key of wanted) if (!have.has(key)) refs.set(key, 1);
  }, ORIGIN_BRIDGE);
  return true;
}
