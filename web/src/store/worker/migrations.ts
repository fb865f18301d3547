// Schema migrations. The scripts are shared, byte for byte, with the native mirror, which runs the same files, so a
// mirror file and the local database always have the same tables. Never edit a script; add a new one.

import m1 from '../migrations/0001.sql?raw';
import m2 from '../migrations/0002.sql?raw';
import m3 from '../migrations/0003.sql?raw';
import m4 from '../migrations/0004.sql?raw';
import m5 from '../migrations/0005.sql?raw';
import m6 from '../migrations/0006.sql?raw';
import m7 from '../migrations/0007.sql?raw';
import { SCHEMA_VERSION_KEY } from '../../model/names/meta-keys';
import type { DbHandle } from './db-handle';

export interface Migration {
  version: number;
  sql: string;
}

export const MIGRATIONS: readonly Migration[] = [
  { version: 1, sql: m1 },
  { version: 2, sql: m2 },
  { version: 3, sql: m3 },
  { version: 4, sql: m4 },
  { version: 5, sql: m5 },
  { version: 6, sql: m6 },
  { version: 7, sql: m7 },
];

/** The version a database reaches once every migration ran. */
export const SCHEMA_VERSION = MIGRATIONS[MIGRATIONS.length - 1].version;

export function readSchemaVersion(db: DbHandle): number {
  if (db.rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'").length === 0) return 0;
  const row = db.rows('SELECT value FROM meta WHERE key = ?', [SCHEMA_VERSION_KEY])[0];
  return row ? Number(JSON.parse(String(row[0]))) : 0;
}

/**
 * Brings the database up to the last migration and returns the version reached. Each script runs whole in its own
 * transaction; a failing one is rolled back and its error propagates, while the ones committed before it stay.
 */
export function runMigrations(db: DbHandle, migrations: readonly Migration[] = MIGRATIONS): number {
  let version = readSchemaVersion(db);
  const pending = [...migrations].sort((a, b) => a.version - b.version).filter((m) => m.version > version);
  for (const migration of pending) {
    db.run('BEGIN');
    try {
      db.run(migration.sql);
      db.run('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', [
        SCHEMA_VERSION_KEY,
        JSON.stringify(migration.version),
      ]);
      db.run('COMMIT');
    } catch (error) {
      try {
        db.run('ROLLBACK');
      } catch {
        // the migration's own error is the one to report
      }
      throw error;
    }
    version = migration.version;
  }
  return version;
}
