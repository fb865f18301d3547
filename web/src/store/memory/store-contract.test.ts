// One table of behaviours that the SQL store of the data worker and the page's memory store share.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { PLAIN_BLOB_LIMIT, sha256Hex } from '../../model/blob-ref';
import { backupCodec } from '../../transfer/backup/backup-codec';
import { buildBackup } from '../../transfer/backup/build-backup';
import { fixtureWorkspace, mapSource, indexState, pageState } from '../../transfer/backup/testing/backup-fixture';
import type { SearchHit } from '../protocol';
import { SearchIndexer } from '../search/search-indexer';
import { mention, p, writeBlocks } from '../search/testing/page-fixture';
import { DocStore } from '../worker/doc-store';
import { runMigrations } from '../worker/migrations';
import { openMemoryDatabase } from '../worker/sqlite';
import { MemoryStore } from './memory-store';

/** What the table drives, over either store. */
interface Subject {
  appendUpdates(name: string, updates: Uint8Array[]): Promise<unknown>;
  loadDoc(name: string): Promise<Uint8Array | null>;
  loadDocParts(name: string): Promise<Uint8Array[] | null>;
  listDocs(prefix: string): Promise<string[]>;
  deleteDoc(name: string): Promise<unknown>;
  getMeta(key: string): Promise<unknown>;
  setMeta(key: string, value: unknown): Promise<unknown>;
  putBlob(bytes: Uint8Array, mime: string): Promise<string>;
  hasBlob(hash: string): Promise<boolean>;
  blobCount(): Promise<number>;
  exportBackup(workspaceId: string): Promise<Uint8Array>;
  importBackup(bytes: Uint8Array, mode: 'replace' | 'copy'): Promise<{ workspaceId: string; name: string }>;
  search(workspaceId: string, query: string): Promise<SearchHit[]>;
  backlinks(workspaceId: string, target: string): Promise<{ sourceId: string; kind: number }[]>;
  linkEdges(workspaceId: string): Promise<{ source: string; target: string; count: number }[]>;
  /** Lets background indexing finish. */
  settle(): Promise<void>;
}

async function archive(result: unknown): Promise<Uint8Array> {
  const built = result as { kind: string; blob: Blob };
  if (built.kind !== 'backup') throw new Error('no archive');
  return new Uint8Array(await built.blob.arrayBuffer());
}

async function sqlSubject(): Promise<Subject> {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  const store = new DocStore(handle, () => Date.now(), { indexer: (source) => new SearchIndexer(source), backup: backupCodec });
  return {
    appendUpdates: async (name, updates) => store.appendUpdates(name, updates),
    loadDoc: async (name) => store.loadDoc(name),
    loadDocParts: async (name) => store.loadDocParts(name),
    listDocs: async (prefix) => store.listDocs(prefix),
    deleteDoc: async (name) => store.deleteDoc(name),
    getMeta: async (key) => store.getMeta(key),
    setMeta: async (key, value) => store.setMeta(key, value),
    putBlob: async (bytes, mime) => {
      const hash = await sha256Hex(bytes);
      await store.putBlob(hash, mime, bytes);
      return hash;
    },
    hasBlob: async (hash) => store.hasBlob(hash),
    blobCount: async () => store.blobStats().count,
    exportBackup: async (id) => archive(await store.exportBackup(id, { files: { mode: 'full' } })),
    importBackup: (bytes, mode) => store.importBackup(bytes, { mode }),
    search: async (id, query) => {
      await store.indexer.start();
      await store.indexer.flush();
      return store.indexer.search(id, query);
    },
    backlinks: async (id, target) => {
      await store.indexer.start();
      await store.indexer.flush();
      return store.indexer.backlinks(id, target);
    },
    linkEdges: async (id) => {
      await store.indexer.start();
      await store.indexer.flush();
      return (await store.indexer.linkGraph(id)).edges;
    },
    settle: async () => {
      await store.indexer.start();
      await store.indexer.flush();
    },
  };
}

async function memorySubject(): Promise<Subject> {
  const store = new MemoryStore();
  return {
    appendUpdates: (name, updates) => store.appendUpdates(name, updates),
    loadDoc: (name) => store.loadDoc(name),
    loadDocParts: (name) => store.loadDocParts(name),
    listDocs: (prefix) => store.listDocs(prefix),
    deleteDoc: (name) => store.deleteDoc(name),
    getMeta: (key) => store.getMeta(key),
    setMeta: (key, value) => store.setMeta(key, value),
    putBlob: async (bytes, mime) => (await store.putBlob(new Blob([bytes as BlobPart], { type: mime }))).hash,
    hasBlob: (hash) => store.hasBlob(hash),
    blobCount: async () => (await store.blobStats()).count,
    exportBackup: async (id) => archive(await store.exportBackup(id, { files: { mode: 'full' } })),
    importBackup: (bytes, mode) => store.importBackup(bytes, { mode }),
    search: (id, query) => store.search(id, query),
    backlinks: (id, target) => store.backlinks(id, target),
    linkEdges: async (id) => (await store.linkGraph(id)).edges,
    settle: async () => {},
  };
}

const backends = [
  ['SQL store', sqlSubject],
  ['memory store', memorySubject],
] as const;

function readMap(state: Uint8Array | null): unknown {
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return doc.getMap('m').toJSON();
}

/** A writer of one map: each set gives the update it made. */
function mapWriter() {
  const doc = new Y.Doc();
  const updates: Uint8Array[] = [];
  doc.on('update', (u: Uint8Array) => updates.push(u));
  return (key: string, value: unknown) => {
    doc.getMap('m').set(key, value);
    return updates.at(-1)!;
  };
}

/** A workspace written through the store the way the editor writes it: an index and two pages, p2 mentioning p1. */
async function writeWorkspace(store: Subject, id = 'w1') {
  const index = new Y.Doc();
  index.on('update', (u: Uint8Array) => void store.appendUpdates(`ws:${id}:index`, [u]));
  index.getMap('settings').set('name', 'Trail');
  const nodes = index.getMap<Y.Map<unknown>>('nodes');
  for (const [pid, title, updatedAt] of [['p1', 'Glacier walk', 2], ['p2', 'Camp log', 1]] as const) {
    index.transact(() => {
      const node = new Y.Map<unknown>();
      nodes.set(pid, node);
      for (const [k, v] of Object.entries({ kind: 'page', title, updatedAt, order: 'a' })) node.set(k, v);
    });
  }
  const p1 = new Y.Doc();
  writeBlocks(p1, [p('the glacier was blue')]);
  await store.appendUpdates(`ws:${id}:page:p1`, [Y.encodeStateAsUpdate(p1)]);
  const p2 = new Y.Doc();
  writeBlocks(p2, [{ ...p('see ', mention('p1'), ' and the glacier'), id: 'b1' }]);
  await store.appendUpdates(`ws:${id}:page:p2`, [Y.encodeStateAsUpdate(p2)]);
  await store.settle();
}

describe.each(backends)('%s', (_, open) => {
  it('keeps documents, meta and blobs', async () => {
    const store = await open();
    const set = mapWriter();
    await store.appendUpdates('ws:w1:db:d1', [set('a', 1), set('b', 2)]);
    await store.appendUpdates('ws:w1:db:d1', []);
    expect(readMap(await store.loadDoc('ws:w1:db:d1'))).toEqual({ a: 1, b: 2 });
    await store.appendUpdates('ws:w1:db:d2', [mapWriter()('x', 1)]);
    expect(await store.listDocs('ws:w1:db:')).toEqual(['ws:w1:db:d1', 'ws:w1:db:d2']);
    await store.deleteDoc('ws:w1:db:d2');
    expect(await store.loadDoc('ws:w1:db:d2')).toBeNull();
    await store.setMeta('k', { deep: [1, 'two'] });
    expect(await store.getMeta('k')).toEqual({ deep: [1, 'two'] });
    expect(await store.getMeta('missing')).toBeUndefined();
    const hash = await store.putBlob(new Uint8Array([1, 2, 3]), 'image/png');
    await store.putBlob(new Uint8Array([1, 2, 3]), 'image/png');
    expect([await store.hasBlob(hash), await store.blobCount()]).toEqual([true, 1]);
  });

  it('folds 200 stored updates into the snapshot', async () => {
    const store = await open();
    const set = mapWriter();
    for (let i = 0; i < 199; i++) await store.appendUpdates('ws:w1:db:d1', [set(`k${i}`, i)]);
    expect((await store.loadDocParts('ws:w1:db:d1'))!.length).toBe(199);
    await store.appendUpdates('ws:w1:db:d1', [set('last', true)]);
    expect((await store.loadDocParts('ws:w1:db:d1'))!.length).toBe(1);
    expect(Object.keys(readMap(await store.loadDoc('ws:w1:db:d1')) as object)).toHaveLength(200);
  });

  it('answers queries with the same records', async () => {
    const store = await open();
    await writeWorkspace(store);
    const hits = await store.search('w1', 'glacier');
    expect(hits.map((h) => [h.pageId, h.blockId === null])).toEqual(
      expect.arrayContaining([['p1', true], ['p1', false], ['p2', false]]),
    );
    for (const hit of hits) {
      expect(hit.snippet.length).toBeGreaterThan(0);
      expect(hit.ranges.length).toBeGreaterThan(0);
    }
    expect(await store.backlinks('w1', 'p1')).toEqual([
      { sourceId: 'p2', blockId: 'b1', kind: 1, context: expect.stringContaining('glacier') },
    ]);
    expect(await store.linkEdges('w1')).toEqual([{ source: 'p2', target: 'p1', kind: 1, count: 1 }]);
    expect(await store.search('w1', '   ')).toEqual([]);
  });

  it('replaces a workspace from its backup: later documents go, blobs stay', async () => {
    const store = await open();
    await writeWorkspace(store);
    const kept = await store.putBlob(new Uint8Array([7]), 'image/png');
    const bytes = await store.exportBackup('w1');
    await store.appendUpdates('ws:w1:page:p3', [pageState('written after the backup')]);
    await store.appendUpdates('ws:w2:page:x', [pageState('another workspace')]);
    const later = await store.putBlob(new Uint8Array([8]), 'image/png');
    expect(await store.importBackup(bytes, 'replace')).toEqual({ workspaceId: 'w1', name: 'Trail' });
    expect(await store.listDocs('ws:w1:')).toEqual(['ws:w1:index', 'ws:w1:page:p1', 'ws:w1:page:p2']);
    expect(await store.listDocs('ws:w2:')).toEqual(['ws:w2:page:x']);
    expect([await store.hasBlob(kept), await store.hasBlob(later)]).toEqual([true, true]);
    await store.settle();
    expect((await store.search('w1', 'written')).length).toBe(0);
  });

  it('restores a copy under a new id and name', async () => {
    const store = await open();
    await writeWorkspace(store);
    const result = await store.importBackup(await store.exportBackup('w1'), 'copy');
    expect(result.name).toBe('Trail (restored)');
    expect(result.workspaceId).not.toBe('w1');
    expect(await store.listDocs(`ws:${result.workspaceId}:`)).toEqual(
      ['index', 'page:p1', 'page:p2'].map((kind) => `ws:${result.workspaceId}:${kind}`),
    );
    expect(await store.listDocs('ws:w1:')).toHaveLength(3);
  });

  it('changes nothing when the last blob of a backup is over the limit', async () => {
    const { source } = await fixtureWorkspace(mapSource());
    const big = new Uint8Array(PLAIN_BLOB_LIMIT + 1);
    const hash = await sha256Hex(big);
    source.blobs.set(hash, { mime: 'image/png', data: big });
    source.docs.set('ws:w1:page:p9', pageState('huge', [hash]));
    source.docs.set('ws:w1:index', indexState('Field Notes', { p9: { kind: 'page', title: 'Huge' } }));
    const bytes = await archive(await buildBackup(source, 'w1', { files: { mode: 'full' } }));
    const store = await open();
    await writeWorkspace(store);
    await expect(store.importBackup(bytes, 'replace')).rejects.toThrow(/too large|limit/i);
    expect(await store.listDocs('ws:w1:')).toEqual(['ws:w1:index', 'ws:w1:page:p1', 'ws:w1:page:p2']);
    expect(await store.blobCount()).toBe(0);
  });
});

describe('memory store on its own', () => {
  afterEach(() => vi.useRealTimers());

  it('tells link listeners once, 50 ms after a burst of page edits', async () => {
    vi.useFakeTimers();
    const store = new MemoryStore();
    const heard: [string, number][] = [];
    store.onLinksChanged((ws, seq) => heard.push([ws, seq]));
    for (let i = 0; i < 5; i++) {
      await store.appendUpdates('ws:w1:page:p1', [pageState(`edit ${i}`)]);
      vi.advanceTimersByTime(30);
    }
    await store.appendUpdates('ws:w1:db:d1', [pageState('not a link change')]);
    expect(heard).toEqual([]);
    // 30 ms have passed since the last page edit.
    vi.advanceTimersByTime(19);
    expect(heard).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(heard).toEqual([['w1', 5]]);
    expect(await store.linksSeq('w1')).toBe(5);
  });

  it('ranks a title hit ten times a block hit of the same page', async () => {
    const store = new MemoryStore();
    const index = indexState('W', { a: { kind: 'page', title: 'Glacier' } });
    await store.appendUpdates('ws:w1:index', [index]);
    await store.appendUpdates('ws:w1:page:a', [pageState('a glacier here')]);
    const hits = await store.search('w1', 'glac');
    expect(hits.map((h) => [h.blockId === null, h.score])).toEqual([[true, 10], [false, 1]]);
    expect(hits[1]).toMatchObject({ snippet: 'a glacier here', ranges: [[2, 9]] });
  });
});
