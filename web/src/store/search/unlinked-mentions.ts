// Blocks of other pages that spell out a page's title without linking to it. FTS5 finds candidate rows by phrase;
// the folded word comparison then keeps only real in-a-row occurrences, as the tokenizer's notion of a word is not
// quite ours.
import { JOURNAL_ID_PREFIX } from '../../model/journal-date';
import type { UnlinkedMention } from '../protocol';
import type { DbHandle } from '../worker/db-handle';
import { clampLimit } from './query-limit';
import { MATCH_CLOSE, MATCH_OPEN, readMarkedSnippet } from './snippet';
import { STOP_WORDS, foldWord, wordRuns } from './words';

const MAX_TITLE_WORDS = 12;
const MIN_TITLE_LENGTH = 3;

const MENTIONS_SQL = `SELECT f.page_id, f.block_id, snippet(search_fts, 1, ?1, ?2, '…', 16), f.body
       FROM search_fts f
       JOIN search_state s ON s.workspace_id = f.workspace_id AND s.page_id = f.page_id
      WHERE search_fts MATCH ?3 AND f.workspace_id = ?4 AND s.trashed = 0 AND f.page_id != ?5
        AND NOT EXISTS (
          SELECT 1 FROM page_link l
           WHERE l.workspace_id = f.workspace_id AND l.source_id = f.page_id
             AND l.block_id IS f.block_id AND l.target_id = ?5)
      LIMIT ?6`;

/** The words of a title worth looking for, or null for journals, very short titles and single common words. */
export function titleTerms(pageId: string, title: string): string[] | null {
  if (pageId.startsWith(JOURNAL_ID_PREFIX)) return null;
  const trimmed = title.normalize('NFC').trim();
  // Counted in characters, not UTF-16 units.
  if ([...trimmed].length < MIN_TITLE_LENGTH) return null;
  const terms = wordRuns(trimmed);
  if (terms.length === 0 || terms.length > MAX_TITLE_WORDS) return null;
  if (terms.length === 1 && STOP_WORDS.has(foldWord(terms[0]))) return null;
  return terms;
}

function containsInARow(words: string[], terms: string[]): boolean {
  for (let start = 0; start + terms.length <= words.length; start++) {
    if (terms.every((term, i) => words[start + i] === term)) return true;
  }
  return false;
}

export function unlinkedMentions(
  db: DbHandle,
  workspaceId: string,
  pageId: string,
  options: { limit?: number } = {},
): UnlinkedMention[] {
  const limit = clampLimit(options.limit, 50, 200);
  const titleRow = db.rows('SELECT title FROM search_state WHERE workspace_id = ? AND page_id = ?', [workspaceId, pageId]);
  if (titleRow.length === 0) return [];
  const terms = titleTerms(pageId, String(titleRow[0][0]));
  if (terms === null) return [];
  const phrase = 'body : "' + terms.map((term) => term.replace(/"/g, '""')).join(' ') + '"';
  const folded = terms.map(foldWord);
  const mentions: UnlinkedMention[] = [];
  for (const [sourceId, blockId, marked, body] of db.rows(MENTIONS_SQL, [
    MATCH_OPEN,
    MATCH_CLOSE,
    phrase,
    workspaceId,
    pageId,
    limit * 4,
  ])) {
    if (mentions.length >= limit) break;
    if (blockId === null) continue;
    if (!containsInARow(wordRuns(String(body)).map(foldWord), folded)) continue;
    mentions.push({ sourceId: String(sourceId), blockId: String(blockId), ...readMarkedSnippet(String(marked ?? '')) });
  }
  return mentions;
}
