import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { DataWorker } from '../store/worker/data-worker';
import { SCHEMA_VERSION } from '../store/worker/migrations';
import { dispatch } from '../store/worker/dispatch';
import { runMigrations } from '../store/worker/migrations';
import { MirrorStartError } from '../store/worker/mirror-seam';
import { openMemoryDatabase } from '../store/worker/sqlite';
import type { DbHandle } from '../store/worker/db-handle';
import type { StoreStorage } from '../store/worker/store-storage';
import type { WorkerEvent } from '../store/protocol';
import { decideMirrorStart, readLocalMirrorState, startMirrorClient, type LocalMirrorState } from './start';
import { restoreFromNative } from './restore';
import { createNativeMirror } from './seam';
import { FakeNative, decodeBatch } from './testing/fake-native';
import { RecordReader } from './codec';

const A = 'a'.repeat(32);
const B = 'b'.repeat(32);
const META_SQL = 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)';
const MIRROR = { url: 'qbsql://store', secret: 's', transport: 'body', mode: 'mirror' };

const local = (storeId: string | null, seq: number, hasData: boolean, copyDue = false): LocalMirrorState => ({ storeId, seq, hasData, copyDue });

async function plainDb(prepare?: (db: DbHandle) => void) {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  prepare?.(handle);
  return handle;
}

const count = (db: DbHandle, table: string) => Number(db.rows(`SELECT count(*) FROM ${table}`)[0]![0]);
const meta = (db: DbHandle, key: string) => db.rows('SELECT value FROM meta WHERE key = ?', [key])[0]?.[0] ?? null;

/** A native store holding one store's rows, as mread serves them (rowid first). */
function nativeWith(storeId: string, seq: number) {
  const native = new FakeNative();
  native.storeId = storeId;
  native.seq = seq;
  native.tables.set('meta', [
    [1, 'schema_version', '6'],
    [2, 'workspaces', '["w1"]'],
    [3, 'mirror_seq', '99'],
    [4, 'search_sync:w1', '{"index":5}'],
    [5, 'last_workspace', '"w1"'],
  ]);
  native.tables.set('doc_snapshot', [[1, 'ws:w1:index', new Uint8Array([1]), 3, 100]]);
  native.tables.set('doc_update', [
    [1, 'ws:w1:page:p1', 1, new Uint8Array([2]), 101],
    [2, 'ws:w1:page:p1', 2, new Uint8Array([3]), 102],
    [3, 'ws:w1:page:p2', 1, new Uint8Array([4]), 103],
  ]);
  native.tables.set('blob', [[1, 'h1', 'text/plain', 1, new Uint8Array([5]), 104]]);
  return native;
}

describe('decideMirrorStart', () => {
  it.each([
    [local(null, 0, true), { storeId: null, seq: 0 }, 'copy', null, 'notes without a copy: first full copy'],
    [local(null, 0, false), { storeId: null, seq: 0 }, 'new', null, 'first run'],
    [local(null, 0, true), { storeId: B, seq: 3 }, 'off', 'foreign', "The app's copy belongs to another store than the notes on this device."],
    [local(null, 0, false), { storeId: B, seq: 42 }, 'restore', null, `restore from ${B} at 42`],
    [local(A, 42, true), { storeId: A, seq: 42 }, 'on', null, 'in step at 42'],
    [local(A, 42, true, true), { storeId: A, seq: 42 }, 'copy', null, "written while the app's storage was unreachable (at 42)"],
    [local(A, 40, true, true), { storeId: A, seq: 42 }, 'off', 'ahead', "The app's copy is newer than this store (42 against 40)."],
    [local(A, 42, true), { storeId: A, seq: 40 }, 'copy', null, 'native behind (40 of 42)'],
    [local(A, 40, true), { storeId: A, seq: 42 }, 'off', 'ahead', "The app's copy is newer than this store (42 against 40)."],
    [local(A, 5, false), { storeId: null, seq: 0 }, 'copy', null, 'native has no copy of this store'],
    [local(A, 5, true), { storeId: B, seq: 5 }, 'off', 'foreign', "The app's copy belongs to another store."],
  ])('decides %j against %j: %s', (l, native, mode, problem, text) => {
    expect(decideMirrorStart(l, native)).toEqual({ mode, problem, text });
  });
});

describe('readLocalMirrorState', () => {
  it('reads the store id and seq from meta and counts only documents and blobs as data', async () => {
    const db = await plainDb((d) => d.run(META_SQL, ['workspaces', '[]']));
    expect(readLocalMirrorState(db)).toEqual({ storeId: null, seq: 0, hasData: false, copyDue: false });
    db.run(META_SQL, ['mirror_store', JSON.stringify(A)]);
    db.run(META_SQL, ['mirror_seq', '12']);
    db.run(META_SQL, ['mirror_copy_due', 'true']);
    db.run('INSERT INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)', ['h', 'm', 1, new Uint8Array(1), 1]);
    expect(readLocalMirrorState(db)).toEqual({ storeId: A, seq: 12, hasData: true, copyDue: true });
  });

  it('takes a store id that is not a JSON string as none', async () => {
    const db = await plainDb((d) => d.run(META_SQL, ['mirror_store', '17']));
    expect(readLocalMirrorState(db).storeId).toBeNull();
  });
});

describe('startMirrorClient', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('starts a new mirror whose first entry, seq 1, gives the native store its id', async () => {
    const plain = await plainDb();
    const native = new FakeNative();
    const start = await startMirrorClient({ plain, transport: native, nativeState: { ok: true, value: { storeId: null, seq: 0 } } });
    expect(start.decision?.mode).toBe('new');
    await vi.runAllTimersAsync();
    const [batch] = native.batches;
    expect([batch!.firstSeq, batch!.lastSeq, batch!.statements]).toEqual([1, 1, [{ sql: META_SQL, bind: ['mirror_store', JSON.stringify(native.storeId)] }]]);
    expect(native.storeId).toMatch(/^[0-9a-f]{32}$/);
    expect(meta(plain, 'mirror_store')).toBe(JSON.stringify(native.storeId));
    expect(meta(plain, 'mirror_seq')).toBe('1');
  });

  it('gives a store with data but no id a new id and seq 0 before its first full copy', async () => {
    const plain = await plainDb((d) => d.run('INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', ['ws:w:page:p', 1, new Uint8Array([1]), 1]));
    const native = new FakeNative();
    const start = await startMirrorClient({ plain, transport: native, nativeState: { ok: true, value: { storeId: null, seq: 0 } } });
    const id = JSON.parse(String(meta(plain, 'mirror_store')));
    expect([start.decision?.mode, meta(plain, 'mirror_seq'), start.status().state]).toEqual(['copy', '0', 'copying']);
    await vi.runAllTimersAsync();
    expect([native.storeId, native.seq, start.status().state]).toEqual([id, 0, 'on']);
  });

  it('restores an empty store from the native one and mirrors on from its seq', async () => {
    const plain = await plainDb();
    const native = nativeWith(A, 42);
    const progress: unknown[] = [];
    const start = await startMirrorClient({ plain, transport: native, nativeState: { ok: true, value: { storeId: A, seq: 42 } }, onRestoreProgress: (p) => progress.push(p) });
    expect(start.decision?.mode).toBe('restore');
    expect([meta(plain, 'mirror_store'), meta(plain, 'mirror_seq')]).toEqual([JSON.stringify(A), '42']);
    expect(start.restore).toMatchObject({ rows: 7, requests: 11 });
    expect(progress).toHaveLength(7);
    expect(progress.at(-1)).toMatchObject({ rows: 7 });
    expect(start.status()).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    start.db.run(META_SQL, ['k', '1']);
    await vi.runAllTimersAsync();
    expect(native.batches.map((b) => b.firstSeq)).toEqual([43]);
  });

  it.each([
    ['foreign', local(null, 0, true), { storeId: B, seq: 1 }, "The app's copy belongs to another store than the notes on this device."],
    ['ahead', local(A, 40, true), { storeId: A, seq: 42 }, "The app's copy is newer than this store (42 against 40)."],
  ])('runs without a mirror on a mismatch (%s) and leaves the native store alone', async (problem, state, nativeState, text) => {
    const plain = await plainDb((d) => {
      d.run('INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', ['ws:w:page:p', 1, new Uint8Array([1]), 1]);
      if (state.storeId) d.run(META_SQL, ['mirror_store', JSON.stringify(state.storeId)]);
      d.run(META_SQL, ['mirror_seq', String(state.seq)]);
    });
    const native = new FakeNative();
    const start = await startMirrorClient({ plain, transport: native, nativeState: { ok: true, value: nativeState } });
    expect([start.mirror, start.db]).toEqual([null, plain]);
    expect(start.status()).toEqual({ state: 'off', error: text, problem, saveError: false });
    expect(native.calls).toEqual([]);
  });

  it('refuses to start an empty store when the native side cannot be reached', async () => {
    const plain = await plainDb();
    const start = startMirrorClient({ plain, transport: new FakeNative(), nativeState: { ok: false, error: new TypeError('Failed to fetch') } });
    await expect(start).rejects.toThrow(new MirrorStartError("Can't reach the app's storage: Failed to fetch"));
    await expect(start).rejects.toBeInstanceOf(MirrorStartError);
  });

  it('runs on a store with data when the native side cannot be reached, with the save error shown', async () => {
    const plain = await plainDb((d) => d.run(META_SQL, ['mirror_store', JSON.stringify(A)]));
    const start = await startMirrorClient({ plain, transport: new FakeNative(), nativeState: { ok: false, error: new Error('mirror endpoint answered 404') } });
    expect(start.status()).toEqual({ state: 'off', error: "Can't reach the app's storage: mirror endpoint answered 404", problem: 'unreachable', saveError: true });
  });
});

describe('restoreFromNative', () => {
  it('skips the native store\'s own meta keys, as the full copy does', async () => {
    const plain = await plainDb();
    await restoreFromNative(plain, nativeWith(A, 7), { storeId: A, seq: 7 });
    expect(plain.rows("SELECT key, value FROM meta WHERE key <> 'schema_version' ORDER BY key")).toEqual([
      ['last_workspace', '"w1"'],
      ['mirror_seq', '7'],
      ['mirror_store', JSON.stringify(A)],
      ['workspaces', '["w1"]'],
    ]);
    expect(meta(plain, 'schema_version')).toBe(String(SCHEMA_VERSION));
    expect([count(plain, 'doc_snapshot'), count(plain, 'doc_update'), count(plain, 'blob')]).toEqual([1, 3, 1]);
  });

  it('writes hostile texts from the native store as values, never as SQL', async () => {
    const plain = await plainDb();
    const native = new FakeNative();
    const hostile = "x'); DROP TABLE doc_update; --";
    native.tables.set('meta', [[1, hostile, JSON.stringify(hostile)]]);
    native.tables.set('doc_update', [[1, `ws:w:page:${hostile}`, 1, new Uint8Array([1]), 1]]);
    await restoreFromNative(plain, native, { storeId: A, seq: 1 });
    expect(meta(plain, hostile)).toBe(JSON.stringify(hostile));
    expect(plain.rows('SELECT name FROM doc_update')).toEqual([[`ws:w:page:${hostile}`]]);
  });

  it('fails, keeping nothing, when a native row does not fit the local table', async () => {
    const plain = await plainDb();
    const native = nativeWith(A, 7);
    native.tables.set('blob', [[1, 'h1', 'text/plain']]);
    await expect(restoreFromNative(plain, native, { storeId: A, seq: 7 })).rejects.toThrow();
    expect(readLocalMirrorState(plain)).toEqual({ storeId: null, seq: 0, hasData: false, copyDue: false });
  });

  /** The table and after_rowid of every mread, and (through `watch`) each doc_update row the restore writes. */
  function traced(native: FakeNative) {
    const log: string[] = [];
    const serve = native.call.bind(native);
    native.call = (op, body) => {
      if (op === 'mread') {
        const request = new RecordReader(body);
        log.push(`read ${request.text()} after ${request.i64()}`);
      }
      return serve(op, body);
    };
    const watch = (plain: DbHandle) => {
      const run = plain.run.bind(plain);
      plain.run = (sql, values) => {
        if (sql.includes('INTO doc_update')) log.push(`write doc_update ${values![0]}#${values![1]}`);
        run(sql, values);
      };
    };
    return { log, watch };
  }

  it('asks for the next page before it writes the rows of the page it has', async () => {
    const plain = await plainDb();
    const native = nativeWith(A, 7);
    const { log, watch } = traced(native);
    watch(plain);
    await restoreFromNative(plain, native, { storeId: A, seq: 7 });
    expect(log.filter((line) => line.includes('doc_update'))).toEqual([
      'read doc_update after 0',
      'read doc_update after 2',
      'write doc_update ws:w1:page:p1#1',
      'write doc_update ws:w1:page:p1#2',
      'read doc_update after 3',
      'write doc_update ws:w1:page:p2#1',
    ]);
    expect(count(plain, 'doc_update')).toBe(3);
  });

  it('fails with a write that fails, whatever becomes of the read already on its way', async () => {
    const plain = await plainDb();
    const native = nativeWith(A, 7);
    native.tables.set('blob', [[1, 'h1', 'text/plain']]);
    const serve = native.call.bind(native);
    native.call = async (op, body) => {
      const request = new RecordReader(body);
      if (op === 'mread' && request.text() === 'blob' && request.i64() > 0) throw new TypeError('Failed to fetch');
      return serve(op, body);
    };
    const failure = await restoreFromNative(plain, native, { storeId: A, seq: 7 }).catch((error: Error) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).not.toBe('Failed to fetch');
    expect(readLocalMirrorState(plain)).toEqual({ storeId: null, seq: 0, hasData: false, copyDue: false });
  });

  it('leaves no restored row behind when its third mread fails', async () => {
    const plain = await plainDb();
    const native = nativeWith(A, 7);
    const serve = native.call.bind(native);
    let reads = 0;
    native.call = async (op, body) => {
      if (op === 'mread' && ++reads === 3) throw new TypeError('Failed to fetch');
      return serve(op, body);
    };
    await expect(restoreFromNative(plain, native, { storeId: A, seq: 7 })).rejects.toThrow('Failed to fetch');
    expect(plain.rows("SELECT key FROM meta WHERE key <> 'schema_version'")).toEqual([]);
    expect(readLocalMirrorState(plain)).toEqual({ storeId: null, seq: 0, hasData: false, copyDue: false });
  });
});

describe('the open sequence with the native mirror', () => {
  /** Storage over one in-memory database that outlives workers, as OPFS outlives a reload. */
  function storageOver(handle: DbHandle): StoreStorage {
    return {
      disable() {},
      probe: async () => {},
      readMarker: async () => 'f'.repeat(32),
      readOrCreateMarker: async () => 'f'.repeat(32),
      hasPoolFolder: async () => true,
      installPool: async () => {},
      openDatabase: async () => ({ handle, close() {} }),
    };
  }
  const fetchOver = (native: FakeNative) => async (url: string, init: RequestInit) =>
    new Response((await native.call(url.slice(url.lastIndexOf('/') + 1), init.body as Uint8Array)) as BodyInit);

  async function openWorker(handle: DbHandle, native: FakeNative) {
    const events: WorkerEvent[] = [];
    const worker = new DataWorker({ storage: storageOver(handle), mirror: createNativeMirror({ fetch: fetchOver(native) }), post: (e) => events.push(e) });
    let id = 0;
    const call = async (op: string, ...args: unknown[]) => {
      const { reply } = await dispatch(worker, { id: ++id, op, args });
      if ('error' in reply) throw new Error(reply.error);
      return reply.result;
    };
    return { worker, call, events };
  }

  it('fails init with the restore message when the restore fails, keeping the local store as it was', async () => {
    const { handle } = await openMemoryDatabase();
    const native = nativeWith(A, 7);
    const serve = native.call.bind(native);
    let reads = 0;
    native.call = async (op, body) => (op === 'mread' && ++reads === 3 ? Promise.reject(new TypeError('Failed to fetch')) : serve(op, body));
    const { call, worker } = await openWorker(handle, native);
    expect(await call('init', { mirror: MIRROR })).toEqual({ ok: false, reason: 'fatal', error: "Couldn't restore your notes from the app's storage: Failed to fetch" });
    expect(count(handle, 'doc_update')).toBe(0);
    await expect(call('flushMirror')).rejects.toThrow('database is not open');
    worker.dispose();
  });

  it('restores, posts restore and mirror events, and writes every later change to the native store', async () => {
    const { handle } = await openMemoryDatabase();
    const native = nativeWith(A, 7);
    const { call, events, worker } = await openWorker(handle, native);
    expect(await call('init', { mirror: MIRROR })).toEqual({ ok: true });
    expect(events.filter((e) => e.event === 'restore')).toHaveLength(7);
    expect(events.at(-1)).toEqual({ event: 'mirror', status: { state: 'on', error: null, problem: null, saveError: false } });
    expect(await call('listDocs', 'ws:w1:')).toEqual(['ws:w1:index', 'ws:w1:page:p1', 'ws:w1:page:p2']);
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'typed');
    await call('appendUpdates', 'ws:w1:page:p2', [Y.encodeStateAsUpdate(doc)]);
    expect(await call('flushMirror', 1000)).toBe(true);
    const [batch] = native.batches;
    expect([batch!.firstSeq, batch!.statements.map((s) => s.sql)]).toEqual([8, ['INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)']]);
    expect(decodeBatch(native.calls.at(-1)!.body).storeId).toBe(A);
    expect(await call('mirrorStatus')).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    worker.dispose();
  });

  it('copies what was written while the native side was unreachable once it is back', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeNative();
    const write = async (text: string) => {
      const { call, worker } = await openWorker(handle, native);
      expect(await call('init', { mirror: MIRROR })).toEqual({ ok: true });
      const doc = new Y.Doc();
      doc.getText('t').insert(0, text);
      await call('appendUpdates', `ws:w1:page:${text}`, [Y.encodeStateAsUpdate(doc)]);
      const flushed = await call('flushMirror', 1000);
      worker.dispose();
      return flushed;
    };
    expect(await write('one')).toBe(true);
    native.down = true;
    expect(await write('two')).toBe(true); // no engine runs, so there is nothing to wait for
    native.down = false;
    expect(await write('three')).toBe(true);
    const copied = native.applied.filter((s) => s.sql.includes('doc_update')).map((s) => s.bind[0]);
    expect(copied.sort()).toEqual(['ws:w1:page:one', 'ws:w1:page:three', 'ws:w1:page:two']);
    expect(native.seq).toBe(Number(meta(handle, 'mirror_seq')));
    expect(meta(handle, 'mirror_copy_due')).toBeNull();
    // In step again: the next start mirrors on without another copy.
    const { call, worker } = await openWorker(handle, native);
    await call('init', { mirror: MIRROR });
    expect(await call('mirrorStatus')).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    worker.dispose();
  });

  it('mirrors the write-back of a large load after the load\'s reply has handed its buffer to the page', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeNative();
    const { call, worker } = await openWorker(handle, native);
    await call('init', { mirror: MIRROR });
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'x'.repeat(600000));
    await call('appendUpdates', 'ws:w1:page:big', [Y.encodeStateAsUpdate(doc)]);
    const load = await dispatch(worker, { id: 99, op: 'loadDoc', args: ['ws:w1:page:big'] });
    expect(load.transfer).toHaveLength(1);
    const received = structuredClone(load.reply, { transfer: load.transfer }) as { result: Uint8Array };
    expect(await call('flushMirror', 1000)).toBe(true);
    const written = native.applied.find((s) => s.sql.startsWith('INSERT OR REPLACE INTO doc_snapshot'));
    expect(Buffer.from(written!.bind[1] as Uint8Array).equals(Buffer.from(received.result))).toBe(true);
    expect(await call('mirrorStatus')).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    worker.dispose();
  });

  it('answers flushMirror true and mirrorStatus off on a store opened without a mirror', async () => {
    const { handle } = await openMemoryDatabase();
    const { call, worker } = await openWorker(handle, new FakeNative());
    await expect(call('mirrorStatus')).rejects.toThrow('database is not open');
    expect(await call('init', {})).toEqual({ ok: true });
    expect(await call('flushMirror')).toBe(true);
    expect(await call('mirrorStatus')).toEqual({ state: 'off', error: null, problem: null, saveError: false });
    worker.dispose();
  });
});
