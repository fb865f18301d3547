import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../model/blob-ref';
import { pageDocName } from '../model/doc-name';
import { DocStore } from '../store/worker/doc-store';
import { runMigrations } from '../store/worker/migrations';
import { openMemoryDatabase } from '../store/worker/sqlite';
import { buildTree, renderTree, outline } from './testing/tree-fixture';
import { trashNode } from './tree-changes';
import { getNode } from './tree-queries';
import { createDocManager } from './doc-manager';
import { purgeDocNames, purgeNodes } from './purge';
import { FakeStore } from './testing/fake-store';

/** A workspace whose pages A and C share one blob, A and B each hold one of their own; folder F holds A and B. */
async function setup() {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  const store = new DocStore(handle, () => 1_000_000);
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
