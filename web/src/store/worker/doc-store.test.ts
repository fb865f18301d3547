import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { BlobTooLargeError, sha256Hex } from '../../model/blob-ref';
import { EVICTED_MESSAGE } from '../protocol';
import type { DbHandle } from './db-handle';
import { COMPACT_BYTES, DocStore, type BackupCodec, type RestorePlan } from './doc-store';
import type { AppendNotice, DocIndexer } from './indexer';
import { createQuietIndexer } from './indexer';
import { runMigrations, SCHEMA_VERSION } from './migrations';
import { openMemoryDatabase } from './sqlite';

/** A store over a fresh in-memory database, with a clock the test moves and the notices the indexer got. */
async function makeStore(options: { wrap?: (db: DbHandle) => DbHandle; backup?: BackupCodec } = {}) {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  const db = options.wrap ? options.wrap(handle) : handle;
  let now = 1000;
  const notices: [string, AppendNotice][] = [];
  const deleted: string[] = [];
  const restored: string[] = [];
  const damaged: [string, number][] = [];
  const indexer = (): DocIndexer => ({
    ...createQuietIndexer(),
    notify: (name, notice) => notices.push([name, notice]),
    docDeleted: (name) => deleted.push(name),
    workspaceRestored: (id) => restored.push(id),
  });
  const onSnapshotDamaged = (name: string, seq: number) => damaged.push([name, seq]);
  const store = new DocStore(db, () => now, { indexer, backup: options.backup, onSnapshotDamaged }, handle);
  return { store, raw: handle, notices, deleted, restored, damaged, tick: (ms: number) => (now += ms) };
}

/** A writer of one text: each edit gives the update it made. */
function textWriter() {
  const doc = new Y.Doc();
  const text = doc.getText('t');
  return {
    edit(s: string): Uint8Array {
      let update: Uint8Array | null = null;
      const grab = (u: Uint8Array) => (update = u);
      doc.on('update', grab);
      text.insert(text.length, s);
      doc.off('update', grab);
      return update!;
    },
    text: () => text.toString(),
  };
}

function readText(state: Uint8Array | null): string {
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return doc.getText('t').toString();
}

const seqs = (raw: DbHandle, name: string) =>
  raw.rows('SELECT seq FROM doc_update WHERE name = ? ORDER BY seq', [name]).map((r) => r[0]);
const snapshotSeq = (raw: DbHandle, name: string) =>
  raw.rows('SELECT seq FROM doc_snapshot WHERE name = ?', [name]).map((r) => r[0])[0];

const PAGE = 'ws:w1:page:p1';

const damages: [string, (good: Uint8Array) => Uint8Array][] = [
  ['cut short by 3 bytes', (good) => good.slice(0, good.length - 3)],
  ['cut in half', (good) => good.slice(0, good.length >> 1)],
  ['garbage', () => new Uint8Array([255, 255, 255, 255, 1])],
  ['empty', () => new Uint8Array(0)],
];

describe('appending and loading', () => {
  it('numbers updates 1, 2 and goes on at 3 after a compaction by the caller', async () => {
    const { store, raw, notices } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('a'), w.edit('b')]);
    expect(seqs(raw, PAGE)).toEqual([1, 2]);
    store.compactDoc(PAGE, store.loadDoc(PAGE)!, 2);
    expect(seqs(raw, PAGE)).toEqual([]);
    store.appendUpdates(PAGE, [w.edit('c')]);
    expect(seqs(raw, PAGE)).toEqual([3]);
    expect(readText(store.loadDoc(PAGE))).toBe('abc');
    expect(notices.map(([, n]) => [n.seqBefore, n.seqAfter])).toEqual([
      [0, 2],
      [2, 3],
    ]);
  });

  it('does nothing for an empty list', async () => {
    const { store, raw, notices } = await makeStore();
    store.appendUpdates(PAGE, []);
    expect(seqs(raw, PAGE)).toEqual([]);
    expect(notices).toEqual([]);
  });

  it('answers null for a document it does not hold', async () => {
    const { store } = await makeStore();
    expect(store.loadDoc('ws:w1:page:nothing')).toBeNull();
    expect(store.loadDocParts('ws:w1:page:nothing')).toBeNull();
  });

  it('hands out the parts unmerged, snapshot first', async () => {
    const { store } = await makeStore();
    const w = textWriter();
    const first = w.edit('a');
    store.appendUpdates(PAGE, [first]);
    store.compactDoc(PAGE, first, 1);
    const second = w.edit('b');
    store.appendUpdates(PAGE, [second]);
    expect(store.loadDocParts(PAGE)).toEqual([first, second]);
  });

  it('folds the 200th stored update into one snapshot with the same content', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    for (let i = 0; i < 199; i++) store.appendUpdates(PAGE, [w.edit(String(i % 10))]);
    expect(seqs(raw, PAGE)).toHaveLength(199);
    store.appendUpdates(PAGE, [w.edit('!')]);
    expect(seqs(raw, PAGE)).toEqual([]);
    expect(snapshotSeq(raw, PAGE)).toBe(200);
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
    store.appendUpdates(PAGE, [w.edit('?')]);
    expect(seqs(raw, PAGE)).toEqual([201]);
  });

  it('writes a load of 512 KiB or more back as its snapshot', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('x'.repeat(COMPACT_BYTES / 2)), w.edit('y'.repeat(COMPACT_BYTES / 2))]);
    const state = store.loadDoc(PAGE)!;
    expect(state.byteLength).toBeGreaterThanOrEqual(COMPACT_BYTES);
    expect(seqs(raw, PAGE)).toEqual([]);
    expect(snapshotSeq(raw, PAGE)).toBe(2);
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
  });

  it('leaves a smaller load as it is', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('small')]);
    store.loadDoc(PAGE);
    expect(seqs(raw, PAGE)).toEqual([1]);
    expect(snapshotSeq(raw, PAGE)).toBeUndefined();
  });

  it('queues large stored parts for the pending compaction', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('x'.repeat(COMPACT_BYTES))]);
    store.appendUpdates('ws:w1:page:small', [textWriter().edit('s')]);
    store.loadDocParts(PAGE);
    store.loadDocParts('ws:w1:page:small');
    expect(store.compactPending()).toBe(1);
    expect(seqs(raw, PAGE)).toEqual([]);
    expect(store.compactPending()).toBe(0);
  });

  it.each(damages)('passes over a snapshot %s when updates exist, and loads nothing without them', async (_, damage) => {
    const { store, raw } = await makeStore();
    const good = textWriter().edit('abc'.repeat(50));
    raw.run('INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 1, 0)', [PAGE, damage(good)]);
    expect(store.loadDoc(PAGE)).toBeNull();
    store.appendUpdates(PAGE, [textWriter().edit('later')]);
    expect(readText(store.loadDoc(PAGE))).toBe('later');
  });
});

describe('a snapshot that does not merge', () => {
  const storedSnapshot = (raw: DbHandle) => raw.rows('SELECT state, seq FROM doc_snapshot WHERE name = ?', [PAGE]);

  it.each(damages)('is kept, with its updates, by every compaction when it is %s', async (_, damage) => {
    const { store, raw, damaged } = await makeStore();
    const bad = damage(textWriter().edit('abc'.repeat(50)));
    raw.run('INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 3, 0)', [PAGE, bad]);
    const w = textWriter();
    // A large load (a write-back), the pending compaction and the 200th update each meet the damaged snapshot.
    store.appendUpdates(PAGE, [w.edit('y'.repeat(COMPACT_BYTES))]);
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
    store.loadDocParts(PAGE);
    expect(store.compactPending()).toBe(0);
    for (let i = 0; i < 199; i++) store.appendUpdates(PAGE, [w.edit('.')]);
    expect(store.compact(PAGE)).toBe(false);
    expect(storedSnapshot(raw)).toEqual([[bad, 3]]);
    expect(seqs(raw, PAGE)).toEqual(Array.from({ length: 200 }, (_, i) => i + 4));
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
    expect(damaged).toEqual([[PAGE, 3]]);
  });

  it('is not replaced by a caller\'s compaction once a load found it damaged', async () => {
    const { store, raw } = await makeStore();
    raw.run('INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 1, 0)', [PAGE, new Uint8Array([255, 255, 1])]);
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('later')]);
    const loaded = store.loadDoc(PAGE)!;
    expect(() => store.compactDoc(PAGE, loaded, 2)).toThrow(`the stored snapshot of ${PAGE} cannot be read; it is kept as it is`);
    expect(storedSnapshot(raw)).toEqual([[new Uint8Array([255, 255, 1]), 1]]);
    expect(seqs(raw, PAGE)).toEqual([2]);
  });
});

describe('a caller\'s compaction', () => {
  it('is refused below the stored snapshot\'s seq, keeping the snapshot and the updates after it', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    const early = w.edit('one');
    store.appendUpdates(PAGE, [early, w.edit(' two'), w.edit(' three')]);
    store.compactDoc(PAGE, store.loadDoc(PAGE)!, 3);
    store.appendUpdates(PAGE, [w.edit(' four')]);
    expect(() => store.compactDoc(PAGE, early, 1)).toThrow(`seq 1 is below the stored snapshot's seq 3 for ${PAGE}`);
    expect([snapshotSeq(raw, PAGE), seqs(raw, PAGE)]).toEqual([3, [4]]);
    expect(readText(store.loadDoc(PAGE))).toBe('one two three four');
    store.compactDoc(PAGE, store.loadDoc(PAGE)!, 4);
    expect([snapshotSeq(raw, PAGE), seqs(raw, PAGE)]).toEqual([4, []]);
  });
});

describe('snapshots already read whole', () => {
  it('reads a caller\'s damaged snapshot as missing even after a good one was loaded under that name', async () => {
    const { store } = await makeStore();
    const good = textWriter().edit('good');
    store.compactDoc(PAGE, good, 1);
    expect(readText(store.loadDoc(PAGE))).toBe('good');
    expect(readText(store.loadDoc(PAGE))).toBe('good');
    store.compactDoc(PAGE, good.slice(0, 4), 1);
    expect(store.loadDoc(PAGE)).toBeNull();
  });

  it('checks a restored snapshot again after an import replaced it', async () => {
    const plan: RestorePlan = {
      workspaceId: 'w1',
      name: 'W',
      docs: [{ name: PAGE, state: new Uint8Array([255, 255, 255]) }],
      blobs: [],
      replace: true,
    };
    const codec: BackupCodec = { buildBackup: async () => null, readBackup: () => plan, planRestore: (v) => v as RestorePlan };
    const { store } = await makeStore({ backup: codec });
    store.compactDoc(PAGE, textWriter().edit('before'), 0);
    expect(readText(store.loadDoc(PAGE))).toBe('before');
    await store.importBackup(new Uint8Array(), { mode: 'replace' });
    expect(store.loadDoc(PAGE)).toBeNull();
  });
});

describe('transactions', () => {
  /** Makes the handle fail on the n-th statement that matches the pattern. */
  function failOn(pattern: RegExp, nth = 1) {
    return (db: DbHandle): DbHandle => {
      let seen = 0;
      const check = (sql: string) => {
        if (pattern.test(sql) && ++seen === nth) throw new Error('disk I/O error (injected)');
      };
      return {
        run: (sql, values) => (check(sql), db.run(sql, values)),
        rows: (sql, values) => (check(sql), db.rows(sql, values)),
      };
    };
  }

  it('leaves no row of an append whose second insert fails', async () => {
    const { store, raw } = await makeStore({ wrap: failOn(/^INSERT INTO doc_update/, 2) });
    const w = textWriter();
    expect(() => store.appendUpdates(PAGE, [w.edit('a'), w.edit('b')])).toThrow('disk I/O error (injected)');
    expect(seqs(raw, PAGE)).toEqual([]);
    expect(raw.rows('SELECT 1 FROM sqlite_master').length).toBeGreaterThan(0);
    // the connection is usable again: no transaction was left open
    store.appendUpdates(PAGE, [w.edit('c')]);
    expect(seqs(raw, PAGE)).toEqual([1]);
  });

  it('keeps the appended updates when the compaction the append triggered fails', async () => {
    const { store, raw } = await makeStore({ wrap: failOn(/^INSERT OR REPLACE INTO doc_snapshot/) });
    const w = textWriter();
    const many = Array.from({ length: 200 }, (_, i) => w.edit(String(i)));
    expect(() => store.appendUpdates(PAGE, many)).not.toThrow();
    expect(seqs(raw, PAGE)).toHaveLength(200);
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
  });

  it('answers a large load even when writing it back fails', async () => {
    const { store, raw } = await makeStore({ wrap: failOn(/^INSERT OR REPLACE INTO doc_snapshot/) });
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('x'.repeat(COMPACT_BYTES))]);
    expect(readText(store.loadDoc(PAGE))).toBe(w.text());
    expect(seqs(raw, PAGE)).toEqual([1]);
  });

  it('rolls a failed deletion back as a whole', async () => {
    const { store, raw } = await makeStore({ wrap: failOn(/^DELETE FROM doc_update WHERE name = \?$/) });
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('a')]);
    store.compactDoc(PAGE, store.loadDoc(PAGE)!, 0);
    expect(() => store.deleteDoc(PAGE)).toThrow('injected');
    expect(snapshotSeq(raw, PAGE)).toBe(0);
    expect(seqs(raw, PAGE)).toEqual([1]);
  });
});

describe('listing and deleting', () => {
  it('lists names by an exact prefix, so "_" and "%" in ids match only themselves', async () => {
    const { store } = await makeStore();
    const names = ['ws:a_b:index', 'ws:aXb:index', 'ws:a_b:page:1', 'ws:a%b:index', 'ws:abc:index'];
    for (const name of names) store.appendUpdates(name, [textWriter().edit('.')]);
    store.compactDoc('ws:a_b:page:1', textWriter().edit('snap'), 5);
    expect(store.listDocs('ws:a_b:')).toEqual(['ws:a_b:index', 'ws:a_b:page:1']);
    expect(store.listDocs('ws:a%')).toEqual(['ws:a%b:index']);
    expect(store.listDocs('')).toEqual([...names].sort());
    expect(store.listDocs("ws:' OR 1=1 --")).toEqual([]);
    const hostile = "ws:x'); DROP TABLE doc_update; --:index";
    store.appendUpdates(hostile, [textWriter().edit('.')]);
    expect(store.listDocs("ws:x'")).toEqual([hostile]);
    expect(store.listDocs('')).toHaveLength(names.length + 1);
  });

  it('deletes a document with its snapshot and updates and tells the indexer', async () => {
    const { store, raw, deleted } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('a'), w.edit('b')]);
    store.compactDoc(PAGE, store.loadDoc(PAGE)!, 1);
    store.deleteDoc(PAGE);
    expect(store.loadDoc(PAGE)).toBeNull();
    expect(raw.rows('SELECT count(*) FROM doc_update')).toEqual([[0]]);
    expect(deleted).toEqual([PAGE]);
  });
});

describe('evicted mode', () => {
  it('refuses appends but shows them to later loads and listings of this worker', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('kept ')]);
    store.markEvicted();
    expect(() => store.appendUpdates(PAGE, [w.edit('in memory')])).toThrow(EVICTED_MESSAGE);
    expect(() => store.appendUpdates('ws:w1:page:new', [textWriter().edit('only here')])).toThrow(EVICTED_MESSAGE);
    expect(seqs(raw, PAGE)).toEqual([1]);
    expect(readText(store.loadDoc(PAGE))).toBe('kept in memory');
    expect(readText(store.loadDoc('ws:w1:page:new'))).toBe('only here');
    expect(store.listDocs('ws:w1:')).toEqual(['ws:w1:page:new', PAGE]);
    expect(store.loadDocParts('ws:w1:page:new')).toHaveLength(1);
  });

  it('hands out copies of the in-memory edits, so a transferred reply cannot empty them', async () => {
    const { store } = await makeStore();
    store.markEvicted();
    expect(() => store.appendUpdates('ws:w1:page:new', [textWriter().edit('safe')])).toThrow();
    for (const load of [() => store.loadDoc('ws:w1:page:new')!, () => store.loadDocParts('ws:w1:page:new')![0]]) {
      const bytes = load();
      structuredClone(bytes, { transfer: [bytes.buffer as ArrayBuffer] });
      expect(bytes.byteLength).toBe(0);
    }
    expect(readText(store.loadDoc('ws:w1:page:new'))).toBe('safe');
  });

  it('stops compactions and blob collection', async () => {
    const { store, raw } = await makeStore();
    const w = textWriter();
    store.appendUpdates(PAGE, [w.edit('x'.repeat(COMPACT_BYTES))]);
    store.loadDocParts(PAGE);
    store.markEvicted();
    expect(store.loadDoc(PAGE)).not.toBeNull();
    expect(store.compactPending()).toBe(0);
    expect(seqs(raw, PAGE)).toEqual([1]);
    expect(await store.blobGcScan()).toEqual({ status: 'skipped' });
    expect(store.blobGcSweep({ confirmed: [] })).toEqual({ status: 'skipped' });
  });
});

describe('meta', () => {
  it.each([
    ['a text', 'hello', '"hello"'],
    ['a number', 6, '6'],
    ['an object', { index: 3 }, '{"index":3}'],
    ['null', null, 'null'],
  ])('stores %s as JSON and reads it back', async (_, value, text) => {
    const { store, raw } = await makeStore();
    store.setMeta('k', value);
    expect(raw.rows("SELECT value FROM meta WHERE key = 'k'")).toEqual([[text]]);
    expect(store.getMeta('k')).toEqual(value);
  });

  it('reads a missing key as undefined', async () => {
    const { store } = await makeStore();
    expect(store.getMeta('missing')).toBeUndefined();
  });

  it('refuses a value that has no JSON form and writes nothing', async () => {
    const { store } = await makeStore();
    expect(() => store.setMeta('k', undefined)).toThrow('meta value for k cannot be written as JSON');
    expect(store.getMeta('k')).toBeUndefined();
  });

  it('keeps hostile keys as plain text', async () => {
    const { store } = await makeStore();
    const key = "x'); DROP TABLE meta; --";
    store.setMeta(key, 1);
    expect(store.getMeta(key)).toBe(1);
    expect(store.getMeta('schema_version')).toBe(SCHEMA_VERSION);
  });
});

describe('blobs', () => {
  const bytes = new TextEncoder().encode('picture');

  it('stores a blob once under its SHA-256 and keeps the first row', async () => {
    const { store, raw } = await makeStore();
    const hash = await sha256Hex(bytes);
    await store.putBlob(hash, 'image/png', bytes);
    await store.putBlob(hash, 'image/jpeg', bytes);
    expect(raw.rows('SELECT mime, size FROM blob')).toEqual([['image/png', 7]]);
    expect(store.getBlob(hash)).toEqual({ mime: 'image/png', data: bytes });
    expect(store.blobInfo(hash)).toEqual({ mime: 'image/png', size: 7 });
    expect(store.hasBlob(hash)).toBe(true);
    store.deleteBlob(hash);
    expect(store.hasBlob(hash)).toBe(false);
    expect(store.getBlob(hash)).toBeNull();
    expect(store.blobInfo(hash)).toBeNull();
  });

  it('refuses bytes that do not hash to the given hash', async () => {
    const { store, raw } = await makeStore();
    const wrong = await sha256Hex(new TextEncoder().encode('other'));
    await expect(store.putBlob(wrong, 'image/png', bytes)).rejects.toThrow('blob hash does not match its content');
    expect(raw.rows('SELECT count(*) FROM blob')).toEqual([[0]]);
  });

  it.each([
    ['an upper-case hash', 'A'.repeat(64)],
    ['a short hash', 'a'.repeat(63)],
    ['a hash with SQL in it', "'; DELETE FROM blob; --".padEnd(64, 'a')],
  ])('refuses %s', async (_, hash) => {
    const { store } = await makeStore();
    await expect(store.putBlob(hash, 'image/png', bytes)).rejects.toThrow('blob hash must be 64 lower-case hex digits');
  });

  it('refuses a blob over the limit with the limit sentence, before hashing it', async () => {
    const { store, raw } = await makeStore();
    const big = new Uint8Array(52428801);
    const error = await store.putBlob('0'.repeat(64), 'image/png', big).catch((e) => e);
    expect(error).toBeInstanceOf(BlobTooLargeError);
    expect(error.message).toBe('File is too large (50.0 MB). The limit is 50 MB.');
    expect(raw.rows('SELECT count(*) FROM blob')).toEqual([[0]]);
  });
});

describe('backups', () => {
  /** A codec whose archive is the plan itself, so the test shows the data the store gets. */
  const planCodec = (plan: RestorePlan): BackupCodec => ({
    buildBackup: async (source, workspaceId) => ({
      names: source.listDocs(`ws:${workspaceId}:`),
      texts: source.listDocs(`ws:${workspaceId}:`).map((n) => readText(source.loadDoc(n))),
    }),
    readBackup: () => plan,
    planRestore: (verified) => verified as RestorePlan,
  });

  it('replaces a workspace without touching one whose id differs only where the first has "_"', async () => {
    const plan: RestorePlan = {
      workspaceId: 'a_b',
      name: 'Restored',
      docs: [{ name: 'ws:a_b:index', state: textWriter().edit('from backup') }],
      blobs: [],
      replace: true,
    };
    const { store, raw, restored } = await makeStore({ backup: planCodec(plan) });
    for (const name of ['ws:a_b:index', 'ws:a_b:page:gone', 'ws:aXb:index', 'ws:aXb:page:stays']) {
      store.appendUpdates(name, [textWriter().edit(name)]);
    }
    for (const ws of ['a_b', 'aXb']) {
      raw.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES ('p', ?, 1)", [ws]);
    }
    expect(await store.importBackup(new Uint8Array([1]), { mode: 'replace' })).toEqual({
      workspaceId: 'a_b',
      name: 'Restored',
    });
    expect(store.listDocs('ws:')).toEqual(['ws:aXb:index', 'ws:aXb:page:stays', 'ws:a_b:index']);
    expect(readText(store.loadDoc('ws:a_b:index'))).toBe('from backup');
    expect(raw.rows('SELECT workspace_id FROM search_state')).toEqual([['aXb']]);
    expect(restored).toEqual(['a_b']);
  });

  it('refuses to replace a synced workspace, and a replace drops its sync and sealing state', async () => {
    const plan: RestorePlan = {
      workspaceId: 'w5',
      name: 'Restored',
      docs: [{ name: 'ws:w5:index', state: textWriter().edit('from backup') }],
      blobs: [],
      replace: true,
    };
    const { store } = await makeStore({ backup: planCodec(plan) });
    store.appendUpdates('ws:w5:index', [textWriter().edit('mine')]);
    const kept = { 'sync.dirty:w55': ['x'], 'e2ee_sealed:ws:w55:epage:a': 1, 'last_backup:w5': 7 };
    const stale = { 'sync.dirty:w5': ['ws:w5:index'], 'sync.cursor:w5': 12, 'e2ee_sealed:ws:w5:epage:s1': { v: 1 } };
    for (const [key, value] of Object.entries({ ...kept, ...stale })) store.setMeta(key, value);
    store.setMeta('workspaces', [{ id: 'w5', name: 'W', createdAt: 1, server: true, accountId: 'a' }]);
    await expect(store.importBackup(new Uint8Array([1]), { mode: 'replace' })).rejects.toThrow(
      'This workspace is synced with a server',
    );
    expect(readText(store.loadDoc('ws:w5:index'))).toBe('mine');
    store.setMeta('workspaces', [{ id: 'w5', name: 'W', createdAt: 1 }]);
    await store.importBackup(new Uint8Array([1]), { mode: 'replace' });
    for (const key of Object.keys(stale)) expect(store.getMeta(key)).toBeUndefined();
    for (const [key, value] of Object.entries(kept)) expect(store.getMeta(key)).toEqual(value);
  });

  it('fails a whole import when one blob does not match its hash', async () => {
    const plan: RestorePlan = {
      workspaceId: 'w9',
      name: 'W',
      docs: [{ name: 'ws:w9:index', state: textWriter().edit('x') }],
      blobs: [{ hash: '0'.repeat(64), mime: 'image/png', data: new Uint8Array([1]) }],
      replace: false,
    };
    const { store } = await makeStore({ backup: planCodec(plan) });
    await expect(store.importBackup(new Uint8Array([1]), { mode: 'copy' })).rejects.toThrow(
      'blob hash does not match its content',
    );
    expect(store.listDocs('ws:w9:')).toEqual([]);
  });

  it('exports stored documents merged with the extra in-memory ones', async () => {
    const { store } = await makeStore({ backup: planCodec({} as RestorePlan) });
    const w = textWriter();
    store.appendUpdates('ws:w1:index', [w.edit('stored ')]);
    const result = await store.exportBackup('w1', {
      extra: [
        { name: 'ws:w1:index', state: w.edit('and unsaved') },
        { name: 'ws:w1:page:p', state: textWriter().edit('new') },
      ],
    });
    expect(result).toEqual({ names: ['ws:w1:index', 'ws:w1:page:p'], texts: ['stored and unsaved', 'new'] });
  });

  it('refuses imports while evicted and unknown modes', async () => {
    const { store } = await makeStore({ backup: planCodec({} as RestorePlan) });
    await expect(store.importBackup(new Uint8Array(), { mode: 'merge' as 'copy' })).rejects.toThrow(
      'import mode must be "replace" or "copy"',
    );
    store.markEvicted();
    await expect(store.importBackup(new Uint8Array(), { mode: 'copy' })).rejects.toThrow(EVICTED_MESSAGE);
  });
});
