// The statements the indexer writes search_fts, search_state and page_link with. A page's rows in search_fts are
// contiguous (its title row first), so search_state's row_min..row_max is enough to remove them again.
import { indexDocName, kindPrefix, workspaceIdOf } from '../../model/doc-name';
import type { DbHandle, SqlValue } from '../worker/db-handle';
import type { ExtractedBlock, ExtractedLink } from './extract-page';

export interface StateRow {
  pageId: string;
  indexedSeq: number;
  title: string;
  archived: boolean;
  trashed: boolean;
  updatedAt: number;
  rowMin: number;
  rowMax: number;
}

export interface StateValues {
  workspaceId: string;
  pageId: string;
  indexedSeq: number;
  title: string;
  archived: boolean;
  updatedAt: number;
  rowMin: number;
  rowMax: number;
}

const STATE_COLUMNS = 'page_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max';

function stateRow(row: SqlValue[]): StateRow {
  return {
    pageId: String(row[0]),
    indexedSeq: Number(row[1]),
    title: String(row[2]),
    archived: Number(row[3]) === 1,
    trashed: Number(row[4]) === 1,
    updatedAt: Number(row[5]),
    rowMin: Number(row[6]),
    rowMax: Number(row[7]),
  };
}

export class IndexTables {
  constructor(private readonly db: DbHandle) {}

  /** The larger of the snapshot's seq and the highest update seq; 0 when the document has neither. */
  docSeq(name: string): number {
    const [row] = this.db.rows(
      `SELECT max(coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0),
                  coalesce((SELECT max(seq) FROM doc_update WHERE name = ?1), 0))`,
      [name],
    );
    return Number(row?.[0] ?? 0);
  }

  hasSnapshot(name: string): boolean {
    return this.db.rows('SELECT 1 FROM doc_snapshot WHERE name = ?', [name]).length > 0;
  }

  state(workspaceId: string, pageId: string): StateRow | undefined {
    const [row] = this.db.rows(`SELECT ${STATE_COLUMNS} FROM search_state WHERE workspace_id = ? AND page_id = ?`, [
      workspaceId,
      pageId,
    ]);
    return row ? stateRow(row) : undefined;
  }

  statesOf(workspaceId: string): Map<string, StateRow> {
    const rows = this.db.rows(`SELECT ${STATE_COLUMNS} FROM search_state WHERE workspace_id = ?`, [workspaceId]);
    return new Map(rows.map((row) => [String(row[0]), stateRow(row)]));
  }

  /** Pages not trashed whose indexed seq is not their document's seq (changed while nothing indexed them). */
  stalePages(workspaceId: string): string[] {
    return this.db
      .rows(
        `SELECT s.page_id FROM search_state s
          WHERE s.workspace_id = ?1 AND s.trashed = 0
            AND s.indexed_seq != max(
              coalesce((SELECT seq FROM doc_snapshot WHERE name = ?2 || s.page_id), 0),
              coalesce((SELECT max(seq) FROM doc_update WHERE name = ?2 || s.page_id), 0))`,
        [workspaceId, kindPrefix(workspaceId, 'page')],
      )
      .map((row) => String(row[0]));
  }

  hasAnyState(): boolean {
    return this.db.rows('SELECT 1 FROM search_state LIMIT 1').length > 0;
  }

  /** Workspaces that have an index document. */
  indexedWorkspaces(): string[] {
    return this.db
      .rows(
        `SELECT name FROM doc_snapshot WHERE name LIKE 'ws:%:index'
         UNION SELECT DISTINCT name FROM doc_update WHERE name LIKE 'ws:%:index'`,
      )
      .map((row) => String(row[0]))
      .filter((name) => workspaceIdOf(name) !== '' && name === indexDocName(workspaceIdOf(name)))
      .map(workspaceIdOf);
  }

  removeRows(pageId: string, row: StateRow): void {
    if (row.rowMax < row.rowMin) return;
    this.db.run('DELETE FROM search_fts WHERE rowid BETWEEN ? AND ? AND page_id = ?', [row.rowMin, row.rowMax, pageId]);
  }

  /** Deletes the page's links; true when it had any. */
  removeLinks(workspaceId: string, pageId: string): boolean {
    const [row] = this.db.rows('SELECT count(*) FROM page_link WHERE workspace_id = ? AND source_id = ?', [
      workspaceId,
      pageId,
    ]);
    if (Number(row?.[0] ?? 0) === 0) return false;
    this.db.run('DELETE FROM page_link WHERE workspace_id = ? AND source_id = ?', [workspaceId, pageId]);
    return true;
  }

  insertLinks(workspaceId: string, pageId: string, links: ExtractedLink[]): void {
    links.forEach((link, ord) => {
      this.db.run(
        'INSERT INTO page_link (workspace_id, source_id, ord, target_id, kind, block_id, context) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [workspaceId, pageId, ord, link.target, link.kind, link.blockId, link.context],
      );
    });
  }

  /** Inserts the title row and returns its rowid. */
  insertTitleRow(workspaceId: string, pageId: string, title: string): number {
    this.db.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES (?, '', ?, NULL, ?)", [
      title,
      pageId,
      workspaceId,
    ]);
    return this.lastRowid();
  }

  /** Inserts block rows and returns the last rowid, or `fallback` when there were none. */
  insertBlockRows(workspaceId: string, pageId: string, blocks: ExtractedBlock[], fallback: number): number {
    for (const block of blocks) {
      this.db.run("INSERT INTO search_fts (title, body, page_id, block_id, workspace_id) VALUES ('', ?, ?, ?, ?)", [
        block.text,
        pageId,
        block.blockId,
        workspaceId,
      ]);
    }
    return blocks.length > 0 ? this.lastRowid() : fallback;
  }

  setTitleRow(rowid: number, title: string): void {
    this.db.run('UPDATE search_fts SET title = ? WHERE rowid = ?', [title, rowid]);
  }

  upsertState(values: StateValues): void {
    this.db.run(
      `INSERT INTO search_state (page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max, database_id)
       VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, NULL)
       ON CONFLICT(workspace_id, page_id) DO UPDATE SET
         page_id = excluded.page_id, workspace_id = excluded.workspace_id, indexed_seq = excluded.indexed_seq,
         title = excluded.title, archived = excluded.archived, trashed = 0, updated_at = excluded.updated_at,
         row_min = excluded.row_min, row_max = excluded.row_max, database_id = NULL`,
      [
        values.pageId,
        values.workspaceId,
        values.indexedSeq,
        values.title,
        values.archived ? 1 : 0,
        values.updatedAt,
        values.rowMin,
        values.rowMax,
      ],
    );
  }

  markTrashed(workspaceId: string, pageId: string): void {
    this.db.run('UPDATE search_state SET trashed = 1, row_min = 0, row_max = -1 WHERE workspace_id = ? AND page_id = ?', [
      workspaceId,
      pageId,
    ]);
  }

  updateStateInfo(workspaceId: string, pageId: string, title: string, archived: boolean, updatedAt: number): void {
    this.db.run('UPDATE search_state SET title = ?, archived = ?, updated_at = ? WHERE workspace_id = ? AND page_id = ?', [
      title,
      archived ? 1 : 0,
      updatedAt,
      workspaceId,
      pageId,
    ]);
  }

  deleteState(workspaceId: string, pageId: string): void {
    this.db.run('DELETE FROM search_state WHERE workspace_id = ? AND page_id = ?', [workspaceId, pageId]);
  }

  getMeta(key: string): unknown {
    const [row] = this.db.rows('SELECT value FROM meta WHERE key = ?', [key]);
    if (!row) return undefined;
    try {
      return JSON.parse(String(row[0]));
    } catch {
      return undefined;
    }
  }

  setMeta(key: string, value: unknown): void {
    this.db.run('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', [key, JSON.stringify(value)]);
  }

  deleteMeta(key: string): void {
    this.db.run('DELETE FROM meta WHERE key = ?', [key]);
  }

  private lastRowid(): number {
    return Number(this.db.rows('SELECT last_insert_rowid()')[0][0]);
  }
}
