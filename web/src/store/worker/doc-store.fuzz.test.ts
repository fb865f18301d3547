// Seeded random operations on several documents, checked after every step against a model that simply keeps every
// edit in memory: whatever the store compacts, loads must show the same content and seqs must only grow.

import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { COMPACT_BYTES, DocStore } from './doc-store';
import { runMigrations } from './migrations';
import { openMemoryDatabase } from './sqlite';

function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe('the document store under random operations', () => {
  it.each([1, 2, 3, 4])('matches the in-memory model with seed %i', async (seed) => {
    const rand = random(seed);
    const { handle } = await openMemoryDatabase();
    runMigrations(handle);
    const store = new DocStore(handle, () => 0);
    const names = ['ws:a_b:page:1', 'ws:aXb:page:1', 'ws:a_b:index'];
    const models = new Map(names.map((n) => [n, new Y.Doc()]));
    const lastSeq = new Map<string, number>();
    const seqOf = (name: string) =>
      Number(
        handle.rows(
          'SELECT max(s) FROM (SELECT max(seq) AS s FROM doc_update WHERE name = ?1 UNION ALL SELECT seq FROM doc_snapshot WHERE name = ?1)',
          [name],
        )[0][0] ?? 0,
      );

    for (let step = 0; step < 600; step++) {
      const name = names[Math.floor(rand() * names.length)];
      const model = models.get(name)!;
      const roll = rand();
      if (roll < 0.6) {
        const count = 1 + Math.floor(rand() * 3);
        const updates: Uint8Array[] = [];
        for (let i = 0; i < count; i++) {
          const before = Y.encodeStateVector(model);
          const text = model.getText('t');
          if (text.length > 0 && rand() < 0.3) text.delete(Math.floor(rand() * text.length), 1);
          else text.insert(Math.floor(rand() * (text.length + 1)), rand() < 0.02 ? 'x'.repeat(COMPACT_BYTES / 4) : 'ab');
          updates.push(Y.encodeStateAsUpdate(model, before));
        }
        store.appendUpdates(name, updates);
      } else if (roll < 0.7) {
        const state = store.loadDoc(name);
        if (state) store.compactDoc(name, state, seqOf(name));
      } else if (roll < 0.8) {
        store.loadDocParts(name);
        store.compactPending();
      } else if (roll < 0.82) {
        store.deleteDoc(name);
        models.set(name, new Y.Doc());
        lastSeq.set(name, 0);
      }
      const seq = seqOf(name);
      expect(seq).toBeGreaterThanOrEqual(lastSeq.get(name) ?? 0);
      lastSeq.set(name, seq);
      const loaded = new Y.Doc();
      const state = store.loadDoc(name);
      if (state) Y.applyUpdate(loaded, state);
      expect(loaded.getText('t').toString()).toBe(models.get(name)!.getText('t').toString());
    }
    expect(handle.rows('SELECT count(*) FROM doc_update GROUP BY name HAVING count(*) >= 200')).toEqual([]);
    expect(store.listDocs('ws:a_b:')).toEqual(names.filter((n) => n.startsWith('ws:a_b:') && lastSeq.get(n)! > 0).sort());
  });
});
