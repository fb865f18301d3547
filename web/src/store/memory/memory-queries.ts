// Search and link queries answered by reading the page documents themselves, for the store that has no SQLite.
// The records and limits are those of the SQL queries; only the ranking is this store's own (see `search`).
import * as Y from 'yjs';
import { indexDocName, kindPrefix, parseDocName } from '../../model/doc-name';
import type { Backlink, LinkEdge, SearchHit, UnlinkedMention } from '../protocol';
import { extractPage, type ExtractedPage } from '../search/extract-page';
import { mergeLinks } from '../search/link-graph';
import { allPageInfos, type PageInfo } from '../search/page-info';
import { clampLimit } from '../search/query-limit';
import { titleTerms } from '../search/unlinked-mentions';
import { foldWord, wordRuns } from '../search/words';

export interface QuerySource {
  listDocs(prefix: string): string[];
  loadDoc(name: string): Uint8Array | null;
}

const MAX_TERMS = 12;
const SNIPPET_LENGTH = 120;
const SNIPPET_LEAD = 40;
const BLOCK_HITS_PER_PAGE = 3;

interface Page {
  id: string;
  info: PageInfo;
  extracted: ExtractedPage;
}

function infos(source: QuerySource, workspaceId: string): Map<string, PageInfo> {
  const state = source.loadDoc(indexDocName(workspaceId));
  if (!state) return new Map();
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    return allPageInfos(doc);
  } catch {
    return new Map();
  } finally {
    doc.destroy();
  }
}

/** Live pages newest first, each read once with its blocks and links. */
function livePages(source: QuerySource, workspaceId: string): Page[] {
  const pageInfos = infos(source, workspaceId);
  const pageTitle = (id: string) => pageInfos.get(id)?.title;
  const journalExists = (id: string) => pageInfos.has(id);
  const pages: Page[] = [];
  for (const name of source.listDocs(kindPrefix(workspaceId, 'page'))) {
    const id = (parseDocName(name) as { id: string }).id;
    const info = pageInfos.get(id);
    if (!info || info.trashed) continue;
    const extracted = extractPage(source.loadDoc(name), {
      pageTitle,
      links: { pageId: id, workspaceId, journalExists },
    });
    pages.push({ id, info, extracted });
  }
  return pages.sort((a, b) => b.info.updatedAt - a.info.updatedAt);
}

interface Word {
  folded: string;
  start: number;
  end: number;
}

function words(text: string): Word[] {
  const found: Word[] = [];
  const normal = text.normalize('NFC');
  for (const match of normal.matchAll(/[\p{L}\p{N}\p{M}]+/gu)) {
    found.push({ folded: foldWord(match[0]), start: match.index, end: match.index + match[0].length });
  }
  return found;
}

/** The words matching the terms (the last as a prefix), or null when a term matches none. */
function matchTerms(text: string, terms: string[]): Word[] | null {
  const all = words(text);
  const hits = new Set<Word>();
  for (let i = 0; i < terms.length; i++) {
    const last = i === terms.length - 1;
    const matching = all.filter((word) => (last ? word.folded.startsWith(terms[i]) : word.folded === terms[i]));
    if (!matching.length) return null;
    for (const word of matching) hits.add(word);
  }
  return [...hits].sort((a, b) => a.start - b.start);
}

function snippet(text: string, marked: Word[]): { snippet: string; ranges: [number, number][] } {
  const normal = text.normalize('NFC');
  if (normal.length <= SNIPPET_LENGTH) {
    return { snippet: normal, ranges: marked.map((w) => [w.start, w.end]) };
  }
  const first = marked[0]?.start ?? 0;
  const start = Math.max(0, Math.min(first - SNIPPET_LEAD, normal.length - SNIPPET_LENGTH));
  const end = start + SNIPPET_LENGTH;
  const lead = start > 0 ? '…' : '';
  const ranges: [number, number][] = [];
  for (const word of marked) {
    if (word.start >= start && word.end <= end) ranges.push([word.start - start + lead.length, word.end - start + lead.length]);
  }
  return { snippet: lead + normal.slice(start, end) + (end < normal.length ? '…' : ''), ranges };
}

/**
 * A title hit scores ten times a block hit of the same page; archived pages count half. Ties go to the page
 * changed last.
 */
export function search(source: QuerySource, workspaceId: string, query: string, options: { limit?: number } = {}): SearchHit[] {
  const terms = wordRuns(query).slice(0, MAX_TERMS).map(foldWord);
  if (!terms.length) return [];
  const limit = clampLimit(options.limit, 20, 100);
  const hits: (SearchHit & { updatedAt: number })[] = [];
  for (const page of livePages(source, workspaceId)) {
    const weight = page.info.archived ? 0.5 : 1;
    const title = page.info.title;
    const titleWords = matchTerms(title, terms);
    if (titleWords) {
      hits.push({ pageId: page.id, blockId: null, title, ...snippet(title, titleWords), score: 10 * weight, updatedAt: page.info.updatedAt });
    }
    let blocks = 0;
    for (const block of page.extracted.blocks) {
      if (blocks === BLOCK_HITS_PER_PAGE) break;
      const marked = matchTerms(block.text, terms);
      if (!marked) continue;
      blocks++;
      hits.push({ pageId: page.id, blockId: block.blockId, title, ...snippet(block.text, marked), score: weight, updatedAt: page.info.updatedAt });
    }
  }
  hits.sort((a, b) => b.score - a.score || b.updatedAt - a.updatedAt);
  return hits.slice(0, limit).map(({ updatedAt: _, ...hit }) => hit);
}

export function backlinks(source: QuerySource, workspaceId: string, target: string, options: { limit?: number } = {}): Backlink[] {
  const limit = clampLimit(options.limit, 200, 1000);
  const found: Backlink[] = [];
  for (const page of livePages(source, workspaceId)) {
    for (const link of page.extracted.links) {
      if (link.target !== target) continue;
      found.push({ sourceId: page.id, blockId: link.blockId, kind: link.kind, context: link.context });
      if (found.length === limit) return found;
    }
  }
  return found;
}

export function unlinkedMentions(
  source: QuerySource,
  workspaceId: string,
  pageId: string,
  options: { limit?: number } = {},
): UnlinkedMention[] {
  const title = infos(source, workspaceId).get(pageId)?.title ?? '';
  const terms = titleTerms(pageId, title)?.map(foldWord);
  if (!terms) return [];
  const limit = clampLimit(options.limit, 50, 200);
  const found: UnlinkedMention[] = [];
  for (const page of livePages(source, workspaceId)) {
    if (page.id === pageId) continue;
    const linking = new Set(page.extracted.links.filter((l) => l.target === pageId).map((l) => l.blockId));
    for (const block of page.extracted.blocks) {
      if (block.blockId === null || linking.has(block.blockId)) continue;
      const all = words(block.text);
      const at = all.findIndex((_, start) => terms.every((term, i) => all[start + i]?.folded === term));
      if (at < 0) continue;
      found.push({ sourceId: page.id, blockId: block.blockId, ...snippet(block.text, all.slice(at, at + terms.length)) });
      if (found.length === limit) return found;
    }
  }
  return found;
}

export function linkEdges(source: QuerySource, workspaceId: string): LinkEdge[] {
  return mergeLinks(
    (function* () {
      for (const page of livePages(source, workspaceId)) {
        for (const link of page.extracted.links) yield [page.id, link.target, link.kind] as const;
      }
    })(),
  );
}
