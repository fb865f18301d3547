// sqlite-wasm behind the DbHandle interface, and the checks that the build carries what the store needs.

import sqlite3InitModule, { type Database, type Sqlite3Static } from '@sqlite.org/sqlite-wasm';
import type { DbHandle, SqlValue } from './db-handle';

let loading: Promise<Sqlite3Static> | null = null;

/** Loads the WebAssembly build once per worker (or test process). */
export function loadSqlite(): Promise<Sqlite3Static> {
  loading ??= sqlite3InitModule();
  return loading;
}

/** Full-text search is part of the schema; a build without it could not run the first migration. */
export function assertFts5(db: Database): void {
  const used = db.selectValue("SELECT sqlite_compileoption_used('ENABLE_FTS5')");
  if (used !== 1) throw new Error('this SQLite build has no FTS5');
}

export function sqliteHandle(db: Database): DbHandle {
  return {
    run(sql, values) {
      if (values === undefined) db.exec(sql);
      else db.exec({ sql, bind: values as SqlValue[] });
    },
    rows(sql, values) {
      const rows: SqlValue[][] = [];
      db.exec({ sql, bind: values as SqlValue[] | undefined, rowMode: 'array', resultRows: rows });
      return rows;
    },
  };
}

/** An in-memory database, as the tests in Node use. */
/**
 * Settings of every store connection. Deleted rows are overwritten, not just freed: the plain copy of an
 * encrypted page removed by a lock must not stay readable in free pages.
 */
export function applyConnectionSettings(db: Database): void {
  db.exec('PRAGMA synchronous = NORMAL');
  db.exec('PRAGMA secure_delete = ON');
}

export async function openMemoryDatabase(): Promise<{ db: Database; handle: DbHandle }> {
  const sqlite3 = await loadSqlite();
  const db = new sqlite3.oo1.DB(':memory:', 'c');
  assertFts5(db);
  applyConnectionSettings(db);
  return { db, handle: sqliteHandle(db) };
}
