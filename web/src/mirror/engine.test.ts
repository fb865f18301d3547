import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openMemoryDatabase } from '../store/worker/sqlite';
import { runMigrations } from '../store/worker/migrations';
import { transaction, type DbHandle } from '../store/worker/db-handle';
import type { MirrorStatus } from '../store/protocol';
import { createMirrorEngine, estimateStatementBytes, retryDelay } from './engine';
import { FakeNative, decodeBatch, replyError } from './testing/fake-native';

const STORE = '0123456789abcdef0123456789abcdef';
const UPDATE_SQL = 'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)';
const META_SQL = 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)';

async function setup(options: { seq?: number; copy?: boolean; prepare?: (db: DbHandle) => void } = {}) {
  const { handle: plain } = await openMemoryDatabase();
  runMigrations(plain);
  options.prepare?.(plain);
  const native = new FakeNative();
  const statuses: MirrorStatus[] = [];
  const engine = createMirrorEngine({
    plain,
    transport: native,
    storeId: STORE,
    seq: options.seq ?? 0,
    copy: options.copy ?? false,
    onStatus: (s) => statuses.push(s),
    randomSuffix: () => 'r4nd0m',
  });
  const mirrorSeq = () => plain.rows("SELECT value FROM meta WHERE key = 'mirror_seq'")[0]?.[0] ?? null;
  return { plain, native, engine, statuses, db: engine.db, mirrorSeq };
}

/** A mirrored write whose estimated size is exactly `bytes`. */
function writeOfSize(bytes: number): [string, unknown[]] {
  const sql = 'DELETE FROM blob WHERE hash = ?';
  const fixed = estimateStatementBytes({ sql, bind: [new Uint8Array(0)] });
  return [sql, [new Uint8Array(bytes - fixed)]];
}

const put = (db: DbHandle, sql: string, values: unknown[]) => db.run(sql, values as never);
/** Deep equality of megabyte arrays element by element is far too slow for a test; compare them as buffers. */
const sameBytes = (a: unknown, b: Uint8Array) => a instanceof Uint8Array && Buffer.from(a).equals(Buffer.from(b));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('recording', () => {
  it('makes no entry for a transaction that only reads or only writes the search tables', async () => {
    const { db, engine, native, mirrorSeq } = await setup();
    transaction(db, () => db.rows('SELECT count(*) FROM doc_update'));
    transaction(db, () => db.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES ('p', 'w', 1)"));
    db.run("DELETE FROM page_link WHERE workspace_id = 'w'");
    await vi.runAllTimersAsync();
    expect(engine.queued).toEqual([]);
    expect(native.calls).toEqual([]);
    expect(mirrorSeq()).toBeNull();
  });

  it('turns one transaction into one entry and a lone write into its own entry', async () => {
    const { db, engine, mirrorSeq } = await setup({ seq: 4 });
    transaction(db, () => {
      put(db, META_SQL, ['a', '1']);
      db.rows('SELECT 1');
      put(db, UPDATE_SQL, ['ws:w:page:p', 1, new Uint8Array([1]), 1]);
    });
    put(db, META_SQL, ['b', '2']);
    expect(engine.queued.map((e) => [e.seq, e.statements.map((s) => s.sql)])).toEqual([
      [5, [META_SQL, UPDATE_SQL]],
      [6, [META_SQL]],
    ]);
    expect(mirrorSeq()).toBe('6');
  });

  it('records nothing of a rolled-back transaction', async () => {
    const { db, engine, mirrorSeq } = await setup();
    expect(() =>
      transaction(db, () => {
        put(db, META_SQL, ['a', '1']);
        throw new Error('changed my mind');
      }),
    ).toThrow('changed my mind');
    expect(engine.queued).toEqual([]);
    expect(mirrorSeq()).toBeNull();
  });

  it.each([
    ['a ";" after the statement', 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?);'],
    ['a ";" inside a string literal', "UPDATE meta SET value = 'a;b' WHERE key = ?"],
    ['the word pragma in a literal', "UPDATE meta SET value = 'pragma' WHERE key = ?"],
    ['a word beginning with sqlite_ in a comment', 'DELETE FROM blob WHERE hash = ? -- sqlite_master'],
    ['the word mirror_state', 'DELETE FROM meta WHERE key IN (SELECT store_id FROM mirror_state)'],
  ])('refuses a mirrored write with %s before running or recording it', async (_, sql) => {
    const { db, engine, plain } = await setup();
    plain.run("INSERT INTO meta (key, value) VALUES ('k', 'kept')");
    expect(() => db.run(sql, ['k'])).toThrow(/^refused statement/);
    expect(plain.rows("SELECT value FROM meta WHERE key = 'k'")).toEqual([['kept']]);
    expect(engine.queued).toEqual([]);
  });

  it('keeps its own copy of bound bytes that the caller hands on afterwards', async () => {
    const { db, native, engine } = await setup();
    const lone = new Uint8Array([1, 2, 3]);
    const inside = new Uint8Array([4, 5]);
    put(db, UPDATE_SQL, ['ws:w:page:p', 1, lone, 1]);
    transaction(db, () => put(db, UPDATE_SQL, ['ws:w:page:p', 2, inside, 2]));
    // What a reply that transfers its buffer does to the sender's view of it.
    structuredClone(lone, { transfer: [lone.buffer] });
    structuredClone(inside, { transfer: [inside.buffer] });
    expect(lone.byteLength).toBe(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status()).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    expect(native.applied.map((s) => [...(s.bind[2] as Uint8Array)])).toEqual([[1, 2, 3], [4, 5]]);
  });

  it('keeps mirroring statements that only look like forbidden words', async () => {
    const { db, engine } = await setup();
    put(db, META_SQL, ['mirror_statex', 'pragma; attach']);
    expect(engine.queued).toHaveLength(1);
  });
});

describe('batches', () => {
  it('starts sending a committed write at once, not a timer turn later, and writes of the same turn together', async () => {
    const { db, native, engine } = await setup();
    transaction(db, () => put(db, UPDATE_SQL, ['ws:w:page:p', 1, new Uint8Array([1]), 1]));
    put(db, META_SQL, ['a', '1']);
    // No timer runs here: only the promise jobs of this turn.
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(native.batches.map((b) => [b.firstSeq, b.lastSeq])).toEqual([[1, 2]]);
    await vi.runAllTimersAsync();
    expect(engine.queued).toEqual([]);
  });

  it('sends entries of 600000, 500000 and 100 estimated bytes as two batches', async () => {
    const { db, native, engine } = await setup();
    for (const size of [600000, 500000, 100]) put(db, ...writeOfSize(size));
    expect(engine.queued.map((e) => e.bytes)).toEqual([600000, 500000, 100]);
    await vi.runAllTimersAsync();
    expect(native.batches.map((b) => [b.firstSeq, b.lastSeq])).toEqual([
      [1, 1],
      [2, 3],
    ]);
    expect(engine.queued).toEqual([]);
  });

  it('stages a 2500000-byte blob in three chunks and does not upload it again on a retry', async () => {
    const { db, native } = await setup();
    const data = new Uint8Array(2500000);
    for (let i = 0; i < data.length; i++) data[i] = i % 251;
    put(db, 'INSERT INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)', ['h', 'image/png', data.length, data, 1]);
    let mapplies = 0;
    const serve = native.call.bind(native);
    native.call = async (op, body) => {
      if (op === 'mapply' && ++mapplies === 1) {
        native.calls.push({ op, body: body.slice() });
        throw new TypeError('Failed to fetch');
      }
      return serve(op, body);
    };
    await vi.runAllTimersAsync();
    const stages = native.calls.filter((c) => c.op === 'mstage').map((c) => {
      const view = new DataView(c.body.buffer);
      const idLength = view.getUint32(0);
      return [Number(view.getBigInt64(4 + idLength)), view.getUint32(12 + idLength)];
    });
    expect(stages).toEqual([
      [0, 1048576],
      [1048576, 1048576],
      [2097152, 402848],
    ]);
    const applies = native.calls.filter((c) => c.op === 'mapply');
    expect(applies).toHaveLength(2);
    expect(applies[1]!.body).toEqual(applies[0]!.body);
    const [statement] = decodeBatch(applies[0]!.body).statements;
    expect(statement!.bind[3]).toEqual({ staged: '01234567-1-0-r4nd0m' });
    expect(sameBytes(native.applied[0]!.bind[3], data)).toBe(true);
  });

  it.each([
    [1048576, 'inside the batch'],
    [1048577, 'staged'],
  ])('sends a blob of %i bytes %s', async (size, where) => {
    const { db, native } = await setup();
    put(db, UPDATE_SQL, ['ws:w:page:p', 1, new Uint8Array(size), 1]);
    await vi.runAllTimersAsync();
    expect(native.ops().includes('mstage')).toBe(where === 'staged');
    expect((native.applied[0]!.bind[2] as Uint8Array).length).toBe(size);
  });

  it('resends a batch whose reply was lost unchanged, so the native side acknowledges it instead of seeing a gap', async () => {
    const { db, native, engine } = await setup();
    put(db, META_SQL, ['a', '1']);
    put(db, META_SQL, ['b', '2']);
    native.faults = [{ kind: 'lost-reply' }];
    await vi.advanceTimersByTimeAsync(0);
    expect(native.seq).toBe(2);
    put(db, META_SQL, ['c', '3']);
    await vi.runAllTimersAsync();
    const applies = native.calls.filter((c) => c.op === 'mapply').map((c) => decodeBatch(c.body));
    expect(applies.map((b) => [b.firstSeq, b.lastSeq])).toEqual([
      [1, 2],
      [1, 2],
      [3, 3],
    ]);
    expect(engine.status()).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    expect(native.applied.map((s) => s.bind[0])).toEqual(['a', 'b', 'c']);
  });

  it('uploads a staged value again under a new id when the native side has lost it', async () => {
    const { db, native, engine } = await setup();
    const data = new Uint8Array(1048577).fill(7);
    put(db, UPDATE_SQL, ['ws:w:page:p', 1, data, 1]);
    const serve = native.call.bind(native);
    let first = true;
    native.call = async (op, body) => {
      if (op === 'mapply' && first) {
        first = false;
        native.staged.clear(); // as a native restart's mstate does
      }
      return serve(op, body);
    };
    await vi.runAllTimersAsync();
    const ids = native.calls.filter((c) => c.op === 'mapply').map((c) => (decodeBatch(c.body).statements[0]!.bind[2] as { staged: string }).staged);
    expect(ids).toEqual(['01234567-1-0-r4nd0m', '01234567-1-1-r4nd0m']);
    expect(sameBytes(native.applied[0]!.bind[2], data)).toBe(true);
    expect(engine.queued).toEqual([]);
  });
});

describe('failures and status', () => {
  it('waits min(30000, 500 x 2^(n-1)) ms before the attempt after n failures', async () => {
    expect([1, 2, 3, 4, 5, 6, 7, 20].map(retryDelay)).toEqual([500, 1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    const { db, native } = await setup();
    native.down = true;
    const start = Date.now();
    const times: number[] = [];
    const serve = native.call.bind(native);
    native.call = (op, body) => (times.push(Date.now() - start), serve(op, body));
    put(db, META_SQL, ['a', '1']);
    await vi.advanceTimersByTimeAsync(500 + 1000 + 2000 + 4000 + 8000 + 16000 + 30000 + 30000);
    expect(times).toEqual([0, 500, 1500, 3500, 7500, 15500, 31500, 61500, 91500]);
  });

  it('reports retrying, then a save error after 3 failures, then on again after a success', async () => {
    const { db, native, statuses } = await setup();
    native.down = true;
    put(db, META_SQL, ['a', '1']);
    await vi.advanceTimersByTimeAsync(500 + 1000);
    native.down = false;
    await vi.runAllTimersAsync();
    expect(statuses).toEqual([
      { state: 'retrying', error: 'Failed to fetch', problem: null, saveError: false },
      { state: 'retrying', error: 'Failed to fetch', problem: null, saveError: true },
      { state: 'on', error: null, problem: null, saveError: false },
    ]);
  });

  it.each([
    ['foreign store', 'foreign'],
    ['gap: expected 5 got 1', 'gap'],
  ])('stops for good on "%s" with problem "%s" and shows the error', async (message, problem) => {
    const { db, native, engine } = await setup();
    native.faults = [{ kind: 'reply', bytes: replyError(message) }];
    put(db, META_SQL, ['a', '1']);
    await vi.runAllTimersAsync();
    expect(engine.status()).toEqual({ state: 'stopped', error: message, problem, saveError: false });
    put(db, META_SQL, ['b', '2']);
    await vi.runAllTimersAsync();
    expect(native.ops()).toEqual(['mapply']);
    expect(await engine.flush(10)).toBe(false);
  });

  it.each([
    ['storage stopped', 1, -1],
    ['internal error', 1, -1],
    ['database is locked', 5, -1],
    ['refused statement', 1, 0],
    ['bad value tag', 1, -1],
    ['short payload', 1, -1],
  ])('retries after "%s"', async (message, code, index) => {
    const { db, native, engine } = await setup();
    native.faults = [{ kind: 'reply', bytes: replyError(message, code, index) }];
    put(db, META_SQL, ['a', '1']);
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status()).toEqual({ state: 'retrying', error: message, problem: null, saveError: false });
    await vi.runAllTimersAsync();
    expect(native.seq).toBe(1);
  });
});

describe('flush', () => {
  it('answers true at once with nothing queued', async () => {
    const { engine } = await setup();
    expect(await engine.flush()).toBe(true);
  });

  it('answers true once the queue has drained, without waiting for a retry delay', async () => {
    const { db, native, engine } = await setup();
    native.down = true;
    put(db, META_SQL, ['a', '1']);
    await vi.advanceTimersByTimeAsync(0);
    native.down = false;
    expect(await engine.flush(1000)).toBe(true);
    expect(native.seq).toBe(1);
  });

  it('answers false after its timeout while the native side is unreachable', async () => {
    const { db, native, engine } = await setup();
    native.down = true;
    put(db, META_SQL, ['a', '1']);
    const flushed = engine.flush(2000);
    let result: boolean | undefined;
    void flushed.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(1999);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBe(false);
  });
});

describe('full copy', () => {
  function prepare(db: DbHandle) {
    db.run(META_SQL, ['mirror_seq', '7']);
    db.run(META_SQL, ['mirror_store', JSON.stringify(STORE)]);
    db.run(META_SQL, ['search_version', '7']);
    db.run(META_SQL, ['search_sync:w', '{"index":3}']);
    db.run(META_SQL, ['workspaces', '["w"]']);
    db.run(UPDATE_SQL, ['ws:w:page:p', 1, new Uint8Array([1, 2]), 10]);
    db.run('INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)', ['ws:w:index', new Uint8Array([3]), 4, 11]);
    db.run('INSERT INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)', ['h', 'text/plain', 3000000, new Uint8Array(3000000), 12]);
  }

  it('copies every mirrored row but the local-only meta keys, then commits at the last seq handed out', async () => {
    const { native, engine, statuses } = await setup({ seq: 7, copy: true, prepare });
    expect(engine.status().state).toBe('copying');
    await vi.runAllTimersAsync();
    expect(native.ops()).toEqual(['mcbegin', 'mstage', 'mstage', 'mstage', 'mcapply', 'mccommit']);
    expect(native.applied.map((s) => [s.sql, s.bind[0]])).toEqual([
      ['INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', 'workspaces'],
      ['INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)', 'ws:w:index'],
      ['INSERT OR REPLACE INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', 'ws:w:page:p'],
      ['INSERT OR REPLACE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)', 'h'],
    ]);
    expect([native.storeId, native.seq]).toEqual([STORE, 7]);
    expect(engine.status()).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    expect(statuses.at(-1)).toEqual({ state: 'on', error: null, problem: null, saveError: false });
  });

  it('sends writes made during the copy after it, with plain inserts turned into INSERT OR REPLACE', async () => {
    const { native, db } = await setup({ seq: 7, copy: true, prepare });
    const serve = native.call.bind(native);
    native.call = async (op, body) => {
      if (op === 'mcbegin') put(db, UPDATE_SQL, ['ws:w:page:p', 2, new Uint8Array([9]), 20]);
      return serve(op, body);
    };
    await vi.runAllTimersAsync();
    expect(native.seq).toBe(8);
    expect(native.batches.map((b) => [b.firstSeq, b.statements.map((s) => s.sql)])).toEqual([
      [8, ['INSERT OR REPLACE INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)']],
    ]);
  });

  it('fails a copy committed under another id or seq and starts it again', async () => {
    const { native, engine } = await setup({ seq: 7, copy: true, prepare });
    const { replyState } = await import('./testing/fake-native');
    const serve = native.call.bind(native);
    let commits = 0;
    native.call = async (op, body) => (op === 'mccommit' && ++commits === 1 ? replyState(STORE, 6) : serve(op, body));
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.status()).toEqual({
      state: 'retrying',
      error: `copy committed as ${STORE}@6, expected ${STORE}@7`,
      problem: null,
      saveError: false,
    });
    await vi.runAllTimersAsync();
    expect(native.ops().filter((op) => op === 'mcbegin')).toHaveLength(2);
    expect(engine.status().state).toBe('on');
  });
});
