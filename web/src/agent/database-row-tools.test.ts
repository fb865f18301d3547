import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { fid, O, P, VIEW_ID } from '../databases/testing/fixture';
import { readSnapshot } from '../databases/snapshot';
import { getNode } from '../documents/tree-queries';
import { trashNode } from '../documents/tree-changes';
import { ROW_TRASH_WAITS } from './database-row-tools';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');
const R2 = fid('r2');
const R3 = fid('r3');

let w: AgentWorkspace;
let db: string;
beforeEach(async () => {
  w = await openAgentWorkspace('page Loose');
  db = await w.addDatabase([
    { id: R1, title: 'Write intro', number: 3, cells: { [P.select]: O.blue, [P.tags]: [O.a, O.b], [P.status]: O.todo, [P.number]: 2 } },
    { id: R2, title: 'Review', cells: { [P.done]: true, [P.text]: 'careful' } },
    { id: R3, title: 'Old', trashedAt: 5 },
  ]);
});
afterEach(() => w.close());

const snapshot = () => w.withDatabase(db, (doc) => readSnapshot(doc, w.index, db));
const state = () => w.withDatabase(db, (doc) => [Y.encodeStateVector(doc).join(), Y.encodeStateVector(w.index).join()].join('|'));

describe('query_database', () => {
  it('reads the rows with their cells by property name, options by name, and the row keys', async () => {
    const answer = await w.call('query_database', { databaseId: db });
    expect(answer).toMatchObject({ id: db, title: 'Tasks', path: ['Tasks'], totalRows: 2, offset: 0, limit: 25, views: [{ id: VIEW_ID, name: 'Table', type: 'table' }] });
    const rows = answer.rows as { id: string; title: string; key: string | null; cells: Record<string, unknown> }[];
    expect(rows.map((row) => [row.id, row.title, row.key])).toEqual([
      [R1, 'Write intro', 'ZQ-3'],
      [R2, 'Review', null],
    ]);
    expect(rows[0].cells).toMatchObject({ Colour: 'Blue', Tags: ['a', 'B'], Status: 'Not started', Estimate: 2, Checked: false, Code: 'ZQ-3' });
    expect(rows[0].cells).not.toHaveProperty('Name');
    expect(rows[0].cells).not.toHaveProperty('Notes');
    expect(rows[1].cells).toMatchObject({ Checked: true, Notes: 'careful', Code: null });
  });

  it('searches, limits, and uses a view', async () => {
    expect(((await w.call('query_database', { databaseId: db, search: 'review' })).rows as { id: string }[]).map((row) => row.id)).toEqual([R2]);
    const limited = await w.call('query_database', { databaseId: db, limit: 1 });
    expect([limited.totalRows, (limited.rows as unknown[]).length]).toEqual([2, 1]);
    expect((await w.call('query_database', { databaseId: db, viewId: VIEW_ID })).totalRows).toBe(2);
  });

  it.each([
    ['a missing view', () => ({ databaseId: db, viewId: 'nope' }), 'View not found: nope'],
    ['a page', () => ({ databaseId: 'Loose' }), 'Database not found: Loose'],
    ['a limit over 50', () => ({ databaseId: db, limit: 51 }), 'limit must be at most 50'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('query_database', input())).toMatchObject({ error });
  });
});

describe('read_page on a row', () => {
  it('gives the row\'s database and readable cells', async () => {
    expect(await w.call('read_page', { pageId: R1 })).toMatchObject({ isRow: true, databaseId: db, path: ['Tasks', 'Write intro'], cells: { Colour: 'Blue', Checked: false } });
  });
});

describe('add_database_row', () => {
  it('adds a row with the AI origin, its cells converted by name', async () => {
    const result = await w.call('add_database_row', { databaseId: db, title: 'Plan launch', cells: { ' colour ': 'red', Estimate: '1.5', Checked: 'yes' } });
    expect(result).toMatchObject({ ok: true, kind: 'row_create', dbId: db, title: 'Plan launch', before: {}, createdOptions: [], summary: 'Added row "Plan launch"', madeInBrowser: true });
    expect(result.after).toMatchObject({ Colour: 'red', Estimate: 1.5, Checked: true });
    expect(getNode(w.index, result.rowId as string)!.origin).toEqual({ by: 'ai', model: 'test-model', reviewed: false });
  });

  it.each([
    ['numbers the row when the workspace is on no server, after the rows still waiting', true, 'ZQ-5'],
    ['leaves the number to the server otherwise', false, null],
  ])('%s', async (_, localNumbering, key) => {
    const result = await w.call('add_database_row', { databaseId: db, title: 'Numbered' }, { localNumbering });
    expect((result.after as Record<string, unknown>).Code).toBe(key);
  });

  it('creates a missing option only when asked', async () => {
    const before = await state();
    expect(await w.call('add_database_row', { databaseId: db, title: 'X', cells: { Colour: 'Green' } })).toEqual({
      error: 'Invalid value "Green" for Colour (select). Valid options: red, Blue',
      databaseId: db,
    });
    expect(await state()).toBe(before);
    const made = await w.call('add_database_row', { databaseId: db, title: 'X', cells: { Colour: 'Green' }, createOptions: true });
    expect(made).toMatchObject({ createdOptions: ['Green'], after: { Colour: 'Green' } });
  });

  it.each([
    ['no title and no template', { cells: {} }, 'Give a title (or a templateId).'],
    ['an unknown template', { templateId: 'nope' }, 'Row template not found: nope'],
    ['an unknown property', { title: 'X', cells: { Colr: 'red' } }, expect.stringMatching(/^Unknown property "Colr". Valid properties: Name \(title\), Notes \(text\)/)],
  ])('refuses %s and adds nothing', async (_, input, error) => {
    const before = await state();
    expect(await w.call('add_database_row', { databaseId: db, ...input })).toEqual({ error, databaseId: db });
    expect(await state()).toBe(before);
  });

  it('refuses a trashed database', async () => {
    trashNode(w.index, db);
    expect(await w.call('add_database_row', { databaseId: db, title: 'X' })).toEqual({ error: 'Cannot change a trashed database', databaseId: db });
  });
});

describe('update_database_row', () => {
  it('changes the title and cells, an empty value clearing one, and reports the changed cells before and after', async () => {
    const result = await w.call('update_database_row', { databaseId: db, rowId: R1, title: 'Write the intro', cells: { Colour: '', Tags: 'B' } });
    expect(result).toMatchObject({
      ok: true,
      kind: 'row_edit',
      title: 'Write the intro',
      beforeTitle: 'Write intro',
      before: { Colour: 'Blue', Tags: ['a', 'B'] },
      after: { Tags: ['B'] },
      summary: 'Updated row "Write the intro"',
    });
    expect(getNode(w.index, R1)!.title).toBe('Write the intro');
  });

  it.each([
    ['a row of another database', fid('zz'), 'Row not found: ' + fid('zz')],
    ['a trashed row', R3, 'Cannot edit a row in the trash'],
  ])('refuses %s', async (_, rowId, error) => {
    expect(await w.call('update_database_row', { databaseId: db, rowId, title: 'X' })).toEqual({ error, databaseId: db, rowId });
  });
});

describe('upsert_database_rows', () => {
  it('creates and updates rows in one transaction of each document', async () => {
    const counts = { index: 0, db: 0 };
    w.index.on('afterTransaction', () => counts.index++);
    await w.withDatabase(db, (doc) => doc.on('afterTransaction', () => counts.db++));
    const result = await w.call('upsert_database_rows', { databaseId: db, rows: [{ rowId: R2, cells: { Checked: false } }, { title: 'New one', cells: { Estimate: 4 } }] });
    expect(counts).toEqual({ index: 1, db: 1 });
    expect(result).toMatchObject({ ok: true, kind: 'rows_batch', updated: [R2], summary: 'Wrote 2 row(s): 1 new, 1 changed' });
    const [created] = result.created as string[];
    const rows = (await snapshot()).rows;
    expect(rows.get(created)!.cells[P.number]).toBe(4);
    expect(rows.get(R2)!.cells[P.done] ?? false).toBe(false);
    expect(getNode(w.index, created)!.origin.by).toBe('ai');
  });

  it('changes nothing when one row of a hundred is bad, naming its place', async () => {
    const rows = Array.from({ length: 100 }, (_, i) => ({ title: 'Row ' + i, cells: { Estimate: i } }));
    rows[57] = { title: 'Bad', cells: { Estimate: 'many' } as never };
    const before = await state();
    expect(await w.call('upsert_database_rows', { databaseId: db, rows })).toEqual({
      error: 'Row 58: Invalid value "many" for Estimate (number). Expected a number.',
      databaseId: db,
    });
    expect(await state()).toBe(before);
  });

  it.each([
    ['no rows', [], 'Send 1-100 rows per call'],
    ['101 rows', Array.from({ length: 101 }, () => ({ title: 'x' })), 'Send 1-100 rows per call'],
    ['a template on an update', [{ rowId: R1, templateId: 't' }], 'Row 1: templateId only applies when creating a row'],
    ['a row listed twice', [{ rowId: R1 }, { rowId: R1 }], 'Row 2: Row ' + R1 + ' is listed twice'],
    ['a new row without a title', [{ title: 'ok' }, { cells: {} }], 'Row 2: title is required'],
    ['an option that does not exist', [{ title: 'x', cells: { Colour: 'Green' } }], 'Row 1: Invalid value "Green" for Colour (select). Valid options: red, Blue'],
  ])('refuses %s', async (_, rows, error) => {
    expect(await w.call('upsert_database_rows', { databaseId: db, rows })).toEqual({ error, databaseId: db });
  });
});

describe('trash_database_row', () => {
  it('asks first, naming the row and its database', async () => {
    const result = await w.call('trash_database_row', { databaseId: db, rowId: R1, reason: 'duplicate' });
    expect(result).toEqual({
      ok: true,
      kind: 'delete_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      nodeId: R1,
      nodeKind: 'row',
      dbId: db,
      title: 'Write intro',
      path: ['Tasks', 'Write intro'],
      descendantCount: 0,
      descendantPreview: [],
      reason: 'duplicate',
      message: ROW_TRASH_WAITS,
    });
    expect(getNode(w.index, R1)!.trashedAt).toBeUndefined();
  });

  it('trashes at once when the person typed the instruction', async () => {
    w.say('please trash the write intro row');
    expect(await w.call('trash_database_row', { databaseId: db, rowId: R1, confirm: true, userInstruction: 'trash the write intro row' })).toMatchObject({
      ok: true,
      kind: 'row_trashed',
      title: 'Write intro',
      summary: 'Moved row "Write intro" to Trash',
      doneWithoutAsking: { reason: 'quote', quote: 'trash the write intro row' },
    });
    expect(getNode(w.index, R1)!.trashedAt).toBeTypeOf('number');
  });

  it.each([
    ['a page outside the database', 'Loose', 'Not a database row: Loose'],
    ['a row already in the trash', R3, 'The row is already in the trash'],
  ])('refuses %s', async (_, rowId, error) => {
    expect(await w.call('trash_database_row', { databaseId: db, rowId }, { allowWithoutAsking: true })).toEqual({ error, databaseId: db, rowId });
  });
});

describe('set_task_stage', () => {
  it.each([
    ['in_progress', O.doing],
    ['done', O.done],
    ['todo', O.todo],
  ])('sets a status task to %s with the option of that group', async (stage, option) => {
    expect(await w.call('set_task_stage', { rowId: R1, stage })).toMatchObject({ ok: true, kind: 'task_stage', dbId: db, title: 'Write intro', stage, summary: 'Set task "Write intro" to ' + stage });
    expect((await snapshot()).rows.get(R1)!.cells[P.status]).toBe(option);
  });

  it('records when a task was started and completed', async () => {
    await w.call('set_task_stage', { rowId: R1, stage: 'done' });
    const row = (await snapshot()).rows.get(R1)!;
    expect(row.doneAt).toBeTypeOf('number');
    const cells = (await w.call('read_page', { pageId: R1 })).cells as Record<string, unknown>;
    expect(cells['Completed on']).toEqual({ start: new Date(row.doneAt!).toISOString() });
  });

  it.each([
    ['an unknown stage', { rowId: R1, stage: 'later' }, 'stage must be todo, in_progress or done'],
    ['a page that is no row', { rowId: 'Loose', stage: 'done' }, 'Row not found: Loose'],
    ['a trashed row', { rowId: R3, stage: 'done' }, 'Cannot edit a row in the trash'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('set_task_stage', input)).toEqual({ error, rowId: input.rowId });
  });

  it('allows only todo and done on a checkbox task, and refuses a database without a task property', async () => {
    const ticks = await openAgentWorkspace();
    await ticks.addDatabase([{ id: R1, title: 'Tick' }], { only: [P.title, P.done] });
    expect(await ticks.call('set_task_stage', { rowId: R1, stage: 'in_progress' })).toEqual({ error: 'A checkbox task has only todo and done, not in_progress', rowId: R1 });
    expect(await ticks.call('set_task_stage', { rowId: R1, stage: 'done' })).toMatchObject({ ok: true });
    ticks.close();
    const plain = await openAgentWorkspace();
    await plain.addDatabase([{ id: R1, title: 'Plain' }], { only: [P.title, P.text] });
    expect(await plain.call('set_task_stage', { rowId: R1, stage: 'done' })).toEqual({ error: 'This database has no status or checkbox property', rowId: R1 });
    plain.close();
  });
});
