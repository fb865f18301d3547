// A deleted document leaves none of its bytes in the database image: a lock's removal of plain copies has to be
// a real removal, not pages marked free with the text still in them.
import { describe, expect, it } from 'vitest';
import { loadSqlite, openMemoryDatabase } from './sqlite';
import { runMigrations } from './migrations';

const MARKER = 'PLAINTEXT-MARKER-93b1';

function contains(image: Uint8Array, text: string): boolean {
  return Buffer.from(image).includes(Buffer.from(text));
}

describe('deleting from the store', () => {
  it('overwrites the deleted rows of a document', async () => {
    const sqlite3 = await loadSqlite();
    const { db, handle } = await openMemoryDatabase();
    runMigrations(handle);
    handle.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['plain', MARKER.repeat(300)]);
    handle.run('INSERT INTO meta (key, value) VALUES (?, ?)', ['small', MARKER]);
    expect(contains(sqlite3.capi.sqlite3_js_db_export(db), MARKER)).toBe(true);
    handle.run("DELETE FROM meta WHERE key IN ('plain', 'small')");
    expect(contains(sqlite3.capi.sqlite3_js_db_export(db), MARKER)).toBe(false);
    db.close();
  });
});
