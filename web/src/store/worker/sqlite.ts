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

type Statement = ReturnType<Database['prepare']>;

/** Reads kept prepared: preparing a statement of several parts costs more than running it over a few rows. */
const KEPT_STATEMENTS = 32;

/** A text that may hold more than one statement runs through `exec`, which runs them all. */
const MANY_STATEMENTS = /;\s*\S/;

export function sqliteHandle(db: Database): DbHandle {
  const kept = new Map<string, Statement>();
  return {
    run(sql, values) {
      if (values === undefined) db.exec(sql);
      else db.exec({ sql, bind: values as SqlValue[] });
    },
    rows(sql, values) {
      const rows: SqlValue[][] = [];
      if (MANY_STATEMENTS.test(sql)) {
        db.exec({ sql, bind: values as SqlValue[] | undefined, rowMode: 'array', resultRows: rows });
        return rows;
      }
      // Taken out while it runs, so a read of the same text inside it (none today) would prepare its own.
      const statement = kept.get(sql) ?? db.prepare(sql);
      kept.delete(sql);
      try {
        if (values !== undefined && values.length > 0 && statement.parameterCount > 0) statement.bind(values as SqlValue[]);
        while (statement.step()) rows.push(statement.get([]) as SqlValue[]);
      } finally {
        statement.resetNoThrow(true);
        kept.set(sql, statement);
        if (kept.size > KEPT_STATEMENTS) {
          const [oldest, stale] = kept.entries().next().value!;
          kept.delete(oldest);
          stale.finalize();
        }
      }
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
