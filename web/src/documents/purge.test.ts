import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../model/blob-ref';
import { rowsMap, templatesMap, viewsMap } from '../databases/layout';
import { formatDocName, pageDocName } from '../model/doc-name';
import { DocStore } from '../store/worker/doc-store';
import { runMigrations } from '../store/worker/migrations';
import { openMemoryDatabase } from '../store/worker/sqlite';
import { buildTree, renderTree, outline } from './testing/tree-fixture';
import { trashNode } from './tree-changes';
import { getNode } from './tree-queries';
import { createDocManager } from './doc-manager';
import { purgeDocNames, purgeNodes } from './purge';
import { FakeStore } from './testing/fake-store';

async function openStore() {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  return { handle, store: new DocStore(handle, () => 1_000_000) };
}

/** A workspace whose pages A and C share one blob, A and B each hold one of their own; folder F holds A and B. */
async function setup() {
  const { handle, store } = await openStore();
  const index = buildTree(`
    folder F
      page A
      page B
    page C
  `);
  const hashes: Record<string, string> = {};
  for (const name of ['shared', 'onlyA', 'onlyB']) {
    const bytes = new TextEncoder().encode('image ' + name);
    hashes[name] = await sha256Hex(bytes);
    await store.putBlob(hashes[name], 'image/png', bytes);
  }
  const write = (page: string, text: string) => {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, text);
    store.appendUpdates(pageDocName('w1', page), [Y.encodeStateAsUpdate(doc)]);
  };
  write('A', `blob:${hashes.shared} blob:${hashes.onlyA}`);
  write('B', `blob:${hashes.onlyB}`);
  write('C', `blob:${hashes.shared}`);
  trashNode(index, 'F');
  const blobs = () => Object.entries(hashes).filter(([, hash]) => store.hasBlob(hash)).map(([name]) => name);
  const docs = () => ['A', 'B', 'C'].filter((page) => store.loadDoc(pageDocName('w1', page)) !== null);
  return { store, index, blobs, docs, handle };
}

describe('deleting for good', () => {
  it('removes the documents below the node and the blobs only they named, keeping a blob another page shares', async () => {
    const t = await setup();
    expect(purgeDocNames(t.index, 'w1', ['F'])).toEqual(['ws:w1:page:A', 'ws:w1:epage:A', 'ws:w1:page:B', 'ws:w1:epage:B']);
    await purgeNodes(t.index, 'w1', ['F'], t.store);
    expect(renderTree(t.index)).toBe(outline('page C'));
    expect(t.docs()).toEqual(['C']);
    expect(t.blobs()).toEqual(['shared']);
  });

  it('keeps a blob that an edit not yet stored refers to', async () => {
    const t = await setup();
    // B's image pasted into C, the write of that edit still on its way to the store.
    const writes = new FakeStore();
    let land!: () => void;
    writes.gate = new Promise((resolve) => (land = resolve));
    const docs = createDocManager({ store: writes, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
    try {
      const { doc } = await docs.openPage('C');
      const onlyB = await sha256Hex(new TextEncoder().encode('image onlyB'));
      doc.transact(() => doc.getMap('image').set('src', `blob:${onlyB}`), 'local');
      await purgeNodes(t.index, 'w1', ['F'], t.store);
      expect(t.blobs()).toEqual(['shared', 'onlyB']);
    } finally {
      land();
      await docs.flush();
      docs.destroy();
    }
  });

  it('leaves the node in the trash, and every blob, when a document cannot be deleted', async () => {
    const t = await setup();
    // The disk fails at B's document, after A's is deleted inside the same transaction.
    const run = t.handle.run.bind(t.handle);
    const failing = vi.spyOn(t.handle, 'run').mockImplementation((sql: string, params?: readonly unknown[]) => {
      if (sql.startsWith('DELETE FROM doc_update') && params?.[0] === pageDocName('w1', 'B')) throw new Error('disk full');
      return run(sql, params as never);
    });
    await expect(purgeNodes(t.index, 'w1', ['F'], t.store)).rejects.toThrow('disk full');
    failing.mockRestore();
    expect(getNode(t.index, 'F')?.trashedAt).toBeDefined();
    expect(getNode(t.index, 'B')).toBeDefined();
    expect(t.docs()).toEqual(['A', 'B', 'C']);
    expect(t.blobs()).toEqual(['shared', 'onlyA', 'onlyB']);
    // Asked again, it finishes.
    await purgeNodes(t.index, 'w1', ['F'], t.store);
    expect(t.docs()).toEqual(['C']);
    expect(t.blobs()).toEqual(['shared']);
  });
});

/** Databases Tasks (row R under it, an older row "Old" kept only in its rows map, a template T) and Kept (rows K1, K2). */
async function databaseSetup() {
  const { store } = await openStore();
  const index = buildTree(`
    database Tasks
      page R
    database Kept
      page K1
      page K2
  `);
  const dbDoc = (rows: string[], templates: string[] = []) => {
    const doc = new Y.Doc();
    doc.transact(() => {
      for (const id of rows) rowsMap(doc).set(id, new Y.Map());
      for (const id of templates) templatesMap(doc).set(id, new Y.Map());
      const view = new Y.Map<unknown>();
      viewsMap(doc).set('board', view);
      const cards = new Y.Map<unknown>();
      for (const id of rows) cards.set(id, 'a' + id);
      view.set('cardOrder', cards);
    });
    return doc;
  };
  const tasks = dbDoc(['R', 'Old'], ['T']);
  store.appendUpdates(formatDocName({ kind: 'db', workspaceId: 'w1', id: 'Tasks' }), [Y.encodeStateAsUpdate(tasks)]);
  const kept = dbDoc(['K1', 'K2']);
  store.appendUpdates(formatDocName({ kind: 'db', workspaceId: 'w1', id: 'Kept' }), [Y.encodeStateAsUpdate(kept)]);
  for (const page of ['R', 'Old', 'T', 'K1', 'K2']) {
    const doc = new Y.Doc();
    doc.getText('t').insert(0, page);
    store.appendUpdates(pageDocName('w1', page), [Y.encodeStateAsUpdate(doc)]);
  }
  const pages = () => ['R', 'Old', 'T', 'K1', 'K2'].filter((page) => store.loadDoc(pageDocName('w1', page)) !== null);
  let releases = 0;
  const openDatabase = async (id: string) => {
    if (id !== 'Kept') throw new Error('not open');
    return { name: id, doc: kept, release: () => void releases++ };
  };
  return { store, index, pages, kept, openDatabase, released: () => releases };
}

describe('deleting databases and rows for good', () => {
  it('takes along the pages of a database: rows under it, rows only in its rows map, and its templates', async () => {
    const t = await databaseSetup();
    trashNode(t.index, 'Tasks');
    await purgeNodes(t.index, 'w1', ['Tasks'], t.store, { openDatabase: t.openDatabase });
    expect(t.pages()).toEqual(['K1', 'K2']);
    expect(t.store.loadDoc(formatDocName({ kind: 'db', workspaceId: 'w1', id: 'Tasks' }))).toBeNull();
    expect(renderTree(t.index)).toBe(outline('database Kept\n  page K1\n  page K2'));
  });

  it('drops a row deleted on its own from its database, rows map and card order, and gives the database back', async () => {
    const t = await databaseSetup();
    trashNode(t.index, 'K1');
    await purgeNodes(t.index, 'w1', ['K1'], t.store, { openDatabase: t.openDatabase });
    expect(t.pages()).toEqual(['R', 'Old', 'T', 'K2']);
    expect([...rowsMap(t.kept).keys()]).toEqual(['K2']);
    expect([...(viewsMap(t.kept).get('board')!.get('cardOrder') as Y.Map<unknown>).keys()]).toEqual(['K2']);
    expect(t.released()).toBe(1);
  });

  it('deletes a row for good even when its database cannot be opened', async () => {
    const t = await databaseSetup();
    trashNode(t.index, 'R');
    await purgeNodes(t.index, 'w1', ['R'], t.store, { openDatabase: t.openDatabase });
    expect(getNode(t.index, 'R')).toBeUndefined();
    expect(t.pages()).toEqual(['Old', 'T', 'K1', 'K2']);
  });
});
