import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { trashNode } from '../../documents/tree-changes';
import { DatabaseActions } from '../actions';
import { createDatabase } from '../create-database';
import { readSnapshot } from '../snapshot';
import { CombinedUndo, createDatabaseUndo } from '../undo';
import { CONVERT_FAILED, CONVERTED, CONVERTING, tableImport, turnTableIntoDatabase, type ConversionDeps } from './table-conversion';

function page(replaces = true) {
  const indexDoc = new Y.Doc();
  const dbDoc = new Y.Doc();
  const notices: string[] = [];
  let replaced: string | null = null;
  const indexUndo = new Y.UndoManager([nodesMap(indexDoc), settingsMap(indexDoc)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
  const deps: ConversionDeps = {
    async createDatabase() {
      const ctx = (dbId: string) => ({ indexDoc, dbDoc, dbId, userId: 'u', now: Date.now, locale: 'en-US', timeZone: 'UTC' });
      const dbId = createDatabase({ indexDoc, dbDoc, parentId: null, title: '', viewType: 'table', userId: 'u' }, ctx);
      const undo = new CombinedUndo([createDatabaseUndo(dbDoc), indexUndo]);
      return { dbId, actions: new DatabaseActions({ indexDoc, dbDoc, dbId, undo, userId: 'u', notify: () => {}, readOnly: () => null }) };
    },
    replaceTable(dbId) {
      if (!replaces) return false;
      replaced = dbId;
      return true;
    },
    trashDatabase: (dbId) => trashNode(indexDoc, dbId),
    notify: (message) => notices.push(message),
  };
  return { indexDoc, dbDoc, deps, notices, replaced: () => replaced };
}

const table = (rows: number) => [['Fruit', 'Colour'], ...Array.from({ length: rows }, (_, i) => ['f' + i, 'c' + i])];

describe('turning a table into a database', () => {
  it('makes the first column the title and the others text, then swaps the block', async () => {
    const t = page();
    const id = await turnTableIntoDatabase(table(3), t.deps);
    expect(t.replaced()).toBe(id);
    const snapshot = readSnapshot(t.dbDoc, t.indexDoc, id!);
    expect(snapshot.properties.map((property) => [property.name, property.type])).toEqual([
      ['Fruit', 'title'],
      ['Colour', 'text'],
    ]);
    expect(snapshot.rows.size).toBe(3);
    expect(t.notices).toEqual([]);
  });

  it('shows its progress for a table of 250 rows', async () => {
    const t = page();
    await turnTableIntoDatabase(table(250), t.deps);
    expect(t.notices).toEqual([CONVERTING, CONVERTED]);
  });

  it('trashes the new database and keeps the table when the block cannot be swapped', async () => {
    const t = page(false);
    expect(await turnTableIntoDatabase(table(250), t.deps)).toBeNull();
    const dbs = [...nodesMap(t.indexDoc).keys()].filter((key) => getNode(t.indexDoc, key)?.kind === 'database');
    expect(dbs).toHaveLength(1);
    expect(isInTrash(t.indexDoc, dbs[0])).toBe(true);
    expect(t.notices).toEqual([CONVERTING, CONVERT_FAILED]);
  });

  it('names the columns of a table without a header row and keeps its first row', () => {
    expect(tableImport([['a', 'b'], ['c']], false)).toEqual([['', ''], ['a', 'b'], ['c']]);
    expect(tableImport([['h1', 'h2'], ['a', 'b']], true)).toEqual([['h1', 'h2'], ['a', 'b']]);
  });
});
