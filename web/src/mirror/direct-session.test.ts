import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { DataWorker } from '../store/worker/data-worker';
import { SCHEMA_VERSION } from '../store/worker/migrations';
import { dispatch } from '../store/worker/dispatch';
import { commitReading, transaction } from '../store/worker/db-handle';
import { DocStore } from '../store/worker/doc-store';
import { createQuietIndexer } from '../store/worker/indexer';
import { runMigrations } from '../store/worker/migrations';
import { openMemoryDatabase } from '../store/worker/sqlite';
import type { StoreStorage } from '../store/worker/store-storage';
import { NativeSqlError, RecordReader } from './codec';
import { DirectSession, firstKeyword } from './direct-session';
import { createNativeMirror } from './seam';
import { FakeDirect } from './testing/fake-direct';
import { replyError, replyOk, replyRows } from './testing/fake-native';
import { SEARCH_CANCELLED } from '../store/protocol';

const CONNECTION = { url: 'qbsql://store/', secret: 's3cr3t', transport: 'body', mode: 'direct' };

async function session() {
  const { handle } = await openMemoryDatabase();
  handle.run('CREATE TABLE t (k TEXT PRIMARY KEY, v)');
  const native = new FakeDirect(handle);
  const direct = DirectSession.open(CONNECTION, native.post);
  native.requests = [];
  return { native, direct, db: handle };
}

describe('firstKeyword', () => {
  it.each([
    ['BEGIN IMMEDIATE', 'beginimmediate'],
    ['  \n\tcommit', 'commit'],
    ['-- a comment\nEND', 'end'],
    ['/* one */ /* two */ RollBack', 'rollback'],
    ['/* never closed', ''],
    ['INSERT OR REPLACE INTO meta', 'insertorreplac'],
  ])('reads %j as %j', (sql, word) => {
    expect(firstKeyword(sql)).toBe(word);
  });
});

describe('a direct session', () => {
  it('opens with an empty body and keeps the session and store ids', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle, 'e'.repeat(32));
    const seen: string[] = [];
    const direct = DirectSession.open(CONNECTION, (url, secret, body) => (seen.push(`${url} ${secret} ${body.length}`), native.post(url, secret, body)));
    expect([direct.sessionId, direct.storeId]).toEqual(['session-1', 'e'.repeat(32)]);
    expect(seen).toEqual(['qbsql://store/open s3cr3t 0']);
  });

  it.each([
    [
      'a transaction with reads sends the queue before each read and the rest with its commit',
      (d: DirectSession) =>
        transaction(d, () => {
          d.rows('SELECT max(rowid) FROM t WHERE k = ?', ['a']);
          d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
          d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['b', 2]);
        }),
      ['batch BEGIN IMMEDIATE', 'rows SELECT max(rowid) FROM t WHERE k = ?', 'batch INSERT INTO t (k, v) VALUES (?, ?) | INSERT INTO t (k, v) VALUES (?, ?) | COMMIT'],
    ],
    [
      'a transaction ending in a read sends it with the queue and the commit as one query',
      (d: DirectSession) =>
        expect(
          commitReading(d, () => d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]), 'SELECT count(*) FROM t WHERE k = ?', ['a']),
        ).toEqual([[1]]),
      ['query BEGIN IMMEDIATE | INSERT INTO t (k, v) VALUES (?, ?) | SELECT count(*) FROM t WHERE k = ? | COMMIT'],
    ],
    [
      'a write-only transaction goes as one batch',
      (d: DirectSession) => transaction(d, () => d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1])),
      ['batch BEGIN IMMEDIATE | INSERT INTO t (k, v) VALUES (?, ?) | COMMIT'],
    ],
    [
      'statements outside a transaction go at once',
      (d: DirectSession) => {
        d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
        d.run("DELETE FROM t WHERE k = 'a'");
        d.rows('SELECT 1');
      },
      ['run INSERT INTO t (k, v) VALUES (?, ?)', "run DELETE FROM t WHERE k = 'a'", 'rows SELECT 1'],
    ],
    [
      'a statement without parameters inside a transaction first sends the queue',
      (d: DirectSession) =>
        transaction(d, () => {
          d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
          d.run('CREATE TABLE u (x)');
        }),
      ['batch BEGIN IMMEDIATE | INSERT INTO t (k, v) VALUES (?, ?)', 'run CREATE TABLE u (x)', 'batch COMMIT'],
    ],
    [
      'a rollback before anything was sent sends nothing',
      (d: DirectSession) => {
        d.run('BEGIN');
        d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
        d.run('ROLLBACK');
      },
      [],
    ],
    [
      'a rollback after part of the transaction was sent is sent',
      (d: DirectSession) => {
        d.run('BEGIN');
        d.rows('SELECT 1');
        d.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
        d.run('ROLLBACK');
      },
      ['batch BEGIN', 'rows SELECT 1', 'run ROLLBACK'],
    ],
  ])('%s', async (_, body, expected) => {
    const { native, direct } = await session();
    body(direct);
    expect(native.log()).toEqual(expected);
  });

  it('sends the queue once it reaches 1048576 bytes', async () => {
    const { native, direct, db } = await session();
    const big = new Uint8Array(600000);
    transaction(direct, () => {
      direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', big]);
      direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['b', big]);
      direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['c', big]);
    });
    expect(native.requests.map((r) => [r.name, r.statements.length])).toEqual([
      ['batch', 3],
      ['batch', 2],
    ]);
    expect(db.rows('SELECT count(*) FROM t')).toEqual([[3]]);
  });

  it('tells a statement given no parameters from one given an empty list', async () => {
    const { native, direct } = await session();
    direct.run('DELETE FROM t', []);
    direct.run('DELETE FROM t');
    expect(native.requests.map((r) => r.statements[0]!.hasParams)).toEqual([true, false]);
  });

  it('reads rows back with their types, byte arrays included', async () => {
    const { direct } = await session();
    direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', new Uint8Array([1, 2])]);
    direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['b', 2.5]);
    expect(direct.rows('SELECT k, v FROM t ORDER BY k')).toEqual([
      ['a', new Uint8Array([1, 2])],
      ['b', 2.5],
    ]);
  });

  it('ends the transaction on a failure, so the next statement starts afresh', async () => {
    const { native, direct, db } = await session();
    direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
    native.requests = [];
    expect(() =>
      transaction(direct, () => {
        direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['b', 1]);
        direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['a', 1]);
      }),
    ).toThrow('UNIQUE constraint failed: t.k');
    direct.run('INSERT INTO t (k, v) VALUES (?, ?)', ['c', 1]);
    expect(native.log()).toEqual([
      'batch BEGIN IMMEDIATE | INSERT INTO t (k, v) VALUES (?, ?) | INSERT INTO t (k, v) VALUES (?, ?) | COMMIT',
      'run ROLLBACK',
      'run INSERT INTO t (k, v) VALUES (?, ?)',
    ]);
    expect(db.rows('SELECT k FROM t ORDER BY k')).toEqual([['a'], ['c']]);
  });

  it.each([
    ['a request that cannot be sent', { throws: new Error('NetworkError: A network error occurred.') }, -1, 'native run failed: NetworkError: A network error occurred.'],
    ['an answer other than 200', { status: 404 }, -1, 'native run failed: HTTP 404'],
    ['an error frame', { bytes: replyError('refused statement', 1, 0) }, 1, 'refused statement'],
  ] as const)('throws a NativeSqlError for %s', async (_, next, code, message) => {
    const { native, direct } = await session();
    native.next = next as never;
    let error: unknown;
    try {
      direct.run('DELETE FROM t');
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(NativeSqlError);
    expect([(error as NativeSqlError).code, (error as NativeSqlError).message]).toEqual([code, message]);
  });

  it('names the operation in the failure of an open', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle);
    native.next = { status: 403 };
    expect(() => DirectSession.open(CONNECTION, native.post)).toThrow('native open failed: HTTP 403');
  });
});

describe('the data worker in direct mode', () => {
  const noStorage: StoreStorage = {
    disable() {},
    probe: () => Promise.reject(new Error('direct mode must not touch the file system')),
    readMarker: () => Promise.reject(new Error('unused')),
    readOrCreateMarker: () => Promise.reject(new Error('unused')),
    hasPoolFolder: () => Promise.reject(new Error('unused')),
    installPool: () => Promise.reject(new Error('unused')),
    openDatabase: () => Promise.reject(new Error('unused')),
  };

  async function directWorker(native: FakeDirect) {
    const worker = new DataWorker({ storage: noStorage, mirror: createNativeMirror({ post: native.post }), post: () => {} });
    let id = 0;
    const call = async (op: string, ...args: unknown[]) => {
      const { reply } = await dispatch(worker, { id: ++id, op, args });
      if ('error' in reply) throw new Error(reply.error);
      return reply.result;
    };
    return { worker, call };
  }

  it('runs the migrations and the document store on the native store', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle);
    const { call, worker } = await directWorker(native);
    expect(await call('probe', { mirror: CONNECTION })).toEqual({ ok: true, storeId: 'd'.repeat(32) });
    expect(await call('init', { mirror: CONNECTION })).toEqual({ ok: true });
    expect(native.sessions).toEqual(['session-1']);
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'written natively');
    await call('appendUpdates', 'ws:w:page:p', [Y.encodeStateAsUpdate(doc)]);
    expect(handle.rows('SELECT name, seq FROM doc_update')).toEqual([['ws:w:page:p', 1]]);
    const loaded = new Y.Doc();
    Y.applyUpdate(loaded, (await call('loadDoc', 'ws:w:page:p')) as Uint8Array);
    expect(loaded.getText('t').toString()).toBe('written natively');
    expect(handle.rows("SELECT value FROM meta WHERE key = 'schema_version'")).toEqual([[String(SCHEMA_VERSION)]]);
    expect(await call('check')).toBe('ok');
    expect(await call('flushMirror')).toBe(true);
    worker.dispose();
  });

  // A durable edit waits for its append's round trips: an append is one request, numbered as the plain store
  // numbers it (after a snapshot, across several updates) and with its request key in the same transaction.
  describe('an append', () => {
    async function directStore() {
      const { handle } = await openMemoryDatabase();
      const native = new FakeDirect(handle);
      const direct = DirectSession.open(CONNECTION, native.post);
      runMigrations(direct);
      const notices: [string, number, number][] = [];
      const quiet = createQuietIndexer();
      const store = new DocStore(direct, () => 7, { indexer: () => ({ ...quiet, notify: (name, n) => notices.push([name, n.seqBefore, n.seqAfter]) }) });
      native.requests = [];
      return { handle, native, store, notices };
    }
    const update = (text: string) => {
      const doc = new Y.Doc();
      doc.getText('t').insert(0, text);
      return Y.encodeStateAsUpdate(doc);
    };

    it('is one request, numbered on from the snapshot and the updates, with its request key', async () => {
      const { handle, native, store, notices } = await directStore();
      store.compactDoc('ws:w:page:p', update('base'), 5);
      store.appendUpdates('ws:w:page:other', [update('elsewhere')]);
      native.requests = [];
      await store.runOnce('key-1', () => store.appendUpdates('ws:w:page:p', [update('a'), update('b')]), true);
      store.appendUpdates('ws:w:page:p', [update('c')]);
      expect(native.requests.map((r) => r.name)).toEqual(['query', 'query']);
      expect(handle.rows('SELECT name, seq, created_at FROM doc_update ORDER BY name, seq')).toEqual([
        ['ws:w:page:other', 1, 7],
        ['ws:w:page:p', 6, 7],
        ['ws:w:page:p', 7, 7],
        ['ws:w:page:p', 8, 7],
      ]);
      expect(notices).toEqual([
        ['ws:w:page:other', 0, 1],
        ['ws:w:page:p', 5, 7],
        ['ws:w:page:p', 7, 8],
      ]);
      expect(handle.rows('SELECT key FROM request_key')).toEqual([['key-1']]);
      // A resend under the key is refused by it and answered from it, without a second write.
      await store.runOnce('key-1', () => store.appendUpdates('ws:w:page:p', [update('a'), update('b')]), true);
      expect(handle.rows("SELECT count(*) FROM doc_update WHERE name = 'ws:w:page:p'")).toEqual([[3]]);
    });

    it('leaves nothing when its transaction fails, and the next one is numbered as if it never ran', async () => {
      const { handle, store } = await directStore();
      store.appendUpdates('ws:w:page:p', [update('a')]);
      handle.run("CREATE TRIGGER full BEFORE INSERT ON request_key BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
      await expect(store.runOnce('key-2', () => store.appendUpdates('ws:w:page:p', [update('b'), update('c')]), true)).rejects.toThrow('disk is full');
      handle.run('DROP TRIGGER full');
      store.appendUpdates('ws:w:page:p', [update('d')]);
      expect(handle.rows('SELECT seq FROM doc_update ORDER BY seq')).toEqual([[1], [2]]);
      expect(handle.rows('SELECT count(*) FROM request_key')).toEqual([[0]]);
    });

    it('folds into the snapshot once 200 updates are stored', async () => {
      const { handle, store } = await directStore();
      for (let i = 0; i < 200; i++) store.appendUpdates('ws:w:page:p', [update(`u${i}`)]);
      expect(handle.rows('SELECT seq FROM doc_snapshot')).toEqual([[200]]);
      expect(handle.rows('SELECT count(*) FROM doc_update')).toEqual([[0]]);
    });
  });

  it('sends a keyed append from the page as one request, and answers its resend from the key', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle);
    const { worker } = await directWorker(native);
    await dispatch(worker, { id: 1, op: 'init', args: [{ mirror: CONNECTION }] });
    native.requests = [];
    const doc = new Y.Doc();
    doc.getText('t').insert(0, 'typed');
    const append = { id: 2, op: 'appendUpdates', args: ['ws:w:page:p', [Y.encodeStateAsUpdate(doc)]], key: 'call-9' };
    expect((await dispatch(worker, append)).reply).toEqual({ id: 2, result: undefined });
    expect(native.requests.map((r) => r.name)).toEqual(['query']);
    expect((await dispatch(worker, append)).reply).toEqual({ id: 2, result: undefined });
    expect(handle.rows('SELECT name, seq FROM doc_update')).toEqual([['ws:w:page:p', 1]]);
    worker.dispose();
  });

  it('fails init as "fatal" with the reason when the session cannot be opened', async () => {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle);
    native.next = { throws: new Error('NetworkError') };
    const { call } = await directWorker(native);
    expect(await call('init', { mirror: CONNECTION })).toEqual({ ok: false, reason: 'fatal', error: 'native open failed: NetworkError' });
  });
});

describe('a cancellable read of a direct session', () => {
  // An endpoint that holds each read until a cancel for its tag arrives, or until the test answers it.
  function heldReads() {
    const log: string[] = [];
    const held = new Map<number, (reply: Uint8Array) => void>();
    const postAsync = async (url: string, _secret: string, body: Uint8Array) => {
      const name = url.slice(url.lastIndexOf('/') + 1);
      const r = new RecordReader(body);
      const tag = r.u32();
      if (name === 'cancel') {
        log.push(`cancel ${tag} ${new TextDecoder().decode(body.subarray(4))}`);
        held.get(tag)?.(replyError('read cancelled', 9));
        return { status: 200, body: replyOk() };
      }
      log.push(`read ${tag} ${r.text()}`);
      return { status: 200, body: await new Promise<Uint8Array>((resolve) => held.set(tag, resolve)) };
    };
    return { log, held, postAsync };
  }

  async function open() {
    const { handle } = await openMemoryDatabase();
    const native = new FakeDirect(handle);
    const reads = heldReads();
    const direct = DirectSession.open(CONNECTION, native.post, reads.postAsync);
    return { direct, native, ...reads };
  }

  it('tags each read, and a signal that fires stops that read with the cancelled outcome', async () => {
    const { direct, log, held } = await open();
    const first = new AbortController();
    const stale = direct.readCancellable('SELECT 1', [], first.signal).catch((error: Error) => error.message);
    const fresh = direct.readCancellable('SELECT 2', [], new AbortController().signal);
    first.abort();
    expect(await stale).toBe(SEARCH_CANCELLED);
    held.get(2)!(replyRows([[2]]));
    expect(await fresh).toEqual([[2]]);
    expect(log).toEqual([`read 1 ${direct.sessionId}`, `read 2 ${direct.sessionId}`, `cancel 1 ${direct.sessionId}`]);
  });

  it('sends nothing for a signal fired before the read, and passes other failures on as they are', async () => {
    const { direct, log, held } = await open();
    const fired = new AbortController();
    fired.abort();
    await expect(direct.readCancellable('SELECT 1', [], fired.signal)).rejects.toThrow(SEARCH_CANCELLED);
    expect(log).toEqual([]);
    const failing = direct.readCancellable('SELECT nope', [], new AbortController().signal);
    held.get(1)!(replyError('no such column: nope'));
    await expect(failing).rejects.toEqual(new NativeSqlError(1, 'no such column: nope'));
  });

  it('sends the queued part of a transaction before the read, so the read sees it', async () => {
    const { direct, native, held } = await open();
    direct.run('CREATE TABLE t (v)');
    direct.run('BEGIN IMMEDIATE');
    direct.run('INSERT INTO t VALUES (?)', [1]);
    const read = direct.readCancellable('SELECT v FROM t', [], new AbortController().signal);
    expect(native.log()).toEqual(['open', 'run CREATE TABLE t (v)', 'batch BEGIN IMMEDIATE | INSERT INTO t VALUES (?)']);
    held.get(1)!(replyRows([[1]]));
    expect(await read).toEqual([[1]]);
  });
});
