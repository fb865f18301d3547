// Random local writes under random transport faults (unreachable, lost replies, a native side that forgets its
// staged values), then a flush: the native store, rebuilt from what it applied, must equal the local mirrored tables.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openMemoryDatabase } from '../store/worker/sqlite';
import { runMigrations } from '../store/worker/migrations';
import { transaction, type DbHandle, type SqlValue } from '../store/worker/db-handle';
import { createMirrorEngine } from './engine';
import { isLocalOnlyMetaKey } from './tables';
import { FakeNative } from './testing/fake-native';
import { seededRandom as random } from '../testing/random';

const STORE = 'feedfacefeedfacefeedfacefeedface';

async function database(): Promise<DbHandle> {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  return handle;
}

function bytes(r: ReturnType<typeof random>, size: number): Uint8Array {
  const out = new Uint8Array(size);
  out[0] = r.int(256);
  out[size - 1] = r.int(256);
  return out;
}

/** One random write of the document store's kinds, inside or outside a transaction. */
function write(db: DbHandle, r: ReturnType<typeof random>, step: number): void {
  const name = `ws:w:page:p${r.int(4)}`;
  switch (r.int(6)) {
    case 0:
      db.run('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', [`k${r.int(5)}`, JSON.stringify(step)]);
      break;
    case 1:
      db.run('DELETE FROM meta WHERE key = ?', [`k${r.int(5)}`]);
      break;
    case 2:
      db.run('INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', [name, step, bytes(r, 1 + r.int(64)), step]);
      break;
    case 3:
      db.run('INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)', [name, bytes(r, 1 + r.int(64)), step, step]);
      db.run('DELETE FROM doc_update WHERE name = ? AND seq <= ?', [name, step]);
      break;
    case 4: {
      // Now and then a value over 1 MiB, which travels staged.
      const size = r.int(8) === 0 ? 1048577 + r.int(1000) : r.int(100);
      db.run('INSERT OR IGNORE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)', [`h${step}`, 'application/octet-stream', size, bytes(r, Math.max(1, size)), step]);
      break;
    }
    default:
      db.run('DELETE FROM blob WHERE hash = ?', [`h${r.int(step + 1)}`]);
  }
}

function contents(db: DbHandle): unknown {
  const show = (v: SqlValue) => (v instanceof Uint8Array ? `bytes:${Buffer.from(v).toString('base64')}` : v);
  const rows = (sql: string) => db.rows(sql).map((row) => row.map(show));
  return {
    meta: rows('SELECT key, value FROM meta ORDER BY key').filter(([key]) => !isLocalOnlyMetaKey(String(key))),
    doc_snapshot: rows('SELECT name, state, seq, updated_at FROM doc_snapshot ORDER BY name'),
    doc_update: rows('SELECT name, seq, data, created_at FROM doc_update ORDER BY name, seq'),
    blob: rows('SELECT hash, mime, size, data, created_at FROM blob ORDER BY hash'),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the engine under random faults', () => {
  it.each(Array.from({ length: 25 }, (_, i) => i + 1))('seed %i: the native store ends equal to the local one', async (seed) => {
    const r = random(seed);
    const plain = await database();
    const copy = r.int(3) === 0;
    if (copy) for (let i = 0; i < 5; i++) write(plain, r, i);
    const native = new FakeNative();
    const engine = createMirrorEngine({ plain, transport: native, storeId: STORE, seq: 0, copy, randomSuffix: () => String(r.int(1e6)) });
    const db = engine.db;

    for (let step = 10; step < 60; step++) {
      const dice = r.int(10);
      if (dice < 2) {
        transaction(db, () => {
          for (let i = 1 + r.int(3); i > 0; i--) write(db, r, step * 10 + i);
        });
      } else if (dice === 2) {
        expect(() =>
          transaction(db, () => {
            write(db, r, step * 10);
            throw new Error('rolled back');
          }),
        ).toThrow('rolled back');
      } else {
        write(db, r, step * 10);
      }
      const fault = r.int(8);
      if (fault === 0) native.faults.push({ kind: 'unreachable' });
      else if (fault === 1) native.faults.push({ kind: 'lost-reply' });
      else if (fault === 2) native.staged.clear();
      await vi.advanceTimersByTimeAsync(r.int(3) * 500);
    }

    native.faults = [];
    const flushed = engine.flush(600000);
    await vi.runAllTimersAsync();
    expect(await flushed).toBe(true);
    expect(engine.status()).toEqual({ state: 'on', error: null, problem: null, saveError: false });

    const rebuilt = await database();
    for (const statement of native.applied) rebuilt.run(statement.sql, statement.bind as SqlValue[]);
    expect(contents(rebuilt)).toEqual(contents(plain));
    expect([native.storeId, native.seq]).toEqual([STORE, Number(JSON.parse(String(plain.rows("SELECT value FROM meta WHERE key = 'mirror_seq'")[0]?.[0] ?? '0')))]);
  });
});
