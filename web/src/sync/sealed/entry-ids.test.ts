import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { deleteEntries, entryKey, listEntries, nextEntryId } from './entry-ids';

const bytes = (n: number) => Uint8Array.of(n);

describe('entry ids over Yjs items', () => {
  it('reads the Yjs version whose item layout it was written for', () => {
    // The ids come from Yjs internals: check entry-ids.ts again before moving this version.
    expect(createRequire(import.meta.url)('yjs/package.json').version).toBe('13.6.33');
  });

  it('gives each entry its item id, the id noted before a push, across clients and merged items', () => {
    const one = new Y.Doc();
    one.clientID = 7;
    const entries = one.getArray<Uint8Array>('entries');
    const noted = one.transact(() => {
      const id = nextEntryId(one);
      entries.push([bytes(1)]);
      return id;
    });
    entries.push([bytes(2), bytes(3)]);
    const two = new Y.Doc();
    two.clientID = 9;
    Y.applyUpdate(two, Y.encodeStateAsUpdate(one));
    two.getArray<Uint8Array>('entries').insert(1, [bytes(4)]);
    Y.applyUpdate(one, Y.encodeStateAsUpdate(two));
    expect(noted).toEqual({ client: 7, clock: 0 });
    expect(listEntries(entries).map((entry) => [entryKey(entry), entry.index, entry.bytes[0]])).toEqual([
      ['7:0', 0, 1],
      ['9:0', 1, 4],
      ['7:1', 2, 2],
      ['7:2', 3, 3],
    ]);
  });

  it('deletes the named entries, runs and single ones, and keeps ids of the rest', () => {
    const doc = new Y.Doc();
    doc.clientID = 3;
    const entries = doc.getArray<Uint8Array>('entries');
    for (let i = 0; i < 6; i++) entries.push([bytes(i)]);
    expect(deleteEntries(entries, new Set(['3:0', '3:1', '3:3', '3:5', '1:1']))).toBe(4);
    expect(listEntries(entries).map(entryKey)).toEqual(['3:2', '3:4']);
  });
});
