import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { nodesMap } from '../model/node-record';
import { initDatabase } from './init';
import { propertiesMap, readProperties, rowsMap } from './layout';
import { readSnapshot } from './snapshot';
import { watchDatabase, createRowSource } from './watch';
import { DB_ID, O, P, fid, makeDatabase, writeProperties } from './testing/fixture';

describe('readSnapshot', () => {
  it('needs the database id with an index document', () => {
    const { dbDoc, indexDoc } = makeDatabase();
    expect(() => readSnapshot(dbDoc, indexDoc)).toThrow('readSnapshot: dbId is required with an index doc');
  });

  it('joins page nodes with their row maps, a node without its map and a map without its node', () => {
    const db = makeDatabase();
    db.addRow({ id: fid('r1'), title: 'First', cells: { [P.select]: O.red }, createdAt: 10 });
    db.addRow({ id: fid('r2'), title: 'Trashed', trashedAt: 5 });
    db.indexDoc.transact(() => {
      const node = new Y.Map<unknown>();
      node.set('kind', 'page');
      node.set('title', 'No map');
      node.set('parentId', DB_ID);
      node.set('order', 'a5');
      node.set('updatedAt', 40);
      node.set('createdBy', 'maker');
      nodesMap(db.indexDoc).set(fid('r3'), node);
    });
    db.dbDoc.transact(() => rowsMap(db.dbDoc).set(fid('r4'), new Y.Map()));
    const snapshot = readSnapshot(db.dbDoc, db.indexDoc, db.dbId);
    expect([...snapshot.rows.keys()]).toEqual([fid('r1'), fid('r3')]);
    expect(snapshot.rows.get(fid('r1'))).toMatchObject({
      createdAt: 10,
      cells: { [P.title]: 'First', [P.select]: O.red },
    });
    expect(snapshot.rows.get(fid('r3'))).toMatchObject({
      editedAt: 40,
      editedBy: 'maker',
      cells: { [P.title]: 'No map' },
    });
  });

  it('reads a version 1 database from its rows map alone', () => {
    const db = makeDatabase({ version: 1 });
    db.addRow({ id: fid('r1'), title: 'Old', createdAt: 3 });
    const snapshot = readSnapshot(db.dbDoc);
    expect(snapshot.rows.get(fid('r1'))).toMatchObject({ createdAt: 3, cells: { [P.title]: 'Old' } });
    expect(readSnapshot(db.dbDoc, db.indexDoc, db.dbId).rows.has(fid('r1'))).toBe(true);
  });

  it('reads bad stored values as absent: unknown types, colours and a second title', () => {
    const dbDoc = new Y.Doc();
    writeProperties(dbDoc, [P.title, P.select]);
    dbDoc.transact(() => {
      propertiesMap(dbDoc).get(P.select)!.set('type', 'formula');
      const second = new Y.Map<unknown>();
      second.set('name', 'Other title');
      second.set('type', 'title');
      second.set('order', 'z');
      propertiesMap(dbDoc).set(fid('p_title2'), second);
      propertiesMap(dbDoc).get(P.title)!.set('options', new Y.Map());
    });
    const properties = readProperties(dbDoc);
    expect(properties.map((property) => property.type)).toEqual(['title', 'text', 'text']);
  });

  it('reads an option colour outside the palette as default', () => {
    const dbDoc = new Y.Doc();
    writeProperties(dbDoc, [P.select]);
    const options = propertiesMap(dbDoc).get(P.select)!.get('options') as Y.Map<Y.Map<unknown>>;
    options.get(O.red)!.set('color', 'mauve');
    expect(readProperties(dbDoc)[0].options.map((option) => option.color)).toEqual(['default', 'blue']);
  });
});

describe('initDatabase', () => {
  it.each([
    ['table', ['title', 'multi_select'], 'Table'],
    ['kanban', ['title', 'status'], 'Board'],
  ] as const)('sets up a %s once', (type, types, viewName) => {
    const dbDoc = new Y.Doc();
    expect(initDatabase(dbDoc, type, 2)).not.toBeNull();
    expect(initDatabase(dbDoc, type, 2)).toBeNull();
    const snapshot = readSnapshot(dbDoc);
    expect(snapshot.properties.map((property) => property.type)).toEqual(types);
    expect(snapshot.views.map((view) => view.name)).toEqual([viewName]);
    if (type === 'kanban') {
      expect(snapshot.views[0].groupBy?.propId).toBe(snapshot.properties[1].id);
      expect(snapshot.properties[1].options.map((option) => [option.name, option.color, option.group])).toEqual([
        ['Not started', 'default', 'todo'],
        ['In progress', 'blue', 'in_progress'],
        ['Done', 'green', 'done'],
      ]);
    }
  });

  it('gives a synced copy one title even when both sides initialised before merging', () => {
    const first = new Y.Doc();
    const second = new Y.Doc();
    initDatabase(first, 'table', 2);
    initDatabase(second, 'table', 2);
    Y.applyUpdate(first, Y.encodeStateAsUpdate(second));
    expect(readProperties(first).filter((property) => property.type === 'title')).toHaveLength(1);
  });
});

describe('watchDatabase', () => {
  function watched() {
    const db = makeDatabase();
    db.addRow({ id: fid('r1'), title: 'One' });
    db.addRow({ id: fid('r2'), title: 'Two' });
    const watch = watchDatabase(db.dbDoc, createRowSource(db.indexDoc, db.dbId));
    const changes: unknown[] = [];
    watch.subscribe((change) => changes.push(change));
    return { ...db, watch, changes };
  }

  it('reports one row and one property for a one-cell change', () => {
    const { dbDoc, watch, changes } = watched();
    const before = watch.snapshot.rows.get(fid('r2'));
    rowsMap(dbDoc).get(fid('r1'))!.set(P.number, 4);
    expect(changes).toEqual([
      {
        properties: false,
        views: false,
        templates: false,
        rowIds: [fid('r1')],
        structural: false,
        changedProps: [P.number],
      },
    ]);
    expect(watch.snapshot.rows.get(fid('r1'))?.cells[P.number]).toBe(4);
    expect(watch.snapshot.rows.get(fid('r2'))).toBe(before);
  });

  it('reports a trashed row page as structural and drops it', () => {
    const { indexDoc, watch, changes } = watched();
    nodesMap(indexDoc).get(fid('r2'))!.set('trashedAt', 9);
    expect(changes).toMatchObject([{ rowIds: [fid('r2')], structural: true }]);
    expect(watch.snapshot.rows.has(fid('r2'))).toBe(false);
  });

  it('reports the computed columns when the edit time changes', () => {
    const { dbDoc, changes } = watched();
    rowsMap(dbDoc).get(fid('r1'))!.set('editedAt', 99);
    expect(changes).toMatchObject([{ rowIds: [fid('r1')], changedProps: [P.edited] }]);
  });

  it('stops after destroy', () => {
    const { dbDoc, watch, changes } = watched();
    watch.destroy();
    rowsMap(dbDoc).get(fid('r1'))!.set(P.number, 4);
    expect(changes).toEqual([]);
  });
});
