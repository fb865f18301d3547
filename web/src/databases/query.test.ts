import { describe, expect, it } from 'vitest';
import { seededRandom } from '../testing/random';
import { filterTest } from './filters';
import { readProperties, type RowRecord } from './layout';
import { orderBetween } from './order-between';
import { queryView } from './query';
import type { QueryContext } from './query-context';
import { readSnapshot, type DatabaseSnapshot } from './snapshot';
import type { FilterCondition, ViewRecord } from './views';
import { viewColumns } from './views';
import { O, P, USER, fid, makeDatabase } from './testing/fixture';

const properties = readProperties(makeDatabase().dbDoc);
const context: QueryContext = {
  userId: USER,
  locale: 'en-US',
  timeZone: 'UTC',
  now: Date.UTC(2026, 2, 10, 12),
  userName: (id) => ({ u_ann: 'Ann', u_bob: 'Bob', [USER]: 'Me' })[id],
};

const row = (cells: Record<string, unknown>, extra: Partial<RowRecord> = {}): RowRecord => ({
  id: fid('r'),
  order: 'a0',
  createdAt: 0,
  createdBy: 'u_ann',
  editedAt: 0,
  editedBy: USER,
  cells,
  ...extra,
});

describe('filter conditions', () => {
  it.each<[string, string, unknown, Record<string, unknown>, boolean, Partial<RowRecord>?]>([
    [P.text, 'contains', 'CAF', { [P.text]: 'Café au lait' }, true],
    [P.text, 'is', 'café', { [P.text]: 'CAFE' }, true],
    [P.text, 'is_not', 'x', {}, true],
    [P.text, 'starts_with', 'ca', { [P.text]: 'cat' }, true],
    [P.text, 'ends_with', 'at', { [P.text]: 'cat' }, true],
    [P.text, 'is_empty', undefined, { [P.text]: 5 }, true],
    [P.text, 'is_not_empty', undefined, { [P.text]: '' }, false],
    [P.number, 'neq', 3, {}, true],
    [P.number, 'eq', 3, { [P.number]: 3 }, true],
    [P.number, 'gt', 3, {}, false],
    [P.number, 'lte', 3, { [P.number]: 3 }, true],
    [P.code, 'gt', 10, {}, true, { number: 11 }],
    [P.code, 'gt', 10, {}, false, { number: 10 }],
    [P.select, 'is', 'gone', { [P.select]: O.red }, false],
    [P.select, 'is_not', O.red, {}, true],
    [P.select, 'is_any_of', ['gone', O.blue], { [P.select]: O.blue }, true],
    [P.select, 'is_any_of', ['gone'], { [P.select]: O.blue }, false],
    [P.select, 'is_empty', undefined, { [P.select]: 'gone' }, true],
    [P.status, 'in_group', 'in_progress', { [P.status]: O.doing }, true],
    [P.status, 'in_group', 'done', { [P.status]: O.doing }, false],
    [P.tags, 'contains', O.a, { [P.tags]: [O.b, O.a] }, true],
    [P.tags, 'contains', '', { [P.tags]: [O.a] }, false],
    [P.tags, 'not_contains', O.a, { [P.tags]: [O.b] }, true],
    [P.tags, 'is_empty', undefined, { [P.tags]: ['gone'] }, true],
    [P.people, 'contains', 'me', { [P.people]: [USER] }, true],
    [P.people, 'is_empty', undefined, { [P.people]: [''] }, true],
    [P.createdBy, 'contains', 'u_ann', {}, true],
    [P.createdBy, 'not_contains', 'me', {}, true],
    [P.date, 'is', '2026-03-02', { [P.date]: { start: '2026-03-01', end: '2026-03-03' } }, true],
    [P.date, 'before', '2026-03-03', { [P.date]: { start: '2026-03-01', end: '2026-03-03' } }, false],
    [P.date, 'on_or_before', '2026-03-03', { [P.date]: { start: '2026-03-01', end: '2026-03-03' } }, true],
    [P.date, 'after', '2026-02-28', { [P.date]: { start: '2026-03-01' } }, true],
    [P.date, 'on_or_after', '2026-03-02', { [P.date]: { start: '2026-03-01', end: '2026-03-05' } }, false],
    [P.date, 'within', 'past_week', { [P.date]: { start: '2026-03-03' } }, true],
    [P.date, 'within', 'next_week', { [P.date]: { start: '2026-03-03' } }, false],
    [P.date, 'within', 'today', { [P.date]: { start: '2026-03-10T23:59Z' } }, true],
    [P.date, 'is_empty', undefined, { [P.date]: { start: 'soon' } }, true],
    [P.edited, 'within', 'today', {}, true, { editedAt: Date.UTC(2026, 2, 10, 1) }],
    [P.done, 'checked', undefined, { [P.done]: true }, true],
    [P.done, 'not_checked', undefined, {}, true],
  ])('%s %s %j on %j → %s', (propId, operator, value, cells, pass, extra) => {
    const test = filterTest({ op: 'and', conditions: [{ propId, operator, value }] }, properties, context);
    expect(test(row(cells, extra))).toBe(pass);
  });

  it.each<[string, FilterCondition[], boolean]>([
    [
      'an or filter with an unusable condition lets every row pass',
      [
        { propId: P.select, operator: 'is_not', value: 'gone' },
        { propId: P.done, operator: 'checked' },
      ],
      true,
    ],
    [
      'an and filter drops only the unusable condition',
      [
        { propId: P.select, operator: 'is_not', value: 'gone' },
        { propId: P.done, operator: 'checked' },
      ],
      false,
    ],
    ['a wrong operator for the type is unusable', [{ propId: P.done, operator: 'contains', value: 'x' }], true],
    ['a condition on a deleted property is skipped', [{ propId: fid('p_gone'), operator: 'is_empty' }], true],
  ])('%s', (name, conditions, pass) => {
    const op = name.startsWith('an or') ? 'or' : 'and';
    expect(filterTest({ op, conditions }, properties, context)(row({}))).toBe(pass);
  });

  it('evaluates only the first 20 conditions', () => {
    const conditions = Array.from({ length: 25 }, (_, i) =>
      i < 20 ? { propId: P.text, operator: 'is_not_empty' } : { propId: P.done, operator: 'checked' },
    );
    expect(filterTest({ op: 'and', conditions }, properties, context)(row({ [P.text]: 'x' }))).toBe(true);
  });

  it('reads a stored range that ends before it starts in the view zone as covering both days', () => {
    const cells = { [P.date]: { start: '2026-03-01T23:30Z', end: '2026-03-01' } };
    const berlin = { ...context, timeZone: 'Europe/Berlin' };
    for (const day of ['2026-03-01', '2026-03-02']) {
      const test = filterTest(
        { op: 'and', conditions: [{ propId: P.date, operator: 'is', value: day }] },
        properties,
        berlin,
      );
      expect(test(row(cells))).toBe(true);
    }
  });
});

function database(rows: Array<{ id: string; title?: string; cells?: Record<string, unknown>; number?: number }>) {
  const db = makeDatabase();
  for (const spec of rows) db.addRow(spec);
  return readSnapshot(db.dbDoc, db.indexDoc, db.dbId);
}

const view = (extra: Partial<ViewRecord> = {}): ViewRecord => ({
  id: 'v',
  name: 'T',
  type: 'table',
  order: 'a0',
  columns: {},
  cardOrder: {},
  ...extra,
});

const titles = (snapshot: DatabaseSnapshot, ids: string[]) => ids.map((id) => snapshot.rows.get(id)!.cells[P.title]);

describe('sorting', () => {
  it('orders texts naturally and puts missing values last in both directions', () => {
    const snapshot = database([
      { id: fid('r1'), title: 'item 10', cells: { [P.number]: 1 } },
      { id: fid('r2'), title: 'item 9' },
      { id: fid('r3'), title: 'Item 2', cells: { [P.number]: 5 } },
    ]);
    const byTitle = queryView(snapshot, view({ sorts: [{ propId: P.title, dir: 'asc' }] }), context);
    expect(titles(snapshot, byTitle.rows)).toEqual(['Item 2', 'item 9', 'item 10']);
    const desc = queryView(snapshot, view({ sorts: [{ propId: P.number, dir: 'desc' }] }), context);
    expect(titles(snapshot, desc.rows)).toEqual(['Item 2', 'item 10', 'item 9']);
    const asc = queryView(snapshot, view({ sorts: [{ propId: P.number, dir: 'asc' }] }), context);
    expect(titles(snapshot, asc.rows)).toEqual(['item 10', 'Item 2', 'item 9']);
  });

  it('never depends on the input order (seeded)', () => {
    const random = seededRandom(33);
    const words = ['alpha', 'Alpha', 'beta 2', 'beta 10', 'café', 'cafe', '', 'Zed', 'élan', 'item 007', 'item 7'];
    const specs = Array.from({ length: 40 }, (_, i) => ({
      id: fid('r' + i),
      title: random.pick(words),
      cells: {
        ...(random.next() < 0.7 ? { [P.number]: random.int(4) } : {}),
        ...(random.next() < 0.7 ? { [P.select]: random.pick([O.red, O.blue]) } : {}),
        ...(random.next() < 0.5 ? { [P.tags]: random.shuffle([O.a, O.b]).slice(0, 1 + random.int(2)) } : {}),
      },
    }));
    const sorts = [
      { propId: P.select, dir: 'desc' as const },
      { propId: P.tags, dir: 'asc' as const },
      { propId: P.title, dir: 'asc' as const },
      { propId: P.number, dir: 'desc' as const },
    ];
    // Equal order keys everywhere, so only the sorts and the ids decide; rows go in in a new order each run.
    const same = specs.map((spec) => ({ ...spec, order: 'a0' }));
    const expected = queryView(database(same), view({ sorts }), context).rows;
    expect(expected).toHaveLength(40);
    for (let run = 0; run < 5; run++) {
      const shuffled = database(random.shuffle([...same]));
      expect(queryView(shuffled, view({ sorts }), context).rows).toEqual(expected);
    }
  });
});

describe('grouping', () => {
  const specs = [
    { id: fid('r1'), title: 'one', cells: { [P.status]: O.done, [P.people]: ['u_bob', 'u_ann'], [P.done]: true } },
    { id: fid('r2'), title: 'two', cells: { [P.status]: O.todo, [P.people]: ['u_bob'] } },
    { id: fid('r3'), title: 'three', cells: { [P.status]: 'gone' } },
  ];
  const snapshot = database(specs);
  const lanes = (groupBy: ViewRecord['groupBy']) => queryView(snapshot, view({ groupBy }), context);

  it('lists status lanes by group, the empty lane first', () => {
    const result = lanes({ propId: P.status });
    expect(result.groups!.map((group) => [group.label, group.statusGroup ?? null, group.rowIds.length])).toEqual([
      ['No Status', null, 1],
      ['Not started', 'todo', 1],
      ['In progress', 'in_progress', 0],
      ['Done', 'done', 1],
    ]);
    expect(result.rows).toEqual([fid('r3'), fid('r2'), fid('r1')]);
  });

  it('puts ordered lanes first and drops hidden and, with hideEmpty, empty ones', () => {
    const result = lanes({ propId: P.status, order: [O.done, 'nope'], hidden: ['__none__'], hideEmpty: true });
    expect(result.groups!.map((group) => group.label)).toEqual(['Done', 'Not started']);
    expect(result.rows).toEqual([fid('r1'), fid('r2')]);
  });

  it('lists a row with two people once, under the first group', () => {
    const result = lanes({ propId: P.people });
    expect(result.groups!.map((group) => [group.label, group.rowIds])).toEqual([
      ['No Owner', [fid('r3')]],
      ['Ann', [fid('r1')]],
      ['Bob', [fid('r1'), fid('r2')]],
    ]);
    expect(result.rows).toEqual([fid('r3'), fid('r1'), fid('r2')]);
  });

  it('groups a checkbox into checked and unchecked only, and ignores an ungroupable property', () => {
    expect(lanes({ propId: P.done }).groups!.map((group) => [group.key, group.rowIds.length])).toEqual([
      ['checked', 1],
      ['unchecked', 2],
    ]);
    expect(lanes({ propId: P.text }).groups).toBeUndefined();
  });
});

describe('search and pinned rows', () => {
  const snapshot = database([
    { id: fid('r1'), title: 'Café', number: 7 },
    { id: fid('r2'), title: 'Other', cells: { [P.text]: 'see cafe' }, number: 8 },
    { id: fid('r3'), title: 'Third', number: 70 },
  ]);
  it.each([
    ['ZQ-7', ['Café']],
    ['zq-7', ['Café']],
    ['AB-7', []],
    ['7', ['Café']],
    ['70', ['Third']],
    ['cafe', ['Café', 'Other']],
    ['  ', ['Café', 'Other', 'Third']],
  ])('%j finds %j', (term, expected) => {
    expect(titles(snapshot, queryView(snapshot, view(), context, { search: term }).rows)).toEqual(expected);
  });

  it('keeps pinned rows after the passing ones, in pin order, and only while something narrows', () => {
    const filtered = view({ filter: { op: 'and', conditions: [{ propId: P.title, operator: 'is', value: 'third' }] } });
    const result = queryView(snapshot, filtered, context, { pinned: [fid('r2'), fid('r1')] });
    expect(titles(snapshot, result.rows)).toEqual(['Third', 'Other', 'Café']);
    expect(titles(snapshot, queryView(snapshot, view(), context, { pinned: [fid('r3')] }).rows)).toEqual([
      'Café',
      'Other',
      'Third',
    ]);
  });
});

describe('viewColumns and orderBetween', () => {
  it('orders columns by their view order and keeps the title visible', () => {
    const columns = viewColumns(
      properties.slice(0, 3),
      view({
        columns: { [P.title]: { visible: false, order: 'a' }, [P.text]: { visible: false, order: 'Z', width: 90 } },
      }),
    );
    expect(columns.map((column) => [column.property.id, column.visible, column.width])).toEqual([
      [P.text, false, 90],
      [P.title, true, undefined],
      [P.number, true, undefined],
    ]);
  });

  it('places before, after and at the end, and refuses an unknown anchor', () => {
    const items = [
      { id: 'a', order: 'a0' },
      { id: 'b', order: 'a1' },
      { id: 'c', order: 'a2' },
    ];
    const before = orderBetween(items, { before: 'b' });
    expect(before > 'a0' && before < 'a1').toBe(true);
    const after = orderBetween(items, { after: 'a' }, 'b');
    expect(after > 'a0' && after < 'a2').toBe(true);
    expect(orderBetween(items) > 'a2').toBe(true);
    expect(
      orderBetween(
        [
          { id: 'x', order: 'a1' },
          { id: 'y', order: 'a1' },
        ],
        { after: 'x' },
      ) > 'a1',
    ).toBe(true);
    expect(() => orderBetween(items, { before: 'zz' })).toThrow('Unknown anchor: zz');
  });
});
