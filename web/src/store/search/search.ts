// Full-text search of one workspace. The query text becomes a list of quoted terms and reaches MATCH only as a bound
// parameter, so no FTS5 syntax a person types (NEAR, column filters, quotes, stars) ever means anything.
//
// Rank: bm25 with title matches weighing 10 and body matches 1, halved for an archived page (bm25 is negative:
// smaller is better), then the newer page first, then the older row. A short prefix matches most rows, and reading
// each match's stored columns and page state costs more than scoring it, so the scoring runs on the index alone and
// only the best rows by bare bm25 are looked up: every match scoring no worse than the one at a candidate count, so
// rows that tie there come in whole. Halving only ever moves a row down, so a row left out ranks worse than that
// score; once enough looked-up rows rank no worse than it, they hold the answer ranking every match would give.
// Otherwise (the workspace holds few of the store's best rows, or they are archived) the statement answers so and
// runs again with more candidates, at last with all of them. Ranking, the rows per page and the snippets of the rows
// shown all stay in the one statement: handing rows to the caller costs more than ranking them.
import type { SearchHit } from '../protocol';
import type { DbHandle, SqlRow, SqlValue } from '../worker/db-handle';
import { clampLimit } from './query-limit';
import { MATCH_CLOSE, MATCH_OPEN, readMarkedSnippet } from './snippet';
import { ftsQuote, wordRuns } from './words';

const MAX_TERMS = 12;
const HITS_PER_PAGE = 3;
/** Candidates per row shown, tried in turn: most searches are answered by the first; the last takes every match. */
const CANDIDATE_FACTORS = [2, 100, Infinity];

const ARCHIVED_FACTOR = `CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END`;

// ?1 match, ?2 workspace, ?3 rows ranked, ?4 candidates, ?5 rows shown, ?6 and ?7 the snippet marks. Each row says
// whether the candidates tell the answer, then holds a row shown with its snippet, in row order; when they cannot
// tell, or nothing is shown, one row with nulls after the first column. The rows ranking no worse than the bound come
// first in the whole order and are known; the answer stands once the rows it needs are among them.
// A row's place among its page's rows counts the same over the rows ranked as over every candidate, so it is counted
// among those few rows (a page's rows share its age): window functions over the candidates cost more than the lookups
// that find them.
// The cross joins keep each match scan outermost: a lookup inside a loop would expand a short prefix again for every
// row. A candidate's page is read from the index's own stored row by id (c2 page_id, c4 workspace_id): a lookup
// through the full-text table opens a cursor of its own each time.
// The snippets' pass takes every match and keeps the rows shown: bounding it by their smallest and largest id costs
// the index more than it saves, as the rows shown lie all over it.
// Rows of a WITH table are counted by a column: the native store's statement check takes count(*) of one for a
// read of a table it does not know, and refuses it.
const SEARCH_SQL = `WITH m(id, r) AS MATERIALIZED (
         SELECT rowid, bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1),
       bound(t) AS MATERIALIZED (SELECT (SELECT r FROM m ORDER BY r LIMIT 1 OFFSET ?4 - 1)),
       ranked AS MATERIALIZED (
         SELECT m.id, m.r * ${ARCHIVED_FACTOR} AS rank, s.updated_at, s.page_id, s.title
           FROM bound CROSS JOIN m CROSS JOIN search_fts_content f
           JOIN search_state s ON s.page_id = f.c2 AND s.workspace_id = f.c4
          WHERE (bound.t IS NULL OR m.r <= bound.t) AND f.id = m.id AND f.c4 = ?2 AND s.trashed = 0
          ORDER BY rank, s.updated_at DESC, m.id LIMIT ?3),
       shown AS MATERIALIZED (
         SELECT * FROM ranked a
          WHERE (SELECT count(b.id) FROM ranked b
                  WHERE b.page_id = a.page_id AND (b.rank < a.rank OR (b.rank = a.rank AND b.id < a.id))) < ${HITS_PER_PAGE}
          ORDER BY rank, updated_at DESC, id LIMIT ?5),
       exact(ok) AS MATERIALIZED (
         SELECT coalesce(t IS NULL
             OR ((SELECT count(id) FROM shown) = ?5 AND (SELECT max(rank) FROM shown) <= t)
             OR ((SELECT count(id) FROM ranked) = ?3 AND (SELECT max(rank) FROM ranked) <= t), 0)
           FROM bound)
     SELECT exact.ok, hit.* FROM exact LEFT JOIN (
       SELECT shown.id, snippet(search_fts, -1, ?6, ?7, '…', 16), shown.page_id, search_fts.block_id, shown.title,
              shown.updated_at, shown.rank
         FROM search_fts CROSS JOIN shown ON shown.id = search_fts.rowid
        WHERE search_fts MATCH ?1) hit
       ON exact.ok`;

interface Shown {
  id: number;
  rank: number;
  updatedAt: number;
  hit: SearchHit;
}

const byRank = (a: Shown, b: Shown) => a.rank - b.rank || b.updatedAt - a.updatedAt || a.id - b.id;

function shown([, id, marked, pageId, blockId, title, updatedAt, rank]: SqlRow): Shown {
  const { snippet, ranges } = readMarkedSnippet(String(marked ?? ''));
  const hit: SearchHit = {
    pageId: String(pageId),
    blockId: blockId === null ? null : String(blockId),
    title: String(title),
    snippet,
    ranges,
    score: -Number(rank),
  };
  return { id: Number(id), rank: Number(rank), updatedAt: Number(updatedAt), hit };
}

/** The MATCH expression of a query: up to 12 quoted word runs, the last one a prefix; null when there is none. */
export function searchMatchExpression(query: string): string | null {
  const terms = wordRuns(query).slice(0, MAX_TERMS);
  if (terms.length === 0) return null;
  return terms.map((term, i) => ftsQuote(term) + (i === terms.length - 1 ? '*' : '')).join(' ');
}

/** One statement to run, and what its rows are given back as. */
type Read = readonly [sql: string, values: readonly SqlValue[]];
type Steps<T> = Generator<Read, T, SqlRow[]>;

function* searchSteps(workspaceId: string, query: string, options: { limit?: number }): Steps<SearchHit[]> {
  const match = searchMatchExpression(typeof query === 'string' ? query : '');
  if (match === null) return [];
  const limit = clampLimit(options.limit, 20, 100);
  // The rows shown are the first of these, at most three of a page.
  const wanted = limit * 4;
  for (const factor of CANDIDATE_FACTORS) {
    const candidates = Number.isFinite(factor) ? limit * factor : Number.MAX_SAFE_INTEGER;
    const rows = yield [SEARCH_SQL, [match, String(workspaceId), wanted, candidates, limit, MATCH_OPEN, MATCH_CLOSE]];
    if (!rows[0][0]) continue;
    if (rows[0][1] === null) return [];
    return rows.map(shown).sort(byRank).map((entry) => entry.hit);
  }
  throw new Error('search: every match ranked and still no answer');
}

export function search(db: DbHandle, workspaceId: string, query: string, options: { limit?: number } = {}): SearchHit[] {
  const steps = searchSteps(workspaceId, query, options);
  for (let step = steps.next(); ; ) {
    if (step.done) return step.value;
    step = steps.next(db.rows(step.value[0], step.value[1]));
  }
}

/** A read that stops when the signal fires, failing with SEARCH_CANCELLED. */
export type CancellableRead = (sql: string, values: readonly SqlValue[], signal: AbortSignal) => Promise<SqlRow[]>;

/** `search` with its statements read through `read`, so a newer search can stop the one running. */
export async function searchCancellable(
  read: CancellableRead,
  signal: AbortSignal,
  workspaceId: string,
  query: string,
  options: { limit?: number } = {},
): Promise<SearchHit[]> {
  const steps = searchSteps(workspaceId, query, options);
  for (let step = steps.next(); ; ) {
    if (step.done) return step.value;
    step = steps.next(await read(step.value[0], step.value[1], signal));
  }
}
