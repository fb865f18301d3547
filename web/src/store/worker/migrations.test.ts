import { describe, expect, it } from 'vitest';
import { MIGRATIONS, readSchemaVersion, runMigrations } from './migrations';
import { openMemoryDatabase } from './sqlite';

const tableNames = (rows: unknown[][]) => rows.map((r) => r[0]).sort();

describe('runMigrations', () => {
  it('builds every table of a new database and records the last version as JSON', async () => {
    const { handle } = await openMemoryDatabase();
    expect(runMigrations(handle)).toBe(7);
    expect(handle.rows("SELECT value FROM meta WHERE key = 'schema_version'")).toEqual([['7']]);
    const tables = tableNames(
      handle.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'search\\_fts\\_%' ESCAPE '\\'"),
    );
    expect(tables).toEqual(['blob', 'doc_snapshot', 'doc_update', 'meta', 'page_link', 'request_key', 'search_fts', 'search_state']);
    const indexes = tableNames(handle.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    // Migration 4 drops the old search_state and with it search_state_workspace; the new primary key
    // (workspace_id, page_id) serves lookups by workspace instead.
    expect(indexes).toEqual(['page_link_target', 'search_state_database']);
  });

  it('runs nothing on a database that is up to date', async () => {
    const { handle } = await openMemoryDatabase();
    runMigrations(handle);
    handle.run("INSERT INTO meta (key, value) VALUES ('x', '1')");
    expect(runMigrations(handle)).toBe(7);
    expect(handle.rows("SELECT value FROM meta WHERE key = 'x'")).toEqual([['1']]);
  });

  it('brings a version 3 database forward and keeps its search rows with every column', async () => {
    const { handle } = await openMemoryDatabase();
    expect(runMigrations(handle, MIGRATIONS.slice(0, 3))).toBe(3);
    handle.run(
      "INSERT INTO search_state (page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max) VALUES ('p1', 'w1', 4, 'Tea', 1, 0, 99, 7, 9)",
    );
    expect(readSchemaVersion(handle)).toBe(3);
    expect(runMigrations(handle)).toBe(7);
    expect(handle.rows('SELECT * FROM search_state')).toEqual([['p1', 'w1', 4, 'Tea', 1, 0, 99, 7, 9, null]]);
    // migration 4 keys the rows by workspace and page, so the same page id may live in two workspaces
    handle.run("INSERT INTO search_state (page_id, workspace_id, indexed_seq) VALUES ('p1', 'w2', 1)");
    expect(handle.rows('SELECT count(*) FROM search_state')).toEqual([[2]]);
  });

  it('rolls back a failing migration, keeps the ones before it and reports the SQLite error', async () => {
    const { handle } = await openMemoryDatabase();
    const broken = [...MIGRATIONS.slice(0, 2), { version: 3, sql: 'CREATE TABLE half (a); SELECT * FROM missing_table' }];
    expect(() => runMigrations(handle, broken)).toThrow(/no such table: missing_table/);
    expect(readSchemaVersion(handle)).toBe(2);
    expect(handle.rows("SELECT name FROM sqlite_master WHERE name = 'half'")).toEqual([]);
    expect(runMigrations(handle)).toBe(7);
  });

  it('reads version 0 from an empty database', async () => {
    const { handle } = await openMemoryDatabase();
    expect(readSchemaVersion(handle)).toBe(0);
  });
});

describe('the full-text table', () => {
  it.each([['cafe'], ['ca*'], ['CAFÉ'], ['caf*']])('finds "Café" for %s', async (query) => {
    const { handle } = await openMemoryDatabase();
    runMigrations(handle);
    handle.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES ('', 'Café au lait', 'p', 'b', 'w')");
    handle.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES ('', 'Cabbage', 'p', 'c', 'w')");
    const hits = handle.rows('SELECT block_id FROM search_fts WHERE search_fts MATCH ?', [query]);
    expect(hits.map((h) => h[0])).toContain('b');
  });
});
