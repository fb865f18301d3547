// The database benchmark (bench/databases.sh). Each figure is the median of several runs, printed beside its
// baseline from the same run.
import * as Y from 'yjs';
import { nodesMap, settingsMap } from '../../web/src/model/node-record';
import { ORIGIN_LOCAL } from '../../web/src/documents/origins';
import { keysBetween } from '../../web/src/documents/order-keys';
import { treeIndex } from '../../web/src/documents/tree-index';
import { seededRandom } from '../../web/src/testing/random';
import { DatabaseActions } from '../../web/src/databases/actions';
import { initDatabase } from '../../web/src/databases/init';
import { metaMap, propertiesMap, rowsMap } from '../../web/src/databases/layout';
import { queryView } from '../../web/src/databases/query';
import { readSnapshot } from '../../web/src/databases/snapshot';
import { CombinedUndo, createDatabaseUndo } from '../../web/src/databases/undo';
import { createRowSource, watchDatabase } from '../../web/src/databases/watch';
import type { ViewRecord } from '../../web/src/databases/views';

const ROWS = 10_000;
const id = (prefix: string, n: number) => (prefix + n).padEnd(21, '_');
const DB = id('db', 0);
const USER = id('u', 0);
const people = Array.from({ length: 50 }, (_, i) => ({ id: id('u', i), name: `Person ${i}` }));
const names = new Map(people.map((person) => [person.id, person.name]));
const context = {
  userId: USER,
  locale: 'en-US',
  timeZone: 'UTC',
  now: Date.UTC(2026, 5, 1),
  userName: (u: string) => names.get(u),
};

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(runs: number, work: () => void): number {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const ms = (value: number) => `${value.toFixed(2)} ms`;
const line = (label: string, value: string, baseline?: string) =>
  console.log(label.padEnd(52) + value.padStart(12) + (baseline ? `   (baseline ${baseline})` : ''));

const P = {
  title: id('p_title', 0),
  text: id('p_text', 0),
  number: id('p_number', 0),
  select: id('p_select', 0),
  tags: id('p_tags', 0),
  status: id('p_status', 0),
  date: id('p_date', 0),
  people: id('p_people', 0),
};

function addDatabaseNode(indexDoc: Y.Doc): void {
  indexDoc.transact(() => {
    const node = new Y.Map<unknown>();
    node.set('kind', 'database');
    node.set('parentId', null);
    node.set('order', 'a0');
    nodesMap(indexDoc).set(DB, node);
  });
}

function seed() {
  const random = seededRandom(8);
  const indexDoc = new Y.Doc();
  const dbDoc = new Y.Doc();
  addDatabaseNode(indexDoc);
  const options = (prefix: string, count: number, group?: boolean) => {
    const map = new Y.Map<unknown>();
    const keys = keysBetween(null, null, count);
    for (let i = 0; i < count; i++) {
      const option = new Y.Map<unknown>();
      option.set('name', `${prefix} ${i}`);
      option.set('color', 'blue');
      option.set('order', keys[i]);
      if (group) option.set('group', ['todo', 'in_progress', 'done'][i % 3]);
      map.set(id(prefix, i), option);
    }
    return map;
  };
  const specs: Array<[string, string, string, Y.Map<unknown>?]> = [
    [P.title, 'Name', 'title'],
    [P.text, 'Notes', 'text'],
    [P.number, 'Estimate', 'number'],
    [P.select, 'Area', 'select', options('o', 20)],
    [P.tags, 'Tags', 'multi_select', options('t', 20)],
    [P.status, 'Status', 'status', options('s', 6, true)],
    [P.date, 'Due', 'date'],
    [P.people, 'Owner', 'person'],
  ];
  const keys = keysBetween(null, null, specs.length);
  dbDoc.transact(() => {
    specs.forEach(([propId, name, type, optionMap], i) => {
      const map = new Y.Map<unknown>();
      map.set('name', name);
      map.set('type', type);
      map.set('order', keys[i]);
      if (optionMap) map.set('options', optionMap);
      propertiesMap(dbDoc).set(propId, map);
    });
    metaMap(dbDoc).set('version', 2);
  });
  const orders = keysBetween(null, null, ROWS);
  const filled = () => random.next() >= 0.3;
  indexDoc.transact(() => {
    for (let i = 0; i < ROWS; i++) {
      const node = new Y.Map<unknown>();
      node.set('kind', 'page');
      node.set('title', filled() ? `Task ${random.int(5000)} café` : '');
      node.set('parentId', DB);
      node.set('order', orders[i]);
      node.set('createdAt', 1000 + i);
      node.set('createdBy', USER);
      nodesMap(indexDoc).set(id('r', i), node);
    }
  });
  dbDoc.transact(() => {
    for (let i = 0; i < ROWS; i++) {
      const row = new Y.Map<unknown>();
      if (filled()) row.set(P.text, `note ${random.int(100000)}`);
      if (filled()) row.set(P.number, random.int(1000));
      if (filled()) row.set(P.select, id('o', random.int(20)));
      if (filled())
        row.set(
          P.tags,
          [id('t', random.int(20)), id('t', random.int(20))].filter((v, j, a) => a.indexOf(v) === j),
        );
      if (filled()) row.set(P.status, id('s', random.int(6)));
      if (filled()) row.set(P.date, { start: `2026-0${1 + random.int(9)}-1${random.int(10)}` });
      if (filled()) row.set(P.people, [random.pick(people).id]);
      rowsMap(dbDoc).set(id('r', i), row);
    }
  });
  treeIndex(indexDoc);
  return { indexDoc, dbDoc };
}

async function main() {
  const { indexDoc, dbDoc } = seed();
  console.log(`database: ${ROWS} rows, 8 properties (20 options, 50 people, 30% empty)`);
  const snapshot = readSnapshot(dbDoc, indexDoc, DB);
  const readMs = time(9, () => readSnapshot(dbDoc, indexDoc, DB));

  // Baseline: the same rows as plain objects, one filter and one sort with one collator.
  const plain = [...snapshot.rows.values()].map((row) => ({
    id: row.id,
    title: String(row.cells[P.title] ?? ''),
    number: row.cells[P.number] as number | undefined,
    select: row.cells[P.select],
  }));
  const collator = new Intl.Collator('en-US', { numeric: true, sensitivity: 'base' });
  const plainMs = time(9, () => {
    plain
      .filter((row) => row.number !== undefined && row.number > 100 && row.select !== id('o', 3))
      .sort((a, b) => collator.compare(a.title, b.title));
  });

  const view: ViewRecord = {
    ...snapshot.views[0],
    id: 'v',
    name: 'v',
    type: 'table',
    order: 'a0',
    columns: {},
    cardOrder: {},
    filter: {
      op: 'and',
      conditions: [
        { propId: P.number, operator: 'gt', value: 100 },
        { propId: P.select, operator: 'is_not', value: id('o', 3) },
        { propId: P.date, operator: 'on_or_after', value: '2026-02-01' },
      ],
    },
    sorts: [{ propId: P.title, dir: 'asc' }],
  };
  const natural = time(9, () => queryView(snapshot, view, context));
  const twoKey = time(9, () =>
    queryView(
      snapshot,
      {
        ...view,
        sorts: [
          { propId: P.status, dir: 'asc' },
          { propId: P.number, dir: 'desc' },
        ],
      },
      context,
    ),
  );
  const grouped = time(9, () => queryView(snapshot, { ...view, groupBy: { propId: P.people } }, context));
  const search = time(9, () =>
    queryView(snapshot, { ...view, filter: undefined, sorts: undefined }, context, { search: 'caf' }),
  );
  line('readSnapshot', ms(readMs));
  line('queryView, 3 conditions, natural sort', ms(natural), `${ms(plainMs)} plain filter + sort`);
  line('queryView, 3 conditions, two-key sort', ms(twoKey), `${ms(plainMs)} plain filter + sort`);
  line('queryView, 3 conditions, person grouping', ms(grouped), `${ms(plainMs)} plain filter + sort`);
  line('search keystroke', ms(search), `${ms(plainMs)} plain filter + sort`);

  // One cell edit to its watch report, beside a bare Y.Map write with one observer.
  const indexUndo = new Y.UndoManager([nodesMap(indexDoc), settingsMap(indexDoc)], {
    trackedOrigins: new Set([ORIGIN_LOCAL]),
  });
  const undo = new CombinedUndo([createDatabaseUndo(dbDoc), indexUndo]);
  const actions = new DatabaseActions({
    indexDoc,
    dbDoc,
    dbId: DB,
    undo,
    userId: USER,
    notify: () => undefined,
    readOnly: () => null,
  });
  const watch = watchDatabase(dbDoc, createRowSource(indexDoc, DB));
  let reported = 0;
  watch.subscribe(() => (reported = performance.now()));
  let value = 0;
  const cellMs = time(15, () => {
    const start = performance.now();
    actions.setCell(id('r', 7), P.number, ++value);
    if (reported < start) throw new Error('no report');
  });
  const bare = new Y.Doc();
  const bareMap = bare.getMap('m');
  let seen = 0;
  bareMap.observe(() => (seen += 1));
  const bareMs = time(15, () => bareMap.set('k', ++value));
  line('setCell to its watchDatabase report', ms(cellMs), `${ms(bareMs)} bare Y.Map write + observer`);

  const change = time(1, () => actions.changePropertyType(P.text, 'select'));
  const back = time(1, () => actions.undo());
  line('text-to-select type change', ms(change));
  line('its undo', ms(back));
  watch.destroy();

  const sizes = [Y.encodeStateAsUpdate(indexDoc).length, Y.encodeStateAsUpdate(dbDoc).length];
  line('index document size', `${(sizes[0] / 1024).toFixed(0)} KiB`);
  line('database document size', `${(sizes[1] / 1024).toFixed(0)} KiB`);

  // An import of 10,000 rows into a new database.
  const importIndex = new Y.Doc();
  addDatabaseNode(importIndex);
  const importDb = new Y.Doc();
  initDatabase(importDb, 'table', 2);
  const importUndo = new CombinedUndo([
    createDatabaseUndo(importDb),
    new Y.UndoManager([nodesMap(importIndex)], { trackedOrigins: new Set([ORIGIN_LOCAL]) }),
  ]);
  const importer = new DatabaseActions({
    indexDoc: importIndex,
    dbDoc: importDb,
    dbId: DB,
    undo: importUndo,
    userId: USER,
    notify: () => undefined,
    readOnly: () => null,
  });
  const table = [
    ['Title', 'A', 'B'],
    ...Array.from({ length: ROWS }, (_, i) => [`Row ${i}`, `a ${i}`, i % 3 ? `b ${i}` : '']),
  ];
  let longest = 0;
  let last = performance.now();
  const started = last;
  await importer.importRows(table, () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  });
  line('importRows of 10,000 rows, total', ms(performance.now() - started));
  line('importRows, longest step', ms(longest));
  void seen;
}

await main();
