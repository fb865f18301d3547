import * as Y from 'yjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nodesMap } from '../model/node-record';
import { renameNode } from '../documents/tree-changes';
import { getNode } from '../documents/tree-queries';
import { ORIGIN_LOCAL } from '../documents/origins';
import { readSnapshot } from './snapshot';
import { rowsMap, type PropertyType } from './layout';
import { openDatabase } from './testing/open-database';
import { DB_ID, O, P, USER, VIEW_ID, fid, makeDatabase } from './testing/fixture';
import { keepsValues } from './type-change';
import { queryView } from './query';
import { DatabaseActions } from './actions';
import { CombinedUndo, createDatabaseUndo } from './undo';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(Date.UTC(2026, 11, 8, 9));
});
afterEach(() => vi.useRealTimers());

const later = (ms: number) => vi.setSystemTime(Date.now() + ms);
const snap = (db: ReturnType<typeof openDatabase>) => readSnapshot(db.dbDoc, db.indexDoc, db.dbId);

describe('rows and the combined undo', () => {
  it('adds a row to both documents and one undo takes both back, one redo brings both', () => {
    const db = openDatabase();
    const id = db.actions.addRow({ title: 'New', cells: { [P.number]: 3 } })!;
    expect(getNode(db.indexDoc, id)).toMatchObject({ title: 'New', parentId: DB_ID, createdBy: USER });
    expect(snap(db).rows.get(id)?.cells).toEqual({ [P.title]: 'New', [P.number]: 3 });
    expect(db.actions.undo()).toBe(true);
    expect(nodesMap(db.indexDoc).has(id)).toBe(false);
    expect(rowsMap(db.dbDoc).has(id)).toBe(false);
    expect(db.actions.redo()).toBe(true);
    expect(snap(db).rows.get(id)?.cells).toEqual({ [P.title]: 'New', [P.number]: 3 });
  });

  it('undoes actions run together in one step', () => {
    const db = openDatabase();
    const id = db.actions.addRow({ title: 'x' })!;
    later(1000);
    expect(
      db.actions.together(() => {
        db.actions.setCell(id, P.number, 1);
        db.actions.renameProperty(P.number, 'Cost');
      }),
    ).toBe(true);
    db.actions.undo();
    expect(snap(db).rows.get(id)?.cells[P.number]).toBeUndefined();
    expect(snap(db).properties.find((p) => p.id === P.number)?.name).toBe('Estimate');
    expect(nodesMap(db.indexDoc).has(id)).toBe(true);
  });

  it('keeps actions 100 ms apart as two steps', () => {
    const db = openDatabase();
    const id = db.actions.addRow({ title: 'x' })!;
    later(100);
    db.actions.setCell(id, P.number, 1);
    later(100);
    db.actions.setCell(id, P.number, 2);
    db.actions.undo();
    expect(snap(db).rows.get(id)?.cells[P.number]).toBe(1);
  });

  it('undoes a tree change made after a cell edit first', () => {
    const db = openDatabase();
    const id = db.actions.addRow({ title: 'x' })!;
    later(1000);
    db.actions.setCell(id, P.number, 1);
    later(1000);
    renameNode(db.indexDoc, id, 'renamed in the sidebar');
    db.actions.undo();
    expect(getNode(db.indexDoc, id)?.title).toBe('x');
    expect(snap(db).rows.get(id)?.cells[P.number]).toBe(1);
    db.actions.undo();
    expect(snap(db).rows.get(id)?.cells[P.number]).toBeUndefined();
    expect(nodesMap(db.indexDoc).has(id)).toBe(true);
  });

  it('undoes the newest edit when the database is opened again over the same index manager', () => {
    const first = openDatabase();
    const id = first.actions.addRow({ title: 'x' })!;
    later(1000);
    first.actions.setCell(id, P.title, 'renamed');
    first.undo.destroy();
    // A second screen: a new manager of the database document beside the workspace's same index manager.
    const again = new CombinedUndo([createDatabaseUndo(first.dbDoc), first.indexUndo]);
    const actions = new DatabaseActions({
      indexDoc: first.indexDoc,
      dbDoc: first.dbDoc,
      dbId: first.dbId,
      undo: again,
      userId: USER,
      notify: () => {},
      readOnly: () => null,
    });
    later(1000);
    actions.setCell(id, P.number, 5);
    actions.undo();
    expect(snap(first).rows.get(id)?.cells[P.number]).toBeUndefined();
    expect(getNode(first.indexDoc, id)?.title).toBe('renamed');
  });

  it('never takes two items without an action id together', () => {
    const db = openDatabase();
    const id = db.actions.addRow({ title: 'x' })!;
    later(1000);
    db.dbDoc.transact(() => rowsMap(db.dbDoc).get(id)!.set(P.number, 9), ORIGIN_LOCAL);
    db.undo.stopCapturing();
    renameNode(db.indexDoc, id, 'other');
    db.actions.undo();
    expect(getNode(db.indexDoc, id)?.title).toBe('x');
    expect(snap(db).rows.get(id)?.cells[P.number]).toBe(9);
  });

  it('moves a card across lanes in one step', () => {
    const db = openDatabase();
    const a = db.actions.addRow({ title: 'a', cells: { [P.status]: O.todo } })!;
    const b = db.actions.addRow({ title: 'b', cells: { [P.status]: O.doing } })!;
    later(1000);
    const moved = db.actions.moveCard({
      rowId: a,
      viewId: VIEW_ID,
      before: b,
      set: { propId: P.status, value: O.doing },
    });
    expect(db.notices).toEqual([]);
    expect(moved).toBe(true);
    const view = snap(db).views[0];
    expect(snap(db).rows.get(a)?.cells[P.status]).toBe(O.doing);
    expect(snap(db).rows.get(a)?.startedAt).toBe(Date.now());
    expect(
      queryView(snap(db), view, {
        userId: USER,
        locale: 'en-US',
        timeZone: 'UTC',
        now: Date.now(),
        userName: () => undefined,
      }).rows,
    ).toEqual([a, b]);
    db.actions.undo();
    expect(snap(db).rows.get(a)?.cells[P.status]).toBe(O.todo);
    expect(snap(db).views[0].cardOrder[a]).toBeUndefined();
  });

  it('writes nothing while read-only and shows the message', () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'one' });
    const db = openDatabase(fixture, { readOnly: 'This database is read-only' });
    const before = db.vectors();
    expect(db.actions.addRow({ title: 'x' })).toBeUndefined();
    expect(db.actions.setCell(fid('r1'), P.number, 1)).toBe(false);
    expect(db.actions.reassignUser(USER, 'other')).toBeUndefined();
    expect(db.actions.addTemplate({ name: 't' })).toBeUndefined();
    expect(db.actions.undo()).toBe(false);
    expect(db.vectors()).toEqual(before);
    expect(db.notices.map((notice) => notice.message)).toEqual(Array(4).fill('This database is read-only'));
  });

  it('says how many rows were deleted with an undo button', () => {
    const db = openDatabase();
    const ids = [db.actions.addRow({ title: 'a' })!, db.actions.addRow({ title: 'b' })!];
    db.actions.trashRows(ids);
    expect(snap(db).rows.size).toBe(0);
    expect(db.notices.at(-1)?.message).toBe('2 rows deleted');
    db.notices.at(-1)!.action!.run();
    expect(snap(db).rows.size).toBe(2);
  });
});

describe('refusals leave both documents unchanged', () => {
  const fixture = () => {
    const made = makeDatabase();
    made.addRow({ id: fid('r1'), title: 'one' });
    return openDatabase(made);
  };
  const conditions = (n: number) => Array.from({ length: n }, () => ({ propId: P.text, operator: 'is_empty' }));
  it.each<[string, (db: ReturnType<typeof fixture>) => unknown, string]>([
    [
      '21 conditions',
      (db) => db.actions.setFilter(VIEW_ID, { op: 'and', conditions: conditions(21) }),
      'A filter has at most 20 conditions',
    ],
    [
      '6 sorts',
      (db) => db.actions.setSorts(VIEW_ID, Array(6).fill({ propId: P.text, dir: 'asc' })),
      'A view has at most 5 sorts',
    ],
    ['width 0', (db) => db.actions.setColumn(VIEW_ID, P.text, { width: 0 }), 'Invalid column width'],
    [
      'a second unique id',
      (db) => db.actions.addProperty({ name: 'N', type: 'unique_id' }),
      'A database has one Unique ID property',
    ],
    ['an unknown row', (db) => db.actions.setCell(fid('nope'), P.text, 'x'), 'Unknown row: ' + fid('nope')],
    [
      'an unknown property',
      (db) => db.actions.setCell(fid('r1'), fid('nope'), 'x'),
      'Unknown property: ' + fid('nope'),
    ],
    ['an unknown view', (db) => db.actions.renameView(fid('nope'), 'x'), 'Unknown view: ' + fid('nope')],
    [
      'an unknown row among actions run together',
      (db) => db.actions.together(() => db.actions.setCell(fid('nope'), P.text, 'x')),
      'Unknown row: ' + fid('nope'),
    ],
    ['an unknown anchor', (db) => db.actions.addRow({ title: 'x', after: fid('nope') }), 'Unknown row: ' + fid('nope')],
    [
      'a bad cell on a new row',
      (db) => db.actions.addRow({ title: 'x', cells: { [P.select]: 'nope' } }),
      'Unknown option: nope',
    ],
    [
      'a second title',
      (db) => db.actions.addProperty({ name: 'T', type: 'title' }),
      'A database has one title property',
    ],
    ['grouping by text', (db) => db.actions.setGroupBy(VIEW_ID, { propId: P.text }), 'Cannot group by a text property'],
    ['the last view', (db) => db.actions.deleteView(VIEW_ID), 'A database needs at least one view'],
    [
      'long text',
      (db) => db.actions.setCell(fid('r1'), P.text, 'x'.repeat(10001)),
      'That is too long (at most 10,000 characters)',
    ],
    [
      'a prefix on text',
      (db) => db.actions.addProperty({ name: 'T', type: 'text', prefix: 'AB' }),
      'Only a Unique ID property has a prefix',
    ],
    [
      'a bad prefix',
      (db) => db.actions.setPropertyPrefix(P.code, '1AB'),
      'A prefix starts with a letter and has 1 to 10 letters or digits (for example ZQ)',
    ],
  ])('%s', (_name, act, message) => {
    const db = fixture();
    const before = db.vectors();
    const result = act(db);
    expect(result === undefined || result === false).toBe(true);
    expect(db.notices.map((notice) => notice.message)).toEqual([message]);
    expect(db.vectors()).toEqual(before);
  });
});

describe('properties and options', () => {
  it('renames to Untitled when empty and duplicates a select with mapped values', () => {
    const db = openDatabase();
    const row = db.actions.addRow({ title: 'a', cells: { [P.select]: O.red } })!;
    db.actions.renameProperty(P.text, '  ');
    const copy = db.actions.duplicateProperty(P.select, VIEW_ID)!;
    const snapshot = snap(db);
    expect(snapshot.properties.find((p) => p.id === P.text)?.name).toBe('Untitled');
    const copied = snapshot.properties.find((p) => p.id === copy)!;
    expect(copied.name).toBe('Colour copy');
    expect(snapshot.properties.findIndex((p) => p.id === copy)).toBe(
      snapshot.properties.findIndex((p) => p.id === P.select) + 1,
    );
    const red = copied.options.find((option) => option.name === 'red')!;
    expect(red.id).not.toBe(O.red);
    expect(snapshot.rows.get(row)?.cells[copy]).toBe(red.id);
    expect(db.actions.duplicateProperty(P.code)).toBeUndefined();
    expect(db.notices.at(-1)?.message).toBe('A Unique ID cannot be duplicated');
  });

  it('deletes an option from cells, lists and the lane order of boards grouped by it', () => {
    const db = openDatabase();
    const a = db.actions.addRow({ title: 'a', cells: { [P.select]: O.blue, [P.tags]: [O.a] } })!;
    const b = db.actions.addRow({ title: 'b', cells: { [P.tags]: [O.a, O.b] } })!;
    const board = db.actions.addView({
      name: 'Board',
      type: 'kanban',
      groupBy: { propId: P.select, order: [O.red, O.blue], hidden: [O.blue] },
    })!;
    db.actions.deleteOption(P.select, O.blue);
    db.actions.deleteOption(P.tags, O.a);
    const snapshot = snap(db);
    expect(snapshot.views.find((view) => view.id === board)?.groupBy).toEqual({
      propId: P.select,
      order: [O.red],
      hidden: [],
    });
    expect(snapshot.rows.get(a)?.cells).toEqual({ [P.title]: 'a' });
    expect(snapshot.rows.get(b)?.cells[P.tags]).toEqual([O.b]);
  });

  it('gives new options the colour cycle', () => {
    const db = openDatabase();
    const ids = ['x', 'y'].map((name) => db.actions.addOption(P.select, { name })!);
    const options = snap(db).properties.find((p) => p.id === P.select)!.options;
    expect(ids.map((id) => options.find((option) => option.id === id)?.color)).toEqual(['orange', 'yellow']);
  });
});

describe('type changes', () => {
  function typed(cells: unknown[], from: string) {
    const fixture = makeDatabase();
    cells.forEach((value, i) =>
      fixture.addRow({
        id: fid('r' + i),
        title: 't' + i,
        cells: value === undefined ? {} : { [from]: value },
        number: i + 7,
      }),
    );
    return openDatabase(fixture);
  }
  it.each<[string, string, unknown[], PropertyType, unknown[], { converted: number; cleared: number }, string[]?]>([
    [
      'text to multi-select makes each name once',
      P.text,
      ['red', 'blue, Blue', ''],
      'multi_select',
      ['red', 'blue'].map((n) => [n]),
      { converted: 2, cleared: 0 },
      ['red', 'blue'],
    ],
    [
      'multi-select to select keeps the first',
      P.tags,
      [[O.a, O.b], [O.b]],
      'select',
      [O.a, O.b],
      { converted: 2, cleared: 0 },
    ],
    ['multi-select to text joins the names', P.tags, [[O.a, O.b]], 'text', ['a, B'], { converted: 1, cleared: 0 }],
    [
      'text to number reads the locale',
      P.text,
      ['1,234.5', 'abc'],
      'number',
      [1234.5, undefined],
      { converted: 1, cleared: 1 },
    ],
    ['checkbox to text', P.done, [true], 'text', ['Yes'], { converted: 1, cleared: 0 }],
    ['unique id to text uses the prefix', P.code, [undefined], 'text', ['ZQ-7'], { converted: 1, cleared: 0 }],
    [
      'date to checkbox clears',
      P.date,
      [{ start: '2026-01-01' }],
      'checkbox',
      [undefined],
      { converted: 0, cleared: 1 },
    ],
  ])('%s', (_name, propId, cells, to, expected, counts, optionNames) => {
    const db = typed(cells, propId);
    expect(db.actions.changePropertyType(propId, to)).toEqual(counts);
    const snapshot = snap(db);
    const property = snapshot.properties.find((p) => p.id === propId)!;
    expect(property.type).toBe(to);
    const names = (id: unknown) => property.options.find((option) => option.id === id)?.name;
    const read = cells.map((_, i) => snapshot.rows.get(fid('r' + i))!.cells[propId]);
    if (optionNames) {
      expect(property.options.map((option) => option.name)).toEqual(optionNames);
      expect(read.slice(0, 2).map((ids) => (ids as string[]).map(names))).toEqual(expected);
    } else expect(read).toEqual(expected);
  });

  it('is one undo step and refuses the title', () => {
    const db = typed(['red'], P.text);
    db.actions.changePropertyType(P.text, 'select');
    db.actions.undo();
    expect(snap(db).properties.find((p) => p.id === P.text)?.type).toBe('text');
    expect(snap(db).rows.get(fid('r0'))?.cells[P.text]).toBe('red');
    expect(db.actions.changePropertyType(P.title, 'text')).toBeUndefined();
    expect(db.notices.at(-1)?.message).toBe('The title property cannot change type');
  });

  it.each<[PropertyType, PropertyType, boolean]>([
    ['text', 'number', true],
    ['number', 'text', true],
    ['unique_id', 'number', true],
    ['select', 'status', true],
    ['text', 'date', false],
    ['title', 'text', false],
    ['created_time', 'date', false],
    ['checkbox', 'text', true],
    ['text', 'checkbox', true],
  ])('keepsValues %s → %s is %s', (from, to, keeps) => {
    expect(keepsValues(from, to)).toBe(keeps);
  });

  it('adds the task date columns for a first status, visible only in the given table', () => {
    const db = openDatabase(makeDatabase({ only: [P.title, P.text] }));
    const board = db.actions.addView({ name: 'B', type: 'table' })!;
    db.actions.changePropertyType(P.text, 'status', { viewId: board });
    const snapshot = snap(db);
    expect(snapshot.properties.map((p) => p.type)).toEqual(['title', 'status', 'started_time', 'completed_time']);
    const started = snapshot.properties[2].id;
    expect(snapshot.views.map((view) => [view.id, view.columns[started]?.visible])).toEqual([
      [VIEW_ID, false],
      [board, true],
    ]);
  });
});

describe('task tracking', () => {
  it('keeps a checkbox with completed rows as the task property and says so', () => {
    const fixture = makeDatabase({ only: [P.title, P.text, P.done] });
    fixture.addRow({ id: fid('r1'), title: 'done', cells: { [P.done]: true } });
    const db = openDatabase(fixture);
    db.actions.changePropertyType(P.text, 'status');
    expect(snap(db).taskPropId).toBe(P.done);
    expect(db.notices.map((notice) => notice.message)).toEqual([
      'Dates still follow Checked. Change it in Daily tasks → Sources',
    ]);
  });

  it('pins nothing for a first status over a checkbox no row has checked', () => {
    const db = openDatabase(makeDatabase({ only: [P.title, P.done] }));
    db.actions.addProperty({ name: 'Stage', type: 'status' });
    expect(snap(db).taskPropId).toBeUndefined();
    expect(db.notices).toEqual([]);
  });

  it('pins a chosen status or checkbox as the task property, undoably, and refuses any other property', () => {
    const db = openDatabase(makeDatabase({ only: [P.title, P.status, P.done, P.text] }));
    expect(db.actions.setTaskProperty(P.done)).toBe(true);
    expect(snap(db).taskPropId).toBe(P.done);
    expect(db.actions.setTaskProperty(P.text)).toBe(false);
    expect(db.actions.setTaskProperty('gone')).toBe(false);
    expect(snap(db).taskPropId).toBe(P.done);
    expect(db.notices.map((notice) => notice.message)).toEqual(['Tasks follow a Status or Checkbox property', 'Tasks follow a Status or Checkbox property']);
    db.actions.undo();
    expect(snap(db).taskPropId).toBeUndefined();
  });

  it('adds the missing task date columns after the task property, shown only in the given table', () => {
    const db = openDatabase(makeDatabase({ only: [P.title, P.done, P.text] }));
    const second = db.actions.addView({ name: 'B', type: 'table' })!;
    db.actions.addProperty({ name: 'completed on ', type: 'date' });
    expect(db.actions.addTaskDateColumns(second)).toBe(true);
    const snapshot = snap(db);
    // A column named like one of them counts as that one.
    expect(snapshot.properties.map((p) => [p.name, p.type])).toEqual([
      ['Name', 'title'],
      ['Notes', 'text'],
      ['Checked', 'checkbox'],
      ['Started on', 'started_time'],
      ['completed on', 'date'],
    ]);
    const started = snapshot.properties[3].id;
    expect(snapshot.views.map((view) => view.columns[started]?.visible)).toEqual([false, true]);
    // Asked again, nothing is doubled.
    db.actions.addTaskDateColumns(second);
    expect(snap(db).properties).toHaveLength(5);
  });

  it('refuses date columns in a database without a task property', () => {
    const db = openDatabase(makeDatabase({ only: [P.title, P.text] }));
    expect(db.actions.addTaskDateColumns()).toBe(false);
    expect(snap(db).properties).toHaveLength(2);
  });
});

describe('templates and import', () => {
  it('makes a row from a template with the day in its title and the markers filled', () => {
    const db = openDatabase();
    const template = db.actions.addTemplate({ name: 'Daily', defaultTitle: 'Standup {{date}}' })!;
    db.actions.setTemplateCell(template, P.date, '@today');
    db.actions.setTemplateCell(template, P.people, '@me');
    const id = db.actions.addRowFromTemplate(template, '2026-12-08')!;
    expect(snap(db).rows.get(id)?.cells).toEqual({
      [P.title]: 'Standup 2026-12-08',
      [P.date]: { start: '2026-12-08' },
      [P.people]: [USER],
    });
    expect(db.dbUndo.undoStack.length).toBe(1);
  });

  it('makes a template from a row: its title as the name, its icon and the cells a template can hold', () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'Weekly review', cells: { [P.text]: 'agenda', [P.number]: 3, [P.status]: O.doing, [P.done]: true } });
    const db = openDatabase(fixture);
    nodesMap(db.indexDoc).get(fid('r1'))!.set('icon', '🗓');
    const id = db.actions.templateFromRow(fid('r1'))!;
    const template = snap(db).templates.find((entry) => entry.id === id)!;
    expect(template).toMatchObject({ name: 'Weekly review', icon: '🗓' });
    // The title is the template's name, not one of its cells; computed kinds are never stored.
    expect(template.cells).toEqual({ [P.text]: 'agenda', [P.number]: 3, [P.status]: O.doing, [P.done]: true });
    const made = db.actions.addRowFromTemplate(id, '2026-12-08')!;
    expect(snap(db).rows.get(made)?.cells).toMatchObject({ [P.text]: 'agenda', [P.number]: 3 });
  });

  it('refuses a template from a row that is gone', () => {
    const db = openDatabase();
    expect(db.actions.templateFromRow('gone')).toBeUndefined();
    expect(db.notices.map((notice) => notice.message)).toEqual(['That row is gone']);
    expect(snap(db).templates).toEqual([]);
  });

  it('puts a template on an existing row as one undo step, keeping cells the template leaves unset', () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'Kept', cells: { [P.text]: 'mine' } });
    const db = openDatabase(fixture);
    const template = db.actions.addTemplate({ name: 'Daily', defaultTitle: 'Standup {{date}}', icon: '🗓' })!;
    db.actions.setTemplateCell(template, P.date, '@today');
    expect(db.actions.applyTemplate(fid('r1'), template, '2026-12-08')).toBe(true);
    const row = snap(db).rows.get(fid('r1'))!;
    expect(row.icon).toBe('🗓');
    expect(row.cells).toEqual({ [P.title]: 'Standup 2026-12-08', [P.text]: 'mine', [P.date]: { start: '2026-12-08' } });
    db.actions.undo();
    expect(snap(db).rows.get(fid('r1'))?.cells).toEqual({ [P.title]: 'Kept', [P.text]: 'mine' });
  });

  it.each([
    ['an unknown template', fid('r1'), false, 'Unknown template: nope'],
    ['an unknown row', 'gone', true, 'Unknown row: gone'],
  ])('refuses a template for %s and writes nothing', (_name, rowId, realTemplate, message) => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'Kept' });
    const db = openDatabase(fixture);
    const template = realTemplate ? db.actions.addTemplate({ name: 'T', defaultTitle: 'New' })! : 'nope';
    const before = Y.encodeStateVector(fixture.dbDoc);
    expect(db.actions.applyTemplate(rowId, template, '2026-12-08')).toBe(false);
    expect(db.notices.at(-1)?.message).toBe(message);
    expect(Y.encodeStateVector(fixture.dbDoc)).toEqual(before);
    expect(snap(db).rows.get(fid('r1'))?.cells).toEqual({ [P.title]: 'Kept' });
  });

  it('imports 450 rows in 3 undo steps after the schema step', async () => {
    const db = openDatabase();
    const table = [['Title', 'Note'], ...Array.from({ length: 450 }, (_, i) => [`row\n${i}`, i % 2 ? `n${i}` : ''])];
    const progress: number[] = [];
    expect(await db.actions.importRows(table, (state) => progress.push(state.done))).toBe(450);
    expect(progress).toEqual([200, 400, 450]);
    const snapshot = snap(db);
    expect(snapshot.properties.map((p) => [p.name, p.type])).toEqual([
      ['Title', 'title'],
      ['Note', 'text'],
    ]);
    const view = snapshot.views[0];
    const rows = queryView(snapshot, view, {
      userId: USER,
      locale: 'en-US',
      timeZone: 'UTC',
      now: 0,
      userName: () => undefined,
    }).rows;
    expect(rows.map((id) => snapshot.rows.get(id)!.cells[snapshot.properties[0].id]).slice(0, 2)).toEqual([
      'row 0',
      'row 1',
    ]);
    expect(db.undo.managers.map((manager) => manager.undoStack.length)).toEqual([4, 3]);
    db.actions.undo();
    expect(snap(db).rows.size).toBe(400);
  });
});

describe('opening', () => {
  it('writes nothing into a database document that has not arrived yet', () => {
    const doc = new Y.Doc();
    const db = openDatabase({ ...makeDatabase(), dbDoc: doc });
    expect(Y.encodeStateVector(doc)).toEqual(Y.encodeStateVector(new Y.Doc()));
    expect(db.actions.addRow({ title: 'x' })).toBeDefined();
    expect(readSnapshot(doc).properties).toEqual([]);
  });
});
