import { beforeEach, describe, expect, it } from 'vitest';
import type { DbHandle } from './db-handle';
import { openMemoryDatabase } from './sqlite';

describe('reads on the sqlite-wasm handle, kept prepared between calls', () => {
  let db: DbHandle;
  beforeEach(async () => {
    db = (await openMemoryDatabase()).handle;
    db.run('CREATE TABLE t (a INTEGER)');
    db.run('INSERT INTO t VALUES (1), (2), (3)');
  });

  it('binds each call its own values, and none to a call without them', () => {
    const sql = 'SELECT count(*) FROM t WHERE a >= ?';
    expect([db.rows(sql, [2]), db.rows(sql, [3]), db.rows(sql, [1])]).toEqual([[[2]], [[1]], [[3]]]);
    expect(db.rows('SELECT ?1 IS NULL', [5])).toEqual([[0]]);
    expect(db.rows('SELECT ?1 IS NULL')).toEqual([[1]]);
  });

  it('answers again after a read that failed while it ran', () => {
    const sql = 'SELECT json(?)';
    expect(() => db.rows(sql, ['{'])).toThrow(/malformed JSON/);
    expect(db.rows(sql, ['[1]'])).toEqual([['[1]']]);
  });

  it('sees a table as it is after its columns change', () => {
    const sql = 'SELECT * FROM t WHERE a = 1';
    expect(db.rows(sql)).toEqual([[1]]);
    db.run("ALTER TABLE t ADD COLUMN b TEXT DEFAULT 'x'");
    expect(db.rows(sql)).toEqual([[1, 'x']]);
  });

  it('runs every statement of a text that holds several', () => {
    expect(db.rows('INSERT INTO t VALUES (4); SELECT count(*) FROM t')).toEqual([[4]]);
    expect(db.rows('SELECT count(*) FROM t;')).toEqual([[4]]);
  });

  it('answers right for more texts than it keeps, each read twice', () => {
    const texts = Array.from({ length: 80 }, (_, i) => `SELECT ${i} + count(*) FROM t`);
    for (const round of [0, 1]) expect(texts.map((sql) => db.rows(sql)[0][0]), `round ${round}`).toEqual(texts.map((_, i) => i + 3));
  });
});
