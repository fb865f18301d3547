// Entry ids of a sealed document's `entries` array: the id (client, clock) of the array item an entry lives in,
// offset by its place within the item. Read from Yjs's item list, whose layout is internal to the version pinned in
// package.json (13.6.33); entry-ids.test.ts pins it, so an upgrade that moves it fails there first.
import * as Y from 'yjs';

export interface EntryId {
  client: number;
  clock: number;
}

export interface ListedEntry extends EntryId {
  index: number;
  bytes: Uint8Array;
}

export const entryKey = (id: EntryId): string => `${id.client}:${id.clock}`;

export function parseEntryKey(key: string): EntryId | null {
  const match = /^(\d+):(\d+)$/.exec(key);
  return match ? { client: Number(match[1]), clock: Number(match[2]) } : null;
}

interface ItemLike {
  id: EntryId;
  deleted: boolean;
  countable: boolean;
  right: ItemLike | null;
  content: { getContent(): unknown[] };
}

/** Every live entry, in order, with its id and index. */
export function listEntries(entries: Y.Array<Uint8Array>): ListedEntry[] {
  const out: ListedEntry[] = [];
  let index = 0;
  for (let item = (entries as unknown as { _start: ItemLike | null })._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    const values = item.content.getContent();
    values.forEach((value, offset) => {
      if (value instanceof Uint8Array) out.push({ client: item!.id.client, clock: item!.id.clock + offset, index, bytes: value });
      index++;
    });
  }
  return out;
}

/** The id the next item this document writes will get; read inside the transaction that pushes it. */
export function nextEntryId(doc: Y.Doc): EntryId {
  return { client: doc.clientID, clock: Y.getState(doc.store, doc.clientID) };
}

/** Deletes the entries whose keys are given, neighbouring runs together (from the end, so indexes hold). */
export function deleteEntries(entries: Y.Array<Uint8Array>, keys: ReadonlySet<string>): number {
  const indexes = listEntries(entries).filter((entry) => keys.has(entryKey(entry))).map((entry) => entry.index);
  let deleted = 0;
  for (let end = indexes.length - 1; end >= 0; ) {
    let start = end;
    while (start > 0 && indexes[start - 1] === indexes[start] - 1) start--;
    entries.delete(indexes[start], end - start + 1);
    deleted += end - start + 1;
    end = start - 1;
  }
  return deleted;
}
