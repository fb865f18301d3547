// Full-text search of one workspace. The query text becomes a list of quoted terms and reaches MATCH only as a bound
// parameter, so no FTS5 syntax a person types (NEAR, column filters, quotes, stars) ever means anything.
import type { SearchHit } from '../protocol';
import type { DbHandle } from '../worker/db-handle';
import { clampLimit } from './query-limit';
import { MATCH_CLOSE, MATCH_OPEN, readMarkedSnippet } from './snippet';
import { ftsQuote, wordRuns } from './words';

const MAX_TERMS = 12;
const HITS_PER_PAGE = 3;

// Title matches weigh 10, body matches 1; an archived page's rank is halved (bm25 is negative: smaller is better).
const SEARCH_SQL = `SELECT search_fts.page_id, search_fts.block_id, s.title,
            snippet(search_fts, -1, ?1, ?2, '…', 16),
            bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank
       FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
      WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0
      ORDER BY rank, s.updated_at DESC
      LIMIT ?5`;

/** The MATCH expression of a query: up to 12 quoted word runs, the last one a prefix; null when there is none. */
export function searchMatchExpression(query: string): string | null {
  const terms = wordRuns(query).slice(0, MAX_TERMS);
  if (terms.length === 0) return null;
  return terms.map((term, i) => ftsQuote(term) + (i === terms.length - 1 ? '*' : '')).join(' ');
}

export function search(db: DbHandle, workspaceId: string, query: string, options: { limit?: number } = {}): SearchHit[] {
  const match = searchMatchExpression(typeof query === 'string' ? query : '');
  if (match === null) return [];
  const limit = clampLimit(options.limit, 20, 100);
  const rows = db.rows(SEARCH_SQL, [MATCH_OPEN, MATCH_CLOSE, match, workspaceId, limit * 4]);
  const hits: SearchHit[] = [];
  const perPage = new Map<string, number>();
  for (const [pageId, blockId, title, marked, rank] of rows) {
    if (hits.length >= limit) break;
    const page = String(pageId);
    const count = perPage.get(page) ?? 0;
    if (count >= HITS_PER_PAGE) continue;
    perPage.set(page, count + 1);
    const { snippet, ranges } = readMarkedSnippet(String(marked ?? ''));
    hits.push({
      pageId: page,
      blockId: blockId === null ? null : String(blockId),
      title: String(title),
      snippet,
      ranges,
      score: -Number(rank),
    });
  }
  return hits;
}
