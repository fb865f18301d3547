import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../../model/blob-ref';
import { EVICTED_MESSAGE, type StoreInit, type WorkerEvent } from '../protocol';
import { DataWorker } from './data-worker';
import type { DbHandle } from './db-handle';
import { dispatch } from './dispatch';
import { REQUEST_KEY_KEEP_MS, type BackupCodec, type RestorePlan } from './doc-store';
import { SCHEMA_VERSION } from './migrations';
import { MirrorStartError, mirrorUnavailable, type MirrorSeam } from './mirror-seam';
import { openMemoryDatabase } from './sqlite';
import type { StoreStorage } from './store-storage';

/** Storage as the open sequence sees it, over an in-memory database; each field is one knob a test turns. */
async function fakeStorage(overrides: Partial<{ marker: string | null; probeError: Error; installError: Error; openError: Error; pool: boolean | Error }> = {}) {
  const { handle } = await openMemoryDatabase();
  const state = { marker: null as string | null, pool: true as boolean | Error, disabled: false, created: 0, ...overrides };
  const storage: StoreStorage = {
    disable: () => void (state.disabled = true),
    probe: async () => {
      if (state.disabled) throw new DOMException('no file system', 'NotSupportedError');
      if (overrides.probeError) throw overrides.probeError;
    },
    readMarker: async () => state.marker,
    readOrCreateMarker: async () => {
      if (!state.marker) {
        state.created += 1;
        state.marker = 'f'.repeat(32);
      }
      return state.marker;
    },
    hasPoolFolder: async () => {
      if (state.pool instanceof Error) throw state.pool;
      return state.pool;
    },
    installPool: async () => {
      if (overrides.installError) throw overrides.installError;
    },
    openDatabase: async () => {
      if (overrides.openError) throw overrides.openError;
      return { handle, close: () => {} };
    },
  };
  return { storage, state, handle };
}

async function makeWorker(
  options: { mirror?: MirrorSeam; storage?: Awaited<ReturnType<typeof fakeStorage>>; backup?: BackupCodec; clock?: () => number } = {},
) {
  const fake = options.storage ?? (await fakeStorage());
  const events: WorkerEvent[] = [];
  const worker = new DataWorker({
    storage: fake.storage,
    mirror: options.mirror ?? mirrorUnavailable,
    post: (e) => events.push(e),
    backup: options.backup,
    clock: options.clock,
  });
  let id = 0;
  /** A request as the store client sends it, under its call id. */
  const keyed = async (key: string | undefined, op: string, ...args: unknown[]) => {
    const { reply } = await dispatch(worker, { id: ++id, op, args, key });
    if ('error' in reply) throw new Error(reply.error);
    return reply.result;
  };
  const call = (op: string, ...args: unknown[]) => keyed(undefined, op, ...args);
  return { worker, call, keyed, events, ...fake };
}

const update = (text: string) => {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, text);
  return Y.encodeStateAsUpdate(doc);
};

afterEach(() => {
  vi.useRealTimers();
});

describe('requests', () => {
  it.each([
    ['a text', 'hello'],
    ['null', null],
    ['a request without args', { id: 1, op: 'getMeta' }],
    ['a request whose args are not a list', { id: 1, op: 'getMeta', args: 'schema_version' }],
    ['a request with a text id', { id: '1', op: 'getMeta', args: [] }],
    ['a request whose op is not text', { id: 1, op: 7, args: [] }],
  ])('refuses %s as malformed', async (_, message) => {
    const { worker } = await makeWorker();
    const { reply } = await dispatch(worker, message);
    expect(reply).toMatchObject({ error: 'Malformed request: expected {id: number, op: text, args: list}' });
  });

  it.each(['dropTable', 'constructor', '__proto__', 'toString', 'hasOwnProperty', 'readStored', 'compact', 'db'])(
    'refuses the unknown operation %s without touching the store',
    async (op) => {
      const { worker, call, handle } = await makeWorker();
      await call('init', {});
      const before = handle.rows('SELECT count(*) FROM meta');
      const { reply } = await dispatch(worker, { id: 9, op, args: ['x', 'y'] });
      expect(reply).toEqual({ id: 9, error: `Unknown operation: ${op}` });
      expect(handle.rows('SELECT count(*) FROM meta')).toEqual(before);
    },
  );

  it('shortens a huge unknown op name in its message', async () => {
    const { worker } = await makeWorker();
    const { reply } = await dispatch(worker, { id: 1, op: 'x'.repeat(10000), args: [] });
    expect((reply as { error: string }).error).toBe(`Unknown operation: ${'x'.repeat(80)}…`);
  });

  it.each([
    ['appendUpdates', ['ws:w:page:p', 'not a list'], 'updates must be a list of bytes'],
    ['appendUpdates', ['ws:w:page:p', [new Uint8Array([1]), 'x']], 'update 1 must be bytes'],
    ['appendUpdates', [42, []], 'document name must be text'],
    ['compactDoc', ['ws:w:page:p', new Uint8Array([0, 0]), -1], 'seq must be a whole number of 0 or more'],
    ['setMeta', [{}, 1], 'meta key must be text'],
    ['putBlob', ['a'.repeat(64), 'image/png', 'bytes'], 'blob bytes must be bytes'],
  ])('answers a bad argument to %s with a clear error and writes nothing', async (op, args, message) => {
    const { call, handle } = await makeWorker();
    await call('init', {});
    await expect(call(op, ...args)).rejects.toThrow(message);
    expect(handle.rows('SELECT count(*) FROM doc_update')).toEqual([[0]]);
    expect(handle.rows('SELECT count(*) FROM doc_snapshot')).toEqual([[0]]);
    expect(handle.rows('SELECT count(*) FROM blob')).toEqual([[0]]);
  });

  it('refuses an oversized blob with the limit sentence', async () => {
    const { call, handle } = await makeWorker();
    await call('init', {});
    await expect(call('putBlob', 'a'.repeat(64), 'image/png', new Uint8Array(60000000))).rejects.toThrow(
      'File is too large (57.2 MB). The limit is 50 MB.',
    );
    expect(handle.rows('SELECT count(*) FROM blob')).toEqual([[0]]);
  });

  it('hands over the buffers of loaded documents and copies other replies', async () => {
    const { worker, call } = await makeWorker();
    await call('init', {});
    await call('appendUpdates', 'ws:w:page:p', [update('a'), update('b')]);
    const load = await dispatch(worker, { id: 1, op: 'loadDoc', args: ['ws:w:page:p'] });
    expect(load.transfer).toEqual([(load.reply as { result: Uint8Array }).result.buffer]);
    const parts = await dispatch(worker, { id: 2, op: 'loadDocParts', args: ['ws:w:page:p'] });
    expect(parts.transfer).toHaveLength(2);
    await call('setMeta', 'k', 'v');
    expect((await dispatch(worker, { id: 3, op: 'getMeta', args: ['k'] })).transfer).toEqual([]);
  });

  it('never hands over a view into a larger buffer', async () => {
    // A handle whose byte values are views into larger buffers, as a reader of one reply body hands them out.
    const backings: ArrayBuffer[] = [];
    const viewing = (db: DbHandle): DbHandle => ({
      run: (sql, values) => db.run(sql, values),
      rows: (sql, values) =>
        db.rows(sql, values).map((row) =>
          row.map((value) => {
            if (!(value instanceof Uint8Array)) return value;
            const view = new Uint8Array(new ArrayBuffer(value.byteLength + 8), 4, value.byteLength);
            view.set(value);
            backings.push(view.buffer as ArrayBuffer);
            return view;
          }),
        ),
    });
    const mirror: MirrorSeam = {
      ...mirrorUnavailable,
      requestState: async () => null,
      start: async ({ db }) => ({ handle: viewing(db), flush: async () => true, status: () => ({ state: 'on', error: null, problem: null, saveError: false }) }),
    };
    const { worker, call } = await makeWorker({ mirror });
    await call('init', { mirror: { url: 'x', secret: 's', transport: 'body', mode: 'mirror' } });
    const state = update('part');
    await call('compactDoc', 'ws:w:page:p', state, 0);
    for (const op of ['loadDoc', 'loadDocParts']) {
      const out = await dispatch(worker, { id: 1, op, args: ['ws:w:page:p'] });
      const received = structuredClone(out.reply, { transfer: out.transfer }) as { result: Uint8Array | Uint8Array[] };
      const [bytes] = Array.isArray(received.result) ? received.result : [received.result];
      expect([...bytes!]).toEqual([...state]);
    }
    expect(backings.length).toBeGreaterThan(0);
    expect(backings.filter((buffer) => buffer.byteLength === 0)).toEqual([]);
  });
});

describe('open sequence', () => {
  it('fails data operations before init with "database is not open"', async () => {
    const { call } = await makeWorker();
    await expect(call('getMeta', 'schema_version')).rejects.toThrow('database is not open');
  });

  it('opens the local store and answers from it', async () => {
    const { call, state } = await makeWorker();
    expect(await call('init', {})).toEqual({ ok: true });
    expect(state.created).toBe(1);
    expect(await call('getMeta', 'schema_version')).toBe(SCHEMA_VERSION);
    expect(await call('flushMirror')).toBe(true);
    expect(await call('mirrorStatus')).toEqual({ state: 'off', error: null, problem: null, saveError: false });
  });

  it('gives a second init the first one\'s result', async () => {
    const { call } = await makeWorker({ storage: await fakeStorage({ marker: '' }) });
    const first = await call('init', { storeId: 'a'.repeat(32) });
    expect(first).toEqual({ ok: false, reason: 'install-failed', error: 'could not verify the store id yet' });
    expect(await call('init', {})).toEqual(first);
    await expect(call('getMeta', 'k')).rejects.toThrow('database is not open');
  });

  it('gives init calls that overlap one open', async () => {
    const { call } = await makeWorker();
    const results = await Promise.all([call('init', {}), call('init', { noopfs: true }), call('getMeta', 'schema_version')]);
    expect(results).toEqual([{ ok: true }, { ok: true }, SCHEMA_VERSION]);
  });

  const failures: [string, Parameters<typeof fakeStorage>[0], StoreInit, object][] = [
    ['a failing probe', { probeError: new DOMException('denied', 'SecurityError') }, {}, { reason: 'no-opfs', error: 'SecurityError: denied' }],
    ['noopfs', {}, { noopfs: true }, { reason: 'no-opfs', error: 'NotSupportedError: no file system' }],
    ['a marker of another store', { marker: 'b'.repeat(32) }, { storeId: 'a'.repeat(32) }, { reason: 'evicted', error: EVICTED_MESSAGE }],
    ['a missing marker with an expected id', { marker: null }, { storeId: 'a'.repeat(32) }, { reason: 'evicted', error: EVICTED_MESSAGE }],
    ['an empty marker', { marker: '' }, { storeId: 'a'.repeat(32) }, { reason: 'install-failed', error: 'could not verify the store id yet' }],
    ['a pool that will not install', { installError: new Error('NoModificationAllowedError: locked') }, {}, { reason: 'install-failed', error: 'NoModificationAllowedError: locked' }],
    ['a database that will not open', { openError: new Error('SQLITE_CANTOPEN') }, {}, { reason: 'error', error: 'SQLITE_CANTOPEN' }],
    ['a mirror that cannot start', {}, { mirror: { url: 'qbsql://x', secret: 's', transport: 'body', mode: 'mirror' } }, { reason: 'fatal', error: 'the native mirror is not available in this build' }],
  ];
  it.each(failures)('answers %s with its reason', async (_, storage, init, expected) => {
    const { call } = await makeWorker({ storage: await fakeStorage(storage) });
    expect(await call('init', init)).toEqual({ ok: false, ...expected });
    await expect(call('listDocs', '')).rejects.toThrow('database is not open');
  });

  it('opens with the expected store id when the marker holds it', async () => {
    const { call } = await makeWorker({ storage: await fakeStorage({ marker: 'a'.repeat(32) }) });
    expect(await call('init', { storeId: 'a'.repeat(32) })).toEqual({ ok: true });
    expect(await call('check')).toBe('ok');
  });

  it('runs the pending compactions 2000 ms after the open', async () => {
    vi.useFakeTimers();
    const { call, handle, worker } = await makeWorker();
    await call('init', {});
    await call('appendUpdates', 'ws:w:page:p', [update('x'.repeat(600000))]);
    await call('loadDocParts', 'ws:w:page:p');
    await vi.advanceTimersByTimeAsync(1999);
    expect(handle.rows('SELECT count(*) FROM doc_update')).toEqual([[1]]);
    await vi.advanceTimersByTimeAsync(1);
    expect(handle.rows('SELECT count(*) FROM doc_update')).toEqual([[0]]);
    worker.dispose();
  });
});

describe('probe', () => {
  it('creates the store id when no id is expected, and leaves the marker alone otherwise', async () => {
    const { call, state } = await makeWorker();
    expect(await call('probe', { storeId: 'a'.repeat(32) })).toEqual({ ok: true });
    expect(state.created).toBe(0);
    expect(await call('probe', {})).toEqual({ ok: true, storeId: 'f'.repeat(32) });
    expect(await call('probe', {})).toEqual({ ok: true, storeId: 'f'.repeat(32) });
    expect(state.created).toBe(1);
  });

  it('reports a failed write probe as the exception name and message', async () => {
    const { call } = await makeWorker({ storage: await fakeStorage({ probeError: new DOMException('quota', 'QuotaExceededError') }) });
    expect(await call('probe', {})).toEqual({ ok: false, reason: 'QuotaExceededError: quota' });
  });
});

describe('check', () => {
  it('answers "transient" before a store exists', async () => {
    const { call } = await makeWorker();
    expect(await call('check')).toBe('transient');
  });

  it.each([
    ['a deleted pool folder', { pool: false }, 'evicted'],
    ['an unreadable file system', { pool: new Error('I/O') }, 'transient'],
    ['a deleted marker', { marker: null }, 'evicted'],
    ['an empty marker', { marker: '' }, 'transient'],
  ] as const)('answers %s with "%s"', async (_, change, expected) => {
    const fake = await fakeStorage({ marker: 'a'.repeat(32) });
    const { call } = await makeWorker({ storage: fake });
    expect(await call('init', { storeId: 'a'.repeat(32) })).toEqual({ ok: true });
    Object.assign(fake.state, change);
    expect(await call('check')).toBe(expected);
  });

  it('switches the store to evicted mode, after which appends fail with the eviction text', async () => {
    const fake = await fakeStorage();
    const { call } = await makeWorker({ storage: fake });
    await call('init', {});
    await call('appendUpdates', 'ws:w:page:p', [update('before')]);
    fake.state.pool = false;
    expect(await call('check')).toBe('evicted');
    await expect(call('appendUpdates', 'ws:w:page:p', [update('after')])).rejects.toThrow(EVICTED_MESSAGE);
    fake.state.pool = true;
    expect(await call('check')).toBe('ok');
    await expect(call('appendUpdates', 'ws:w:page:p', [update('again')])).rejects.toThrow(EVICTED_MESSAGE);
  });
});

describe('the mirror seam', () => {
  /** A seam that records what it was given and runs every statement on the plain handle. */
  function recordingSeam(seen: string[], direct?: DbHandle): MirrorSeam {
    return {
      requestState: async () => ({ seq: 0 }),
      start: async ({ db, state }) => {
        seen.push(`state ${JSON.stringify(state)}`);
        return {
          handle: { run: (sql, v) => (seen.push(sql), db.run(sql, v)), rows: (sql, v) => db.rows(sql, v) },
          flush: async () => false,
          status: () => ({ state: 'on', error: null, problem: null, saveError: false }),
        };
      },
      openDirect: async () => {
        if (!direct) throw new MirrorStartError('native open failed');
        return { handle: direct, storeId: 'd'.repeat(32) };
      },
    };
  }
  const MIRROR = { url: 'qbsql://x', secret: 's', transport: 'body', mode: 'mirror' };

  it('writes the store through the mirrored handle and posts its status', async () => {
    const seen: string[] = [];
    const { call, events } = await makeWorker({ mirror: recordingSeam(seen) });
    expect(await call('init', { mirror: MIRROR })).toEqual({ ok: true });
    await call('appendUpdates', 'ws:w:page:p', [update('a')]);
    expect(seen).toEqual([
      'state {"ok":true,"value":{"seq":0}}',
      'BEGIN IMMEDIATE',
      'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)',
      'COMMIT',
    ]);
    expect(events).toEqual([{ event: 'mirror', status: { state: 'on', error: null, problem: null, saveError: false } }]);
    expect(await call('flushMirror', 10)).toBe(false);
  });

  it('opens the native store directly in direct mode', async () => {
    const { handle: native } = await openMemoryDatabase();
    const { call, state } = await makeWorker({ mirror: recordingSeam([], native) });
    const init = { mirror: { ...MIRROR, mode: 'direct' } };
    expect(await call('probe', init)).toEqual({ ok: true, storeId: 'd'.repeat(32) });
    expect(await call('init', init)).toEqual({ ok: true });
    await call('setMeta', 'k', 1);
    expect(native.rows("SELECT value FROM meta WHERE key = 'k'")).toEqual([['1']]);
    expect(await call('check')).toBe('ok');
    expect(state.created).toBe(0);
  });

  it('fails direct mode as "fatal" when the native store does not open', async () => {
    const { call } = await makeWorker({ mirror: recordingSeam([]) });
    const init = { mirror: { ...MIRROR, mode: 'direct' } };
    expect(await call('probe', init)).toEqual({ ok: false, reason: 'native open failed' });
    expect(await call('init', init)).toEqual({ ok: false, reason: 'fatal', error: 'native open failed' });
  });
});

describe('writes under a request key', () => {
  const blobBytes = new TextEncoder().encode('picture');
  const blobHash = async () => sha256Hex(blobBytes);
  // Every import is a copy under a new workspace id, as importing one archive twice would be.
  const codec: BackupCodec = {
    buildBackup: async () => null,
    readBackup: () => null,
    planRestore: (_, mode, newId): RestorePlan => {
      const workspaceId = newId();
      return { workspaceId, name: 'Imported', docs: [{ name: `ws:${workspaceId}:index`, state: update('imported') }], blobs: [], replace: mode === 'replace' };
    },
  };

  type Call = (key: string | undefined, op: string, ...args: unknown[]) => Promise<unknown>;

  /**
   * The owner's worker, and the next owner's over the same database (the first one committed, then went away);
   * `sent` keeps each keyed request as it was sent, to send it again.
   */
  async function twoOwners() {
    const storage = await fakeStorage();
    const sent = new Map<string, [string, ...unknown[]]>();
    const owner = async () => {
      const made = await makeWorker({ storage, backup: codec });
      await made.call('init', {});
      const keyed: Call = (key, op, ...args) => {
        if (key !== undefined) sent.set(key, [op, ...args]);
        return made.keyed(key, op, ...args);
      };
      return { ...made, keyed };
    };
    return { first: await owner(), second: await owner(), db: storage.handle, sent };
  }

  const text = async (keyed: Call, name: string) => {
    const doc = new Y.Doc();
    const state = (await keyed(undefined, 'loadDoc', name)) as Uint8Array | null;
    if (state) Y.applyUpdate(doc, state);
    return doc.getText('t').toString();
  };

  // Each case: the write under key "c:1" at the first owner, what other requests did since, the same request at the
  // second owner, and what the store must still hold.
  const cases: [string, (first: Call, second: Call) => Promise<void>, (second: Call) => Promise<unknown>, unknown][] = [
    [
      'an append stores its update once',
      (first) => first('c:1', 'appendUpdates', 'ws:w:page:p', [update('a')]).then(() => {}),
      (second) => second(undefined, 'loadDocParts', 'ws:w:page:p').then((parts) => (parts as unknown[]).length),
      1,
    ],
    [
      'a meta value set since is not overwritten',
      async (first, second) => {
        await first('c:1', 'setMeta', 'k', 'old');
        await second('c:2', 'setMeta', 'k', 'new');
      },
      (second) => second(undefined, 'getMeta', 'k'),
      'new',
    ],
    [
      'a document written again since is not deleted',
      async (first, second) => {
        await first('c:1', 'deleteDoc', 'ws:w:page:p');
        await second('c:2', 'appendUpdates', 'ws:w:page:p', [update('again')]);
      },
      (second) => text(second, 'ws:w:page:p'),
      'again',
    ],
    [
      'a later snapshot is not replaced by the older one',
      async (first, second) => {
        await first('c:1', 'compactDoc', 'ws:w:page:p', update('a'), 1);
        await second('c:2', 'compactDoc', 'ws:w:page:p', update('ab'), 2);
      },
      (second) => text(second, 'ws:w:page:p'),
      'ab',
    ],
    [
      'a blob stored again since is not deleted',
      async (first, second) => {
        await first('c:0', 'putBlob', await blobHash(), 'image/png', blobBytes);
        await first('c:1', 'deleteBlob', await blobHash());
        await second('c:2', 'putBlob', await blobHash(), 'image/png', blobBytes);
      },
      async (second) => second(undefined, 'hasBlob', await blobHash()),
      true,
    ],
    [
      'a blob deleted since is not stored again',
      async (first, second) => {
        await first('c:1', 'putBlob', await blobHash(), 'image/png', blobBytes);
        await second('c:2', 'deleteBlob', await blobHash());
      },
      async (second) => second(undefined, 'hasBlob', await blobHash()),
      false,
    ],
  ];

  it.each(cases)('answers the resent request from its key: %s', async (_, before, read, expected) => {
    const { first, second, db, sent } = await twoOwners();
    await before(first.keyed, second.keyed);
    expect(db.rows("SELECT count(*) FROM request_key WHERE key = 'c:1'")).toEqual([[1]]);
    const [op, ...args] = sent.get('c:1')!;
    await second.keyed('c:1', op, ...args);
    expect(await read(second.keyed)).toEqual(expected);
    first.worker.dispose();
    second.worker.dispose();
  });

  it('makes one workspace of a copy-mode import and gives the resent request the same reply', async () => {
    const { first, second } = await twoOwners();
    const archive = new Uint8Array([1, 2, 3]);
    const reply = await first.keyed('c:1', 'importBackup', archive, { mode: 'copy' });
    expect(await second.keyed('c:1', 'importBackup', archive, { mode: 'copy' })).toEqual(reply);
    expect(await second.call('listDocs', 'ws:')).toEqual([`ws:${(reply as { workspaceId: string }).workspaceId}:index`]);
    // Another request is another import.
    await second.keyed('c:2', 'importBackup', archive, { mode: 'copy' });
    expect(await second.call('listDocs', 'ws:')).toHaveLength(2);
  });

  it('keeps no key for reads or for a write that failed, whose resend then runs', async () => {
    const { first, second, db } = await twoOwners();
    await first.keyed('c:1', 'getMeta', 'k');
    await expect(first.keyed('c:2', 'appendUpdates', 'ws:w:page:p', ['not bytes'])).rejects.toThrow('update 0 must be bytes');
    expect(db.rows('SELECT count(*) FROM request_key')).toEqual([[0]]);
    await second.keyed('c:2', 'appendUpdates', 'ws:w:page:p', [update('a')]);
    expect(await text(second.keyed, 'ws:w:page:p')).toBe('a');
  });

  it('drops keys older than ten minutes with the next keyed write', async () => {
    let now = 1000;
    const { keyed, call, handle, worker } = await makeWorker({ clock: () => now });
    await call('init', {});
    await keyed('c:1', 'setMeta', 'k', 1);
    now += REQUEST_KEY_KEEP_MS + 60000;
    await keyed('c:2', 'setMeta', 'k', 2);
    expect(handle.rows('SELECT key FROM request_key')).toEqual([['c:2']]);
    worker.dispose();
  });
});
