import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { metaMap, rowsMap } from './layout';
import { numberRows, writeNumbers } from './numbering';
import { readSnapshot } from './snapshot';
import { fakeLocks, fakeStore } from './testing/fake-store';
import { DB_ID, P, fid, makeDatabase } from './testing/fixture';

const numbers = (dbDoc: Y.Doc, indexDoc?: Y.Doc) =>
  Object.fromEntries(
    [...readSnapshot(dbDoc, indexDoc, indexDoc ? DB_ID : undefined).rows.values()].map((row) => [row.id, row.number]),
  );

describe('numbering', () => {
  it('continues after the larger of nextNumber and the highest number, in creation order, skipping trashed rows', () => {
    const db = makeDatabase();
    db.dbDoc.transact(() => metaMap(db.dbDoc).set('nextNumber', 5));
    db.addRow({ id: fid('r_high'), number: 9, createdAt: 1 });
    db.addRow({ id: fid('r_late'), createdAt: 30 });
    db.addRow({ id: fid('r_bin'), createdAt: 5, trashedAt: 6 });
    db.addRow({ id: fid('r_early'), createdAt: 20 });
    expect(writeNumbers(db.dbDoc, db.indexDoc, db.dbId)).toBe(2);
    expect(numbers(db.dbDoc, db.indexDoc)).toEqual({ [fid('r_high')]: 9, [fid('r_late')]: 11, [fid('r_early')]: 10 });
    expect(metaMap(db.dbDoc).get('nextNumber')).toBe(12);
    expect(writeNumbers(db.dbDoc, db.indexDoc, db.dbId)).toBe(0);
  });

  it('numbers nothing without a unique-id property', () => {
    const db = makeDatabase({ only: [P.title, P.text] });
    db.addRow({ id: fid('r1') });
    expect(writeNumbers(db.dbDoc, db.indexDoc, db.dbId)).toBe(0);
  });

  it('gives distinct numbers when two tabs number at once', async () => {
    const store = fakeStore();
    const base = makeDatabase({ version: 1 });
    store.updates.push(Y.encodeStateAsUpdate(base.dbDoc));
    const locks = fakeLocks();
    const tabs = [new Y.Doc(), new Y.Doc()];
    tabs.forEach((doc, i) => {
      Y.applyUpdate(doc, store.updates[0], 'storage');
      doc.transact(() => {
        const row = new Y.Map<unknown>();
        row.set('createdAt', i + 1);
        rowsMap(doc).set(fid('r_tab' + i), row);
      });
    });
    await Promise.all(tabs.map((doc) => numberRows(store.port(doc, locks), doc, DB_ID)));
    const merged = new Y.Doc();
    for (const doc of tabs) Y.applyUpdate(merged, Y.encodeStateAsUpdate(doc));
    const given = Object.values(numbers(merged));
    expect(new Set(given).size).toBe(2);
    expect(given.sort()).toEqual([1, 2]);
  });
});
