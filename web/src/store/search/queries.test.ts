import { beforeEach, describe, expect, it } from 'vitest';
import type { DbHandle } from '../worker/db-handle';
import { runMigrations } from '../worker/migrations';
import { openMemoryDatabase } from '../worker/sqlite';
import { backlinks } from './backlinks';
import { LinkKind } from './link-kind';
import { linkEdges } from './link-graph';
import { search, searchMatchExpression } from './search';
import { writePageRows } from './testing/index-rows';
import { titleTerms, unlinkedMentions } from './unlinked-mentions';

let db: DbHandle;
beforeEach(async () => {
  db = (await openMemoryDatabase()).handle;
  runMigrations(db);
});

const tableCounts = () =>
  ['search_fts', 'search_state', 'page_link', 'meta'].map((table) => Number(db.rows(`SELECT count(*) FROM ${table}`)[0][0]));

const HOSTILE_QUERIES = [
  `'; DROP TABLE search_fts; --`,
  `" OR 1=1 --`,
  `title:alpha`,
  `alpha OR zzz`,
  `NEAR(alpha beta)`,
  `alpha"*`,
  `-alpha`,
  `^alpha`,
  `alpha AND NOT beta`,
  `{title body}: alpha`,
  `"""`,
  `*`,
  `\u0001alpha\u0002`,
];

describe('search', () => {
  beforeEach(() => {
    writePageRows(
      db,
      'ws1',
      { id: 'P1', title: 'Alpha beta', blocks: [['b1', 'alpha beta gamma'], ['b2', 'nothing here']] },
      { id: 'P2', title: 'Other', blocks: [['c1', 'Crème brûlée recipe']] },
    );
    writePageRows(db, 'ws2', { id: 'Q1', title: 'Alpha beta', blocks: [['d1', 'alpha beta in another workspace']] });
  });

  it.each([[''], ['   '], ['!?.,;:—'], ['"*()']])('finds nothing for a query without words: %j', (query) => {
    expect(search(db, 'ws1', query)).toEqual([]);
  });

  it('matches every word but the last one whole, and the last as a prefix', () => {
    expect(search(db, 'ws1', 'alp bet')).toEqual([]);
    const hits = search(db, 'ws1', 'alpha bet');
    expect(hits.map((hit) => [hit.pageId, hit.blockId])).toEqual(
      expect.arrayContaining([
        ['P1', null],
        ['P1', 'b1'],
      ]),
    );
    expect(hits).toHaveLength(2);
  });

  it('finds accented text from an unaccented query', () => {
    expect(search(db, 'ws1', 'creme brulee').map((hit) => hit.blockId)).toEqual(['c1']);
  });

  it('gives the title, the snippet without markers and the ranges of the matches', () => {
    const [hit] = search(db, 'ws1', 'gamma');
    expect(hit).toMatchObject({ pageId: 'P1', blockId: 'b1', title: 'Alpha beta', snippet: 'alpha beta gamma' });
    expect(hit.ranges).toEqual([[11, 16]]);
    expect(hit.score).toBeGreaterThan(0);
  });

  it('ranks a title match above a body match of the same words', () => {
    const hits = search(db, 'ws1', 'alpha beta');
    expect(hits[0].blockId).toBeNull();
    expect(hits[0].score).toBeGreaterThan(hits[1].score);
  });

  it('keeps at most three hits of one page', () => {
    const blocks = Array.from({ length: 10 }, (_, i): [string, string] => [`k${i}`, `kiwi number ${i}`]);
    writePageRows(db, 'ws1', { id: 'P3', title: 'Fruit', blocks }, { id: 'P4', blocks: [['z', 'kiwi once']] });
    const hits = search(db, 'ws1', 'kiwi');
    expect(hits.filter((hit) => hit.pageId === 'P3')).toHaveLength(3);
    expect(hits.filter((hit) => hit.pageId === 'P4')).toHaveLength(1);
  });

  it('scores an archived page half of the same page not archived', () => {
    writePageRows(
      db,
      'ws3',
      { id: 'live', title: 'x', blocks: [['a', 'mango']] },
      { id: 'old', title: 'x', archived: true, blocks: [['a', 'mango']] },
    );
    const hits = search(db, 'ws3', 'mango');
    const score = (pageId: string) => hits.find((hit) => hit.pageId === pageId)!.score;
    expect(score('old')).toBeCloseTo(score('live') / 2, 10);
  });

  it('never lists a trashed page', () => {
    writePageRows(db, 'ws1', { id: 'T', title: 'Papaya', trashed: true, blocks: [['t', 'papaya']] });
    expect(search(db, 'ws1', 'papaya')).toEqual([]);
  });

  it.each([
    [0, 1],
    [-5, 1],
    [2.7, 2],
    [5000, 100],
  ])('keeps limit %d within bounds (%d hits at most)', (limit, most) => {
    const blocks = (page: number) => Array.from({ length: 3 }, (_, i): [string, string] => [`b${i}`, `lime ${i}`]).map(
      ([id, text]): [string, string] => [`${page}-${id}`, text],
    );
    writePageRows(db, 'ws4', ...Array.from({ length: 50 }, (_, i) => ({ id: `L${i}`, blocks: blocks(i) })));
    expect(search(db, 'ws4', 'lime', { limit }).length).toBe(Math.min(most, 150));
  });

  it('uses at most 12 words of the query', () => {
    expect(searchMatchExpression('a b c d e f g h i j k l m n')).toBe(
      '"a" "b" "c" "d" "e" "f" "g" "h" "i" "j" "k" "l"*',
    );
  });

  it.each(HOSTILE_QUERIES)('treats %j as plain words and leaves the tables alone', (query) => {
    const before = tableCounts();
    const hits = search(db, 'ws1', query);
    expect(tableCounts()).toEqual(before);
    for (const hit of hits) expect(hit.pageId).toBe('P1');
  });

  it('requires every word, so an OR in the query is a word like any other', () => {
    expect(search(db, 'ws1', 'alpha OR zzz')).toEqual([]);
  });

  it('reads only the asked workspace, whatever its id holds', () => {
    expect(search(db, 'ws2', 'another').map((hit) => hit.pageId)).toEqual(['Q1']);
    expect(search(db, "ws1' OR '1'='1", 'alpha')).toEqual([]);
  });
});

// Ranking every match with its page state in one statement: what search must answer, row for row.
const RANK_EVERY_MATCH = `SELECT search_fts.page_id, search_fts.block_id, s.title, snippet(search_fts, -1, ?1, ?2, '…', 16),
        bm25(search_fts, 10.0, 1.0) * CASE s.archived WHEN 1 THEN 0.5 ELSE 1.0 END AS rank
   FROM search_fts JOIN search_state s ON s.page_id = search_fts.page_id AND s.workspace_id = search_fts.workspace_id
  WHERE search_fts MATCH ?3 AND search_fts.workspace_id = ?4 AND s.trashed = 0
  ORDER BY rank, s.updated_at DESC, search_fts.rowid
  LIMIT ?5`;

function rankEveryMatch(workspaceId: string, query: string, limit: number) {
  const rows = db.rows(RANK_EVERY_MATCH, ['\u0001', '\u0002', searchMatchExpression(query)!, workspaceId, limit * 4]);
  const perPage = new Map<string, number>();
  const hits: { pageId: string; blockId: string | null; snippet: string; score: number }[] = [];
  for (const [pageId, blockId, , marked, rank] of rows) {
    const count = perPage.get(String(pageId)) ?? 0;
    if (hits.length >= limit || count >= 3) continue;
    perPage.set(String(pageId), count + 1);
    hits.push({ pageId: String(pageId), blockId: blockId as string | null, snippet: String(marked).replace(/[\u0001\u0002]/g, ''), score: -Number(rank) });
  }
  return hits;
}

describe('search ranking over many matches', () => {
  // Words repeat so that many rows tie on bm25; updated_at repeats so that ties reach the row order. "big" holds most
  // of the store's matches, "mid" a tenth, "few" a handful, so the best rows of the store are mostly not theirs.
  beforeEach(() => {
    const words = ['plum', 'plum pear', 'plum plum', 'pear plum fig', 'fig'];
    const pages = (prefix: string, count: number, archivedEvery: number, trashedEvery: number) =>
      Array.from({ length: count }, (_, i) => ({
        id: `${prefix}${i}`,
        title: i % 7 === 0 ? 'Plum notes' : `Page ${i % 4}`,
        archived: i % archivedEvery === 0,
        trashed: i % trashedEvery === 3,
        updatedAt: i % 5,
        blocks: [0, 1, 2].map((b): [string, string] => [`${prefix}${i}-${b}`, words[(i + b) % words.length]]),
      }));
    writePageRows(db, 'big', ...pages('g', 300, 3, 11));
    writePageRows(db, 'mid', ...pages('m', 30, 2, 7));
    writePageRows(db, 'few', ...pages('f', 4, 2, 100));
    // The store's best rows by bm25 alone are archived; halved, they fall below weaker rows of live pages.
    const kiwi = (i: number, archived: boolean, text: string) => ({ id: `k${i}`, archived, blocks: [[`k${i}`, text]] as [string, string][] });
    writePageRows(db, 'arch', ...Array.from({ length: 150 }, (_, i) => kiwi(i, i < 75, i < 75 ? 'kiwi kiwi kiwi' : 'kiwi kiwi fig')));
    // Rows that score alike are told apart by their page's age, and the newest were written last.
    writePageRows(db, 'tie', ...Array.from({ length: 150 }, (_, i) => ({ id: `t${i}`, updatedAt: i, blocks: [[`t${i}`, 'melon']] as [string, string][] })));
  });

  it.each([
    ['big', 'plum', 20],
    ['big', 'pl', 5],
    ['big', 'pear pl', 1],
    ['big', 'fig', 100],
    ['mid', 'plum', 5],
    ['mid', 'p', 20],
    ['few', 'plum', 20],
    ['few', 'fi', 2],
    ['none', 'plum', 20],
    ['arch', 'kiwi', 1],
    ['arch', 'kiwi', 3],
    ['tie', 'melon', 1],
    ['tie', 'melon', 20],
  ])('in %s, %j with limit %d answers as ranking every match does', (workspaceId, query, limit) => {
    const hits = search(db, workspaceId, query, { limit });
    expect(hits.map(({ pageId, blockId, snippet, score }) => ({ pageId, blockId, snippet, score }))).toEqual(
      rankEveryMatch(workspaceId, query, limit),
    );
  });

  it('picks the rows shown among the best four per row asked for, even when one page fills them all', () => {
    const crowded = { id: 'crowded', blocks: Array.from({ length: 20 }, (_, i): [string, string] => [`c${i}`, 'quince']) };
    const others = Array.from({ length: 10 }, (_, i) => ({ id: `o${i}`, blocks: [[`o${i}`, 'quince tart']] as [string, string][] }));
    writePageRows(db, 'crowd', crowded, ...others);
    const hits = search(db, 'crowd', 'quince', { limit: 4 });
    expect(hits.map(({ pageId, blockId, snippet, score }) => ({ pageId, blockId, snippet, score }))).toEqual(
      rankEveryMatch('crowd', 'quince', 4),
    );
    expect(hits.map((hit) => hit.pageId)).toEqual(['crowded', 'crowded', 'crowded']);
  });
});

describe('search reads again with more candidates only when the best rows cannot tell the answer', () => {
  // With a limit of 1, four rows are ranked: the first read takes every match scoring no worse than the second best
  // by bm25 alone, the second the hundredth, the third every match. "apple" alone scores better than "apple pie".
  type Run = [workspaceId: string, pages: number, text: 'apple' | 'apple pie' | 'alternating', archived: 'none' | 'all' | 'every fourth', blocks?: number];
  const fill = (runs: Run[]) => {
    for (const [workspaceId, count, text, archived, blocks = 1] of runs) {
      writePageRows(
        db,
        workspaceId,
        ...Array.from({ length: count }, (_, i) => ({
          id: `${workspaceId}${text}${i}`,
          archived: archived === 'all' || (archived === 'every fourth' && i % 4 === 0),
          updatedAt: i % 3,
          blocks: Array.from({ length: blocks }, (_, b): [string, string] => [
            `${workspaceId}${text}${i}-b${b}`,
            text === 'alternating' ? (i % 2 ? 'apple' : 'apple pie') : text,
          ]),
        })),
      );
    }
  };
  const countingReads = () => {
    let reads = 0;
    const counted: DbHandle = { ...db, rows: (sql, values) => (reads++, db.rows(sql, values)) };
    return { counted, reads: () => reads };
  };

  it.each<[string, number, Run[], number?]>([
    ['fewer matches than candidates', 1, [['edge', 5, 'apple', 'none']]],
    ['many rows tied at the cut, a quarter archived', 1, [['edge', 120, 'alternating', 'every fourth'], ['other', 10, 'apple', 'none']]],
    ['the best rows archived', 2, [['edge', 30, 'apple', 'all'], ['edge', 30, 'apple pie', 'none']]],
    ['the best rows in another workspace', 3, [['other', 150, 'apple', 'none'], ['edge', 5, 'apple pie', 'every fourth']]],
    // Four shown, eight candidates: all nine best rows are one page's, and only three of them may be shown.
    ['one page holding the best rows past three of them', 2, [['edge', 1, 'apple', 'none', 9], ['edge', 10, 'apple pie', 'none']], 4],
  ])('with %s, answers as ranking every match does, in %d reads', (_name, expectedReads, runs, limit = 1) => {
    fill(runs);
    const { counted, reads } = countingReads();
    const hits = search(counted, 'edge', 'apple', { limit });
    expect(hits.map(({ pageId, blockId, snippet, score }) => ({ pageId, blockId, snippet, score }))).toEqual(rankEveryMatch('edge', 'apple', limit));
    expect(hits).toHaveLength(limit);
    expect(reads()).toBe(expectedReads);
  });
});

describe('backlinks', () => {
  beforeEach(() => {
    writePageRows(
      db,
      'ws1',
      { id: 'A', updatedAt: 10, links: [['T', LinkKind.mention, 'a1', 'see T'], ['T', LinkKind.url, 'a2', 'T link']] },
      { id: 'B', updatedAt: 30, links: [['T', LinkKind.pageLink, 'b1', 'T']] },
      { id: 'C', updatedAt: 20, trashed: true, links: [['T', LinkKind.mention, 'c1', 'trashed']] },
      { id: 'D', updatedAt: 40, links: [['U', LinkKind.mention, 'd1', 'other target']] },
    );
  });

  it('lists the links to a page, newest source first, then by source and position, without trashed sources', () => {
    expect(backlinks(db, 'ws1', 'T')).toEqual([
      { sourceId: 'B', blockId: 'b1', kind: LinkKind.pageLink, context: 'T' },
      { sourceId: 'A', blockId: 'a1', kind: LinkKind.mention, context: 'see T' },
      { sourceId: 'A', blockId: 'a2', kind: LinkKind.url, context: 'T link' },
    ]);
  });

  it.each([
    [0, 1],
    [5000, 1000],
    [undefined, 200],
  ])('keeps limit %s within bounds (%d at most)', (limit, most) => {
    const links = Array.from({ length: 1005 }, (_, i): [string, LinkKind, string] => ['many', LinkKind.mention, `m${i}`]);
    writePageRows(db, 'ws1', { id: 'M', links });
    expect(backlinks(db, 'ws1', 'many', { limit })).toHaveLength(most);
  });

  it('treats hostile ids as values', () => {
    expect(backlinks(db, 'ws1', "T' OR '1'='1")).toEqual([]);
    expect(backlinks(db, "ws1'--", 'T')).toEqual([]);
  });
});

describe('linkEdges', () => {
  it('gives one edge per pair with the count and the smallest kind, skipping trashed sources', () => {
    writePageRows(
      db,
      'ws1',
      { id: 'A', links: [['B', LinkKind.url, 'a1'], ['B', LinkKind.mention, 'a2'], ['C', LinkKind.date, 'a3']] },
      { id: 'B', links: [['A', LinkKind.pageLink, 'b1']] },
      { id: 'X', trashed: true, links: [['A', LinkKind.mention, 'x1']] },
    );
    expect(linkEdges(db, 'ws1')).toEqual([
      { source: 'A', target: 'B', kind: LinkKind.mention, count: 2 },
      { source: 'A', target: 'C', kind: LinkKind.date, count: 1 },
      { source: 'B', target: 'A', kind: LinkKind.pageLink, count: 1 },
    ]);
  });
});

describe('unlinkedMentions', () => {
  it.each([
    ['a single stop word', 'P', 'Todo'],
    ['a stop word in another case', 'P', 'INBOX'],
    ['a title shorter than three characters', 'P', 'AI'],
    ['a title of two characters outside the basic plane', 'P', '𝒜𝒝'],
    ['a journal page', 'jrnl-2026-01-05-00000', 'Monday 5 January 2026'],
    ['a title without words', 'P', '!!!'],
    ['a title of more than twelve words', 'P', 'one two three four five six seven eight nine ten eleven twelve thirteen'],
  ])('finds nothing for %s', (_name, pageId, title) => {
    expect(titleTerms(pageId, title)).toBeNull();
    writePageRows(db, 'ws1', { id: pageId, title }, { id: 'O', blocks: [['o1', `about ${title} today`]] });
    expect(unlinkedMentions(db, 'ws1', pageId)).toEqual([]);
  });

  it('finds both words in a row, in any case and with or without accents, except where already linked', () => {
    writePageRows(
      db,
      'ws1',
      { id: 'M', title: 'Café Menu', blocks: [['self', 'the cafe menu of this page']] },
      {
        id: 'O',
        blocks: [
          ['o1', 'We read the CAFE menu today'],
          ['o2', 'the café menu again'],
          ['o3', 'menu of the cafe'],
          ['o4', 'cafe and menu apart'],
        ],
        links: [['M', LinkKind.mention, 'o2']],
      },
      { id: 'T', trashed: true, blocks: [['t1', 'cafe menu in the trash']] },
    );
    const found = unlinkedMentions(db, 'ws1', 'M');
    expect(found.map((mention) => [mention.sourceId, mention.blockId])).toEqual([['O', 'o1']]);
    expect(found[0].snippet).toBe('We read the CAFE menu today');
    // The phrase is one marked run.
    expect(found[0].ranges).toEqual([[12, 21]]);
  });

  it.each([
    [0, 1],
    [5000, 200],
    [undefined, 50],
  ])('keeps limit %s within bounds (%d at most)', (limit, most) => {
    const blocks = Array.from({ length: 250 }, (_, i): [string, string] => [`o${i}`, `planet mars ${i}`]);
    writePageRows(db, 'ws1', { id: 'M', title: 'Planet Mars' }, { id: 'O', blocks });
    expect(unlinkedMentions(db, 'ws1', 'M', { limit })).toHaveLength(most);
  });

  it.each([`Say "hi" now`, `It's "quoted"`, `body : x OR y`, `NEAR(ab cd)`])(
    'reads the title %j as words only',
    (title) => {
      writePageRows(db, 'ws1', { id: 'M', title }, { id: 'O', blocks: [['o1', `so ${title} then`]] });
      const before = tableCounts();
      expect(unlinkedMentions(db, 'ws1', 'M').map((mention) => mention.blockId)).toEqual(['o1']);
      expect(tableCounts()).toEqual(before);
    },
  );

  it('finds nothing for a page the index does not know', () => {
    expect(unlinkedMentions(db, 'ws1', 'nobody')).toEqual([]);
  });
});
