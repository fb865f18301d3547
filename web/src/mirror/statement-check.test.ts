import { describe, expect, it } from 'vitest';
import { isMirrored, statementAllowed } from './statement-check';

// The same table the native statement check is held to: the client refuses exactly what the native side refuses.
const ALLOWED = [
  'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)',
  'INSERT OR IGNORE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)',
  'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)',
  'DELETE FROM doc_snapshot WHERE substr(name, 1, length(?1)) = ?1',
  'DELETE FROM blob WHERE hash = ?',
  'update doc_snapshot set seq = ? where name = ?',
  '   delete from meta where key = ?',
  'INSERT\tOR\nREPLACE\r\nINTO\vmeta(key, value) VALUES (?, ?)',
  'INSERT INTO meta(key, value) VALUES (?, ?)',
  "UPDATE meta SET value = ? WHERE key = 'mirror_statex'",
];

const NOT_MIRRORED = [
  'DELETE FROM page_link WHERE workspace_id = ?',
  'REPLACE INTO meta (key, value) VALUES (?, ?)',
  'INSERT OR ABORT INTO meta (key, value) VALUES (?, ?)',
  'WITH x AS (SELECT 1) DELETE FROM meta',
  'SELECT * FROM meta',
  'INSERT INTO metadata (k) VALUES (?)',
  'DELETE FROM doc_update_x',
  '-- note\nDELETE FROM meta',
  '',
  // JavaScript's \s would take a no-break space; the native pattern takes ASCII white space only.
  'DELETE\u00a0FROM meta',
];

const REFUSED = [
  'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?);',
  "UPDATE meta SET value = 'a;b' WHERE key = ?",
  "UPDATE meta SET value = 'pragma' WHERE key = ?",
  'DELETE FROM blob WHERE hash = ? -- sqlite_master',
  'DELETE FROM meta WHERE key IN (SELECT store_id FROM mirror_state)',
  'DELETE FROM meta WHERE key = ? AND ATTACH',
  'UPDATE meta SET value = load_extension(?)',
  'DELETE FROM meta WHERE key = (SELECT name FROM "sqlite_schema")',
];

describe('the statement check', () => {
  it.each(ALLOWED)('mirrors and allows %j', (sql) => {
    expect([isMirrored(sql), statementAllowed(sql)]).toEqual([true, true]);
  });
  it.each(NOT_MIRRORED)('does not mirror %j', (sql) => {
    expect([isMirrored(sql), statementAllowed(sql)]).toEqual([false, false]);
  });
  it.each(REFUSED)('mirrors but refuses %j', (sql) => {
    expect([isMirrored(sql), statementAllowed(sql)]).toEqual([true, false]);
  });
});
