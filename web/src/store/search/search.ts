// Full-text search of one workspace. The query text becomes a list of quoted terms and reaches MATCH only as a bound
// parameter, so no FTS5 syntax a person types (NEAR, column filters, quotes, stars) ever means anything.
//
// Rank: bm25 with title matches weighing 10 and body matches 1, halved for an archived page (bm25 is negative:
// smaller is better), then the newer page first, then the older row. A short prefix matches most rows, and reading
// each match's stored columns and page state costs more than scoring it, so the scoring runs on the index alone: the
// best rows by bare bm25 are the only candidates looked up. Halving only ever moves a row down, so a row left out
// ranks no better than the worst candidate's bare bm25; the rows that rank better come from the candidates, those
// that rank exactly that are read by that very score, and the answer is the one ranking every match would give.
// Snippets are made last, for the rows kept. While the store holds fewer matches than the candidates, that road costs
// more than ranking every match with its page state and snippet, so one statement counts the matches up to the
// candidates and does that instead.
import type { SearchHit } from '../protocol';
import type { DbHandle, SqlRow, SqlValue } from '../worker/db-handle';
import { clampLimit } from './query-limit';
import { MATCH_CLOSE, MATCH_OPEN, readMarkedSnippet } from './snippet';
import { ftsQuote, wordRuns } from './words';

const MAX_TERMS = 12;
const HITS_PER_PAGE = 3;
/** Candidates per wanted row: many rows score alike, and a cut through such a group costs a second read. */
const CANDIDATE_FACTOR = 25;

const SNIPPET_AT = (open: number, close: number) => `snippet(search_fts, -1, ?${open}, ?${close}, '…', 16)`;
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

// ?1 match, ?2 workspace, ?3 rows, ?4 candidates, ?5 and ?6 the snippet marks. While the store holds fewer matches
// than the candidates, every match ranked with its page state and its snippet, in one statement; else one row of
// nulls, and the candidates are read instead. (Counting stops at the candidates, so a short prefix costs little.)
const SMALL_SQL = `WITH n(c) AS MATERIALIZED (SELECT count(*) FROM (SELECT 1 FROM search_fts WHERE search_fts MATCH ?1 LIMIT ?4))
     SELECT * FROM (
       SELECT f.rowid, ${SNIPPET_AT(5, 6)}, f.page_id, f.block_id, s.title, s.updated_at,
              bm25(search_fts, 10.0, 1.0) * ${ARCHIVED_FACTOR} AS rank
         FROM n CROSS JOIN search_fts f ${PAGE_STATE}
        WHERE n.c < ?4 AND search_fts MATCH ?1 AND f.workspace_id = ?2 AND s.trashed = 0
        ORDER BY rank, s.updated_at DESC, f.rowid
        LIMIT ?3)
     UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM n WHERE c >= ?4`;

// ?1 match, ?2 workspace, ?3 rows: every match ranked with its page state.
const RANK_ALL_SQL = `SELECT f.rowid, 0, f.page_id, f.block_id, s.title, s.updated_at,
            bm25(search_fts, 10.0, 1.0) * ${ARCHIVED_FACTOR} AS rank
       FROM search_fts f ${PAGE_STATE}
      WHERE search_fts MATCH ?1 AND f.workspace_id = ?2 AND s.trashed = 0
      ORDER BY rank, s.updated_at DESC, f.rowid
      LIMIT ?3`;

// ?3 match, ?4 and ?5 the lowest and highest row, then the rows: one pass over the match within that range. (A
// lookup per row would expand a one-letter prefix again for each.)
// The id list is padded to a power of two by repeating an id, so a handful of statement texts serve every count and
// stay in the statement caches instead of pushing everything else out of them.
const snippetSlots = (rows: number) => 2 ** Math.ceil(Math.log2(Math.max(1, rows)));

const snippetsSql = (rows: number) =>
  `SELECT rowid, ${SNIPPET_AT(1, 2)} FROM search_fts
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

/** The rows shown: best first, at most three of a page. */
function shownRows(entries: Iterable<Ranked>, limit: number): Ranked[] {
  const kept: Ranked[] = [];
  const perPage = new Map<string, number>();
  for (const entry of entries) {
    if (kept.length >= limit) break;
    const page = String(entry.pageId);
    const count = perPage.get(page) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(page, count + 1);
    kept.push(entry);
  }
  return kept;
}

const markedById = (rows: SqlRow[]) => new Map(rows.map(([id, text]) => [Number(id), String(text ?? '')]));

function* searchSteps(workspaceId: string, query: string, options: { limit?: number }): Steps<SearchHit[]> {
  const match = searchMatchExpression(typeof query === 'string' ? query : '');
  if (match === null) return [];
  const limit = clampLimit(options.limit, 20, 100);
  const wanted = limit * 4;
  const small = yield [SMALL_SQL, [match, String(workspaceId), wanted, wanted * CANDIDATE_FACTOR, MATCH_OPEN, MATCH_CLOSE]];
  const many = small.length === 1 && small[0][0] === null;
  const kept = shownRows(many ? yield* rankedRows(match, String(workspaceId), wanted) : small.map(ranked), limit);
  if (kept.length === 0) return [];
  let snippets = markedById(small);
  if (many) {
    const ids = kept.map((entry) => entry.id);
    const slots = snippetSlots(ids.length);
    const padded = [...ids, ...Array<number>(slots - ids.length).fill(ids[0])];
    snippets = markedById(yield [snippetsSql(slots), [MATCH_OPEN, MATCH_CLOSE, match, Math.min(...ids), Math.max(...ids), ...padded]]);
  }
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
