// Full-text search of one workspace. The query text becomes a list of quoted terms and reaches MATCH only as a bound
// parameter, so no FTS5 syntax a person types (NEAR, column filters, quotes, stars) ever means anything.
//
// Rank: bm25 with title matches weighing 10 and body matches 1, halved for an archived page (bm25 is negative:
// smaller is better), then the newer page first, then the older row. A short prefix matches most rows, and reading
// each match's stored columns and page state costs more than scoring it, so the scoring runs on the index alone: the
// best rows by bare bm25 are the only candidates looked up. Halving only ever moves a row down, so a row left out
// ranks no better than the worst candidate's bare bm25; the rows that rank better come from the candidates, those
// that rank exactly that are read by that very score, and the answer is the one ranking every match would give.
// Snippets are made last, for the rows kept. A workspace with few of the store's matches ranks every match with its
// page state in one statement.
import type { SearchHit } from '../protocol';
import type { DbHandle, SqlRow, SqlValue } from '../worker/db-handle';
import { clampLimit } from './query-limit';
import { MATCH_CLOSE, MATCH_OPEN, readMarkedSnippet } from './snippet';
import { ftsQuote, wordRuns } from './words';

const MAX_TERMS = 12;
const HITS_PER_PAGE = 3;
/** Candidates per wanted row: many rows score alike, and a cut through such a group costs a second read. */
const CANDIDATE_FACTOR = 25;

const SNIPPET = `snippet(search_fts, -1, ?1, ?2, '…', 16)`;
const ARCHIVED_FACTOR = `CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END`;
const PAGE_STATE = `JOIN search_state s ON s.page_id = f.page_id AND s.workspace_id = f.workspace_id`;

// ?1 match, ?2 workspace, ?3 candidates. The best candidates by bare bm25 as [id, bare, page, block, title,
// updated_at, rank]; one of another workspace, of a trashed page or without page state has no page.
const CANDIDATES_SQL = `WITH cand(id, r) AS MATERIALIZED (
         SELECT rowid, bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1 ORDER BY 2, 1 LIMIT ?3)
     SELECT cand.id, cand.r, s.page_id, f.block_id, s.title, s.updated_at, cand.r * ${ARCHIVED_FACTOR}
       FROM cand CROSS JOIN search_fts f
       LEFT JOIN search_state s ON f.workspace_id = ?2 AND s.workspace_id = ?2 AND s.page_id = f.page_id AND s.trashed = 0
      WHERE f.rowid = cand.id`;

// ?1 match, ?2 workspace, ?3 rows, ?4 a bare bm25: kept rows of live pages that score exactly that, newer first.
const TIED_SQL = `WITH tied(id) AS MATERIALIZED (
         SELECT rowid FROM search_fts WHERE search_fts MATCH ?1 AND bm25(search_fts, 10.0, 1.0) = ?4)
     SELECT tied.id, ?4, f.page_id, f.block_id, s.title, s.updated_at, ?4
       FROM tied CROSS JOIN search_fts f ${PAGE_STATE}
      WHERE f.rowid = tied.id AND f.workspace_id = ?2 AND s.trashed = 0 AND s.archived = 0
      ORDER BY s.updated_at DESC, tied.id
      LIMIT ?3`;

// ?1 match, ?2 workspace, ?3 rows: every match ranked with its page state.
const RANK_ALL_SQL = `SELECT f.rowid, 0, f.page_id, f.block_id, s.title, s.updated_at,
            bm25(search_fts, 10.0, 1.0) * ${ARCHIVED_FACTOR} AS rank
       FROM search_fts f ${PAGE_STATE}
      WHERE search_fts MATCH ?1 AND f.workspace_id = ?2 AND s.trashed = 0
      ORDER BY rank, s.updated_at DESC, f.rowid
      LIMIT ?3`;

// ?3 match, ?4 and ?5 the lowest and highest row, then the rows: one pass over the match within that range. (A
// lookup per row would expand a one-letter prefix again for each.)
const snippetsSql = (rows: number) =>
  `SELECT rowid, ${SNIPPET} FROM search_fts
    WHERE search_fts MATCH ?3 AND rowid >= ?4 AND rowid <= ?5
      AND +rowid IN (${Array.from({ length: rows }, (_, i) => `?${i + 6}`).join(', ')})`;

interface Ranked {
  id: number;
  rank: number;
  updatedAt: number;
  pageId: SqlValue;
  blockId: SqlValue;
  title: SqlValue;
}

const byRank = (a: Ranked, b: Ranked) => a.rank - b.rank || b.updatedAt - a.updatedAt || a.id - b.id;

const ranked = ([id, , pageId, blockId, title, updatedAt, rank]: SqlValue[]): Ranked => ({
  id: Number(id),
  rank: Number(rank),
  updatedAt: Number(updatedAt),
  pageId,
  blockId,
  title,
});

/** The MATCH expression of a query: up to 12 quoted word runs, the last one a prefix; null when there is none. */
export function searchMatchExpression(query: string): string | null {
  const terms = wordRuns(query).slice(0, MAX_TERMS);
  if (terms.length === 0) return null;
  return terms.map((term, i) => ftsQuote(term) + (i === terms.length - 1 ? '*' : '')).join(' ');
}

/** One statement to run, and what its rows are given back as. */
type Read = readonly [sql: string, values: readonly SqlValue[]];
type Steps<T> = Generator<Read, T, SqlRow[]>;

/** The best `wanted` rows from the candidates, or null when rows outside them could still rank among those. */
function* rankCandidates(match: string, workspaceId: string, wanted: number): Steps<Ranked[] | null> {
  const count = wanted * CANDIDATE_FACTOR;
  const candidates = yield [CANDIDATES_SQL, [match, workspaceId, count]];
  const kept = candidates.filter((row) => row[2] !== null).map(ranked).sort(byRank);
  if (candidates.length < count) return kept.slice(0, wanted);
  // Every row left out has a bare bm25 no better than the last candidate's, so none ranks better than it.
  const worstBare = Math.max(...candidates.map((row) => Number(row[1])));
  const better = kept.filter((entry) => entry.rank < worstBare);
  if (better.length >= wanted) return better.slice(0, wanted);
  if (!(worstBare < 0)) return null;
  // Rows that rank exactly as the last candidate are told apart by their page's age, and some of them may have been
  // left out: live pages that score it, read in full, and archived ones that score twice it, all among candidates.
  const need = wanted - better.length;
  const tied = (yield [TIED_SQL, [match, workspaceId, need, worstBare]]).map(ranked);
  const tiedIds = new Set(tied.map((entry) => entry.id));
  const atBound = [...tied, ...kept.filter((entry) => entry.rank === worstBare && !tiedIds.has(entry.id))].sort(byRank);
  if (atBound.length < need) return null;
  return [...better, ...atBound.slice(0, need)];
}

function* rankedRows(match: string, workspaceId: string, wanted: number): Steps<Ranked[]> {
  return (yield* rankCandidates(match, workspaceId, wanted)) ?? (yield [RANK_ALL_SQL, [match, workspaceId, wanted]]).map(ranked);
}

function* searchSteps(workspaceId: string, query: string, options: { limit?: number }): Steps<SearchHit[]> {
  const match = searchMatchExpression(typeof query === 'string' ? query : '');
  if (match === null) return [];
  const limit = clampLimit(options.limit, 20, 100);
  const kept: Ranked[] = [];
  const perPage = new Map<string, number>();
  for (const entry of yield* rankedRows(match, String(workspaceId), limit * 4)) {
    if (kept.length >= limit) break;
    const page = String(entry.pageId);
    const count = perPage.get(page) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(page, count + 1);
    kept.push(entry);
  }
  if (kept.length === 0) return [];
  const ids = kept.map((entry) => entry.id);
  const marked = yield [snippetsSql(ids.length), [MATCH_OPEN, MATCH_CLOSE, match, Math.min(...ids), Math.max(...ids), ...ids]];
  const snippets = new Map(marked.map(([id, text]) => [Number(id), String(text ?? '')]));
  return kept.map((entry) => {
    const { snippet, ranges } = readMarkedSnippet(snippets.get(entry.id) ?? '');
    return {
      pageId: String(entry.pageId),
      blockId: entry.blockId === null ? null : String(entry.blockId),
      title: String(entry.title),
      snippet,
      ranges,
      score: -entry.rank,
    };
  });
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
