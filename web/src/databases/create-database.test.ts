import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { nodesMap } from '../model/node-record';
import { getNode } from '../documents/tree-queries';
import { applyStarterProperties, createDatabase } from './create-database';
import { readSnapshot } from './snapshot';
import type { OpContext } from './op-context';
import { USER } from './testing/fixture';
import type { ViewType } from './views';

function created(viewType: ViewType) {
  const indexDoc = new Y.Doc();
  const dbDoc = new Y.Doc();
  const ctxOf = (dbId: string): OpContext => ({
    indexDoc,
    dbDoc,
    dbId,
    userId: USER,
    now: () => 5,
    locale: 'en-US',
    timeZone: 'UTC',
  });
  const dbId = createDatabase({ indexDoc, dbDoc, parentId: null, title: 'Tasks', viewType, userId: USER }, ctxOf);
  return { indexDoc, dbDoc, dbId, ctx: ctxOf(dbId) };
}

const shape = (dbDoc: Y.Doc) => readSnapshot(dbDoc).properties.map((property) => [property.name, property.type]);

describe('createDatabase', () => {
  it('makes a version 2 board with the task date columns after Status', () => {
    const { indexDoc, dbDoc, dbId } = created('kanban');
    expect(getNode(indexDoc, dbId)).toMatchObject({ kind: 'database', title: 'Tasks' });
    expect(dbDoc.getMap('meta').get('version')).toBe(2);
    expect(shape(dbDoc)).toEqual([
      ['Name', 'title'],
      ['Status', 'status'],
      ['Started on', 'started_time'],
      ['Completed on', 'completed_time'],
    ]);
    expect(nodesMap(indexDoc).size).toBe(1);
  });

  it('replaces the default second property of a table with the chosen ones', () => {
    const { dbDoc, ctx } = created('table');
    const made = applyStarterProperties(ctx, [
      { name: 'Area', type: 'select', options: ['Home', 'Work'] },
      { name: 'Due', type: 'date' },
    ]);
    expect(shape(dbDoc)).toEqual([
      ['Name', 'title'],
      ['Area', 'select'],
      ['Due', 'date'],
    ]);
    const area = readSnapshot(dbDoc).properties[1];
    expect(made[area.id]).toEqual(area.options.map((option) => option.id));
    expect(area.options.map((option) => option.name)).toEqual(['Home', 'Work']);
  });

  it('groups a board by the first chosen select and drops the default Status with its dates', () => {
    const { dbDoc, ctx } = created('kanban');
    applyStarterProperties(ctx, [{ name: 'Stage', type: 'select', options: ['A'] }]);
    const snapshot = readSnapshot(dbDoc);
    expect(shape(dbDoc)).toEqual([
      ['Name', 'title'],
      ['Stage', 'select'],
    ]);
    expect(snapshot.views[0].groupBy?.propId).toBe(snapshot.properties[1].id);
  });
});
