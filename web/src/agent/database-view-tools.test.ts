import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fid, P, VIEW_ID } from '../databases/testing/fixture';
import { readSnapshot } from '../databases/snapshot';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');
const R2 = fid('r2');

let w: AgentWorkspace;
let db: string;
beforeEach(async () => {
  w = await openAgentWorkspace();
  db = await w.addDatabase([
    { id: R1, title: 'Big', cells: { [P.number]: 8 } },
    { id: R2, title: 'Small', cells: { [P.number]: 1 } },
  ]);
});
afterEach(() => w.close());

const views = () => w.withDatabase(db, (doc) => readSnapshot(doc, w.index, db).views);

describe('add_view', () => {
  it('adds a view whose settings name properties, and queries through it', async () => {
    const result = await w.call('add_view', {
      databaseId: db,
      name: ' Large first ',
      filter: { property: 'Estimate', operator: 'gt', value: 0 },
      sorts: [{ property: 'estimate', dir: 'desc' }],
      columns: [{ property: 'Estimate', width: 90 }, { property: 'Name' }],
    });
    expect(result).toMatchObject({ ok: true, kind: 'view_change', change: 'add', dbId: db, viewName: 'Large first', summary: 'Added view "Large first"' });
    expect(result.view).toMatchObject({ name: 'Large first', type: 'table', sorts: [{ property: 'Estimate', dir: 'desc' }] });
    const rows = (await w.call('query_database', { databaseId: db, viewId: result.viewId })).rows as { id: string }[];
    expect(rows.map((row) => row.id)).toEqual([R1, R2]);
  });

  it('adds a board grouped by the status', async () => {
    const result = await w.call('add_view', { databaseId: db, name: 'Board', type: 'kanban', groupBy: { property: 'Status' } });
    expect(result.view).toMatchObject({ type: 'kanban', groupBy: { property: 'Status' } });
  });

  it('refuses a board without a property to group by, adding no property for it', async () => {
    const plain = await openAgentWorkspace();
    const plainDb = await plain.addDatabase([], { only: [P.title, P.text] });
    expect(await plain.call('add_view', { databaseId: plainDb, name: 'Board', type: 'kanban' })).toEqual({
      error: 'A board (kanban view) needs a property to group by: a select, status, checkbox or person property. Add one first.',
      databaseId: plainDb,
    });
    expect(await plain.withDatabase(plainDb, (doc) => readSnapshot(doc).properties.length)).toBe(2);
    plain.close();
  });

  it.each([
    ['an empty name', { name: '' }, 'A view name is 1-100 characters'],
    ['a blank name', { name: '   ' }, 'A view name is 1-100 characters'],
    ['a name over 100 characters', { name: 'v'.repeat(101) }, 'A view name is 1-100 characters'],
    ['101 columns', { name: 'V', columns: Array.from({ length: 101 }, () => ({ property: 'Name' })) }, 'columns must hold at most 100 items'],
    ['21 filter conditions', { name: 'V', filter: { op: 'and', conditions: Array.from({ length: 21 }, () => ({ property: 'Estimate', operator: 'gt', value: 1 })) } }, 'A filter has at most 20 conditions.'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('add_view', { databaseId: db, ...input })).toEqual({ error, databaseId: db });
    expect(await views()).toHaveLength(1);
  });
});

describe('update_view and delete_view', () => {
  it('replaces only the parts given, and clears a filter with null', async () => {
    await w.call('update_view', { databaseId: db, viewId: VIEW_ID, filter: { property: 'Estimate', operator: 'lt', value: 5 }, sorts: [{ property: 'Name', dir: 'asc' }] });
    const result = await w.call('update_view', { databaseId: db, viewId: VIEW_ID, name: 'All', filter: null });
    expect(result).toMatchObject({ change: 'update', viewName: 'All', summary: 'Updated view "All"' });
    expect(result.view).toMatchObject({ name: 'All', sorts: [{ property: 'Name', dir: 'asc' }] });
    expect(result.view).not.toHaveProperty('filter');
  });

  it.each([
    ['nothing to change', { viewId: VIEW_ID }, 'Provide at least one field to update'],
    ['a missing view', { viewId: 'nope', name: 'X' }, 'View not found: nope'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('update_view', { databaseId: db, ...input })).toEqual({ error, databaseId: db, viewId: input.viewId });
  });

  it('deletes a view without asking, but never the last one', async () => {
    const added = await w.call('add_view', { databaseId: db, name: 'Extra' });
    expect(await w.call('delete_view', { databaseId: db, viewId: added.viewId })).toMatchObject({ change: 'delete', viewName: 'Extra', summary: 'Deleted view "Extra"' });
    expect(await w.call('delete_view', { databaseId: db, viewId: VIEW_ID })).toEqual({ error: 'A database needs at least one view', databaseId: db, viewId: VIEW_ID });
    expect((await views()).map((view) => view.id)).toEqual([VIEW_ID]);
  });
});
