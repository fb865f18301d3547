// Rows found by their key: the key's form, which rows count, how new and changed prefixes are picked up (the full
// re-read at most every 30 s), and that reads never overlap.
import * as Y from 'yjs';
import { beforeEach, describe, expect, it } from 'vitest';
import { createNode, trashNode } from '../documents/tree-changes';
import { propertiesMap, rowsMap } from './layout';
import { createRowKeyResolver, FULL_REFRESH_MS, parseRowKey, uniqueIdPrefix, type RowKeySource } from './row-keys';

describe('the form of a row key', () => {
  it.each([
    ['proj-12', { prefix: 'PROJ', number: 12 }],
    ['  Zq-7  ', { prefix: 'ZQ', number: 7 }],
    ['ABCDEFGHIJ-1', { prefix: 'ABCDEFGHIJ', number: 1 }],
    ['A1-999999999', { prefix: 'A1', number: 999999999 }],
    ['PROJ-012', null],
    ['PROJ-0', null],
    ['ABCDEFGHIJK-1', null],
    ['A-1000000000', null],
    ['1A-3', null],
    ['PROJ-12 notes', null],
    ['PROJ 12', null],
  ])('%j is %j', (value, key) => {
    expect(parseRowKey(value)).toEqual(key);
  });
});

/** A database document: its unique-id prefix (none for null) and its rows by number. */
function database(prefix: string | null, rows: Record<string, number | { number: number; trashedAt: number }>): Y.Doc {
  const doc = new Y.Doc();
  const title = new Y.Map<unknown>();
  propertiesMap(doc).set('title', title);
  title.set('type', 'title');
  if (prefix !== null) setPrefix(doc, prefix);
  for (const [id, value] of Object.entries(rows)) {
    const row = new Y.Map<unknown>();
    rowsMap(doc).set(id, row);
    if (typeof value === 'number') row.set('number', value);
    else {
      row.set('number', value.number);
      row.set('trashedAt', value.trashedAt);
    }
  }
  return doc;
}

function setPrefix(doc: Y.Doc, prefix: string) {
  const property = new Y.Map<unknown>();
  propertiesMap(doc).set('uid', property);
  property.set('type', 'unique_id');
  property.set('prefix', prefix);
}

let index: Y.Doc;
let docs: Map<string, Y.Doc>;
let open: Set<string>;
let unreadable: Set<string>;
let clock: number;
let prefixReads: string[];
let source: RowKeySource;

function addDatabase(id: string, title: string, prefix: string | null, rows: Record<string, number | { number: number; trashedAt: number }>) {
  createNode(index, { id, kind: 'database', title, parentId: null, userId: 'u' });
  for (const rowId of Object.keys(rows)) createNode(index, { id: rowId, kind: 'page', title: 'Row ' + rowId, parentId: id, userId: 'u' });
  docs.set(id, database(prefix, rows));
}

beforeEach(() => {
  index = new Y.Doc();
  docs = new Map();
  open = new Set();
  unreadable = new Set();
  clock = 0;
  prefixReads = [];
  source = {
    index,
    isOpen: (id) => open.has(id),
    async readDatabase(id, read) {
      await Promise.resolve();
      if (unreadable.has(id)) throw new Error('cannot be read');
      if (read === (uniqueIdPrefix as unknown)) prefixReads.push(id);
      const doc = docs.get(id);
      return doc ? read(doc) : null;
    },
    now: () => clock,
  };
  addDatabase('projects', 'Projects', 'PROJ', { r1: 1, r12: 12, gone: { number: 13, trashedAt: 5 } });
  addDatabase('tasks', '', 'TASK', { t12: 12 });
  addDatabase('plain', 'Plain', null, { p12: 12 });
});

describe('looking a row up by its key', () => {
  it("finds the live row of the database with the key's prefix", async () => {
    const resolver = createRowKeyResolver(source);
    expect(await resolver.lookup('proj-12')).toEqual([{ rowId: 'r12', dbId: 'projects', dbTitle: 'Projects', rowTitle: 'Row r12', key: 'PROJ-12' }]);
    expect(await resolver.lookup('TASK-12')).toEqual([{ rowId: 't12', dbId: 'tasks', dbTitle: 'Untitled', rowTitle: 'Row t12', key: 'TASK-12' }]);
    expect(await resolver.lookup('PROJ-012')).toEqual([]);
  });

  it('leaves out rows in the trash, rows of trashed databases and databases that cannot be read', async () => {
    const resolver = createRowKeyResolver(source);
    expect(await resolver.lookup('PROJ-13')).toEqual([]);
    trashNode(index, 'r1');
    expect(await resolver.lookup('PROJ-1')).toEqual([]);
    trashNode(index, 'tasks');
    expect(await resolver.lookup('TASK-12')).toEqual([]);
    addDatabase('broken', 'Broken', 'BRK', { b1: 1 });
    unreadable.add('broken');
    expect(await resolver.lookup('BRK-1')).toEqual([]);
  });

  it('reads a database made meanwhile at the next lookup, and reads each closed one once', async () => {
    const resolver = createRowKeyResolver(source);
    await resolver.lookup('PROJ-1');
    addDatabase('fresh', 'Fresh', 'NEW', { n1: 1 });
    expect((await resolver.lookup('NEW-1')).map((hit) => hit.rowId)).toEqual(['n1']);
    expect(prefixReads.sort()).toEqual(['fresh', 'plain', 'projects', 'tasks']);
  });

  it("picks up a closed database's new prefix by a full re-read, at most once every 30 s", async () => {
    const resolver = createRowKeyResolver(source);
    // The first miss reads everything again at once: there was no full read yet.
    expect(await resolver.lookup('OTHER-1')).toEqual([]);
    setPrefix(docs.get('projects')!, 'OTHER');
    clock = FULL_REFRESH_MS - 1;
    expect(await resolver.lookup('OTHER-1')).toEqual([]);
    clock = FULL_REFRESH_MS;
    expect((await resolver.lookup('OTHER-1')).map((hit) => hit.key)).toEqual(['OTHER-1']);
  });

  it('reads an open database again at every lookup', async () => {
    open.add('projects');
    const resolver = createRowKeyResolver(source);
    expect(await resolver.lookup('OTHER-1')).toEqual([]);
    setPrefix(docs.get('projects')!, 'OTHER');
    clock = 1;
    expect((await resolver.lookup('OTHER-1')).map((hit) => hit.rowId)).toEqual(['r1']);
  });

  it('never reads the prefixes twice for lookups made at the same time', async () => {
    const resolver = createRowKeyResolver(source);
    await Promise.all([resolver.lookup('PROJ-1'), resolver.lookup('TASK-12'), resolver.lookup('PROJ-12')]);
    expect(prefixReads.sort()).toEqual(['plain', 'projects', 'tasks']);
  });

  it('names the other databases that use a prefix', async () => {
    addDatabase('again', 'Projects too', 'PROJ', {});
    const resolver = createRowKeyResolver(source);
    await resolver.lookup('PROJ-1');
    expect(resolver.otherOwners('proj', 'projects')).toEqual(['Projects too']);
    expect(resolver.otherOwners('PROJ', 'again')).toEqual(['Projects']);
    expect(resolver.otherOwners('TASK', 'tasks')).toEqual([]);
  });
});
