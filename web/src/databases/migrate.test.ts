import { describe, expect, it } from 'vitest';
import { nodesMap } from '../model/node-record';
import { getNode } from '../documents/tree-queries';
import { docVersion, rowsMap } from './layout';
import { migrateToRows } from './migrate';
import { readSnapshot } from './snapshot';
import { DB_ID, P, USER, fid, makeDatabase } from './testing/fixture';

function oldDatabase(trashed: boolean) {
  const db = makeDatabase({ version: 1 });
  db.addRow({ id: fid('r1'), title: 'One', createdAt: 10, cells: { [P.text]: 'kept' } });
  db.addRow({ id: fid('r2'), title: 'Two', createdBy: '', editedAt: 30, trashedAt: 40 });
  if (trashed) nodesMap(db.indexDoc).get(DB_ID)!.set('trashedAt', 77);
  return db;
}

describe('migrateToRows', () => {
  it('makes row pages, trims the row maps and records version 2; a second run changes nothing', () => {
    const db = oldDatabase(false);
    expect(migrateToRows(db.indexDoc, db.dbDoc, DB_ID, { userId: 'me', writable: true })).toEqual({
      created: 2,
      existing: 0,
    });
    expect(docVersion(db.dbDoc)).toBe(2);
    expect(getNode(db.indexDoc, fid('r1'))).toMatchObject({
      title: 'One',
      parentId: DB_ID,
      createdAt: 10,
      createdBy: USER,
    });
    expect(getNode(db.indexDoc, fid('r2'))).toMatchObject({
      createdAt: 30,
      updatedAt: 30,
      trashedAt: 40,
      createdBy: 'me',
    });
    expect([...rowsMap(db.dbDoc).get(fid('r1'))!.keys()].sort()).toEqual([P.text]);
    expect(readSnapshot(db.dbDoc, db.indexDoc, DB_ID).rows.get(fid('r1'))?.cells).toEqual({
      [P.title]: 'One',
      [P.text]: 'kept',
    });
    const again = JSON.stringify(db.indexDoc.toJSON()) + JSON.stringify(db.dbDoc.toJSON());
    expect(migrateToRows(db.indexDoc, db.dbDoc, DB_ID, { userId: 'me', writable: true })).toEqual({
      created: 0,
      existing: 0,
    });
    expect(JSON.stringify(db.indexDoc.toJSON()) + JSON.stringify(db.dbDoc.toJSON())).toBe(again);
  });

  it('puts the rows of a trashed database in the trash with it', () => {
    const db = oldDatabase(true);
    migrateToRows(db.indexDoc, db.dbDoc, DB_ID, { userId: 'me', writable: true });
    expect(getNode(db.indexDoc, fid('r1'))).toMatchObject({ trashedAt: 77, trashedWith: DB_ID });
    expect(getNode(db.indexDoc, fid('r2'))?.trashedWith).toBeUndefined();
  });

  it('leaves a read-only database at version 1', () => {
    const db = oldDatabase(false);
    expect(migrateToRows(db.indexDoc, db.dbDoc, DB_ID, { userId: 'me', writable: false })).toEqual({
      created: 0,
      existing: 0,
    });
    expect(docVersion(db.dbDoc)).toBe(1);
    expect(nodesMap(db.indexDoc).has(fid('r1'))).toBe(false);
  });
});
