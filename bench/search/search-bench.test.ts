// Search benchmark, run by bench/search.sh in Node on sqlite-wasm's in-memory database. Every figure is printed
// beside a baseline measured in the same run on the same tables:
// - search p50/p95 over 10,000 and 50,000 generated pages, by kind of query (one- and two-letter prefixes, whole
//   words, two words), beside the bare FTS5 MATCH of the same expression, the two timed in turn;
// - the first full index build of 10,000 stored pages, beside bare inserts of the same rows and bare Yjs reads;
// - the delay from an appended keystroke to the word being searchable, beside the bare page delay timer.
import { it } from 'vitest';
import { IndexTables } from '../../web/src/store/search/index-tables';
import { search, searchMatchExpression } from '../../web/src/store/search/search';
import { openIndexEnv } from '../../web/src/store/search/testing/index-env';
import { mention, p } from '../../web/src/store/search/testing/page-fixture';
import { readStates, storeWorkspace } from '../../web/src/store/search/testing/stored-workspace';
import type { DbHandle } from '../../web/src/store/worker/db-handle';
import { runMigrations } from '../../web/src/store/worker/migrations';
import { openMemoryDatabase } from '../../web/src/store/worker/sqlite';

const WS = 'bench';
const BLOCKS_PER_PAGE = 5;
const WORDS_PER_BLOCK = 12;
const QUERY_RUNS = 25;

/** Deterministic words from syllables, so prefixes of one and two letters match many of them. */
function vocabulary(size: number): string[] {
  const syllables = ['ba', 'ko', 'mi', 'ta', 'ru', 'se', 'lo', 'ne', 'vi', 'da', 'pe', 'gu', 'an', 'or', 'el'];
  const words: string[] = [];
  for (let i = 0; words.length < size; i++) {
    let n = i;
    let word = '';
    do {
      word += syllables[n % syllables.length];
      n = Math.floor(n / syllables.length);
    } while (n > 0);
    if (word.length >= 4) words.push(word);
  }
  return words;
}

function generator(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

interface GeneratedPage {
  id: string;
  title: string;
  blocks: string[];
}

function generatePages(count: number, words: string[]): GeneratedPage[] {
  const next = generator(count);
  // Skewed choice: some words are common, most are rare, as in real notes.
  const word = () => words[Math.floor(next() ** 3 * words.length)];
  return Array.from({ length: count }, (_, i) => ({
    id: `page${i}`,
    title: `${word()} ${word()}`,
    blocks: Array.from({ length: BLOCKS_PER_PAGE }, () => Array.from({ length: WORDS_PER_BLOCK }, word).join(' ')),
  }));
}

async function freshDatabase(): Promise<DbHandle> {
  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  return handle;
}

function fillIndex(db: DbHandle, pages: GeneratedPage[]): void {
  const tables = new IndexTables(db);
  db.run('BEGIN IMMEDIATE');
  pages.forEach((page, i) => {
    const rowMin = tables.insertTitleRow(WS, page.id, page.title);
    const blocks = page.blocks.map((text, b) => ({ blockId: `${page.id}-b${b}`, text }));
    const rowMax = tables.insertBlockRows(WS, page.id, blocks, rowMin);
    tables.upsertState({ workspaceId: WS, pageId: page.id, indexedSeq: 1, title: page.title, archived: i % 50 === 0, updatedAt: i, rowMin, rowMax });
  });
  db.run('COMMIT');
}

function percentile(samples: number[], fraction: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

/** Runs each in turn, one sample of each per round, so a change in the machine's load falls on all of them alike. */
function timeRuns(...runs: (() => void)[]): number[][] {
  for (const run of runs) run(); // warm the page cache of each statement once
  const samples = runs.map((): number[] => []);
  for (let i = 0; i < QUERY_RUNS; i++) {
    runs.forEach((run, r) => {
      const start = performance.now();
      run();
      samples[r].push(performance.now() - start);
    });
  }
  return samples;
}

const ms = (value: number) => value.toFixed(2).padStart(8) + ' ms';

function row(label: string, ours: number[], bare: number[]): string {
  return (
    `  ${label.padEnd(28)} search p50 ${ms(percentile(ours, 0.5))} p95 ${ms(percentile(ours, 0.95))}` +
    `   | bare MATCH p50 ${ms(percentile(bare, 0.5))} p95 ${ms(percentile(bare, 0.95))}`
  );
}

// The parts of a search, each a statement of its own (?1 match, ?2 workspace, ?3 twenty row ids): scoring every
// match, reading every match's page state, reading it for the matches scoring no worse than the 40th (what a search
// showing twenty rows looks up: equal scores are ordered by page age), FTS5's own ranking with the snippets of the
// best twenty, and the second pass over every match that makes the snippets of twenty given rows.
const SEARCH_PARTS: [string, string][] = [
  [
    'bm25 of every match',
    `WITH m(id, r) AS MATERIALIZED (SELECT rowid, bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1)
     SELECT count(r), ?2, ?3 FROM m`,
  ],
  [
    'bm25 and page state of every match',
    `WITH m(id, r) AS MATERIALIZED (SELECT rowid, bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1)
     SELECT count(s.updated_at) FROM m CROSS JOIN search_fts_content f
       JOIN search_state s ON s.page_id = f.c2 AND s.workspace_id = f.c4
      WHERE f.id = m.id AND f.c4 = ?2 AND s.trashed = 0 AND ?3 = ?3`,
  ],
  [
    'bm25, page state of the matches to the 40th',
    `WITH m(id, r) AS MATERIALIZED (SELECT rowid, bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1),
          bound(t) AS MATERIALIZED (SELECT (SELECT r FROM m ORDER BY r LIMIT 1 OFFSET 39))
     SELECT count(s.updated_at) FROM bound CROSS JOIN m CROSS JOIN search_fts_content f
       JOIN search_state s ON s.page_id = f.c2 AND s.workspace_id = f.c4
      WHERE (bound.t IS NULL OR m.r <= bound.t) AND f.id = m.id AND f.c4 = ?2 AND s.trashed = 0 AND ?3 = ?3`,
  ],
  [
    'FTS5 ranking with 20 snippets in one pass',
    `SELECT rowid, snippet(search_fts, -1, '[', ']', '…', 16), ?2, ?3 FROM search_fts
      WHERE search_fts MATCH ?1 AND rank MATCH 'bm25(10.0, 1.0)' ORDER BY rank LIMIT 20`,
  ],
  [
    'a second pass over every match, 20 snippets',
    `WITH few(id) AS MATERIALIZED (SELECT value FROM json_each(?3))
     SELECT snippet(search_fts, -1, '[', ']', '…', 16) FROM search_fts CROSS JOIN few ON few.id = search_fts.rowid
      WHERE search_fts MATCH ?1 AND ?2 = ?2`,
  ],
];

it('search latency over generated pages', async () => {
  const words = vocabulary(3000);
  const queries: [string, string][] = [
    ['one-letter prefix "b"', 'b'],
    ['one-letter prefix "k"', 'k'],
    ['two-letter prefix "ko"', 'ko'],
    ['two-letter prefix "ru"', 'ru'],
    ['whole common word', words[3]],
    ['rare word', words[2900]],
    ['two words, prefix last', `${words[5]} ${words[8].slice(0, 3)}`],
  ];
  for (const count of [10000, 50000]) {
    const db = await freshDatabase();
    const pages = generatePages(count, words);
    const fillStart = performance.now();
    fillIndex(db, pages);
    console.log(`\nsearch over ${count} pages (${count * (BLOCKS_PER_PAGE + 1)} rows, filled in ${(performance.now() - fillStart).toFixed(0)} ms)`);
    for (const [label, query] of queries) {
      const match = searchMatchExpression(query)!;
      const [ours, bare] = timeRuns(
        () => search(db, WS, query),
        () => db.rows('SELECT rowid FROM search_fts WHERE search_fts MATCH ? ORDER BY rank LIMIT 80', [match]),
      );
      console.log(row(label, ours, bare));
    }
    // Where a search of few matches spends its time: the parts it cannot do without, timed alone beside it.
    for (const [label, query] of queries.slice(-2)) {
      const match = searchMatchExpression(query)!;
      // The second pass is given twenty matches spread over the index, as the rows shown are.
      const ids = db.rows('SELECT rowid FROM search_fts WHERE search_fts MATCH ? ORDER BY rowid', [match]).map((r) => Number(r[0]));
      const spread = JSON.stringify(Array.from({ length: Math.min(20, ids.length) }, (_, i) => ids[Math.floor((i * ids.length) / 20)]));
      const samples = timeRuns(
        () => search(db, WS, query),
        ...SEARCH_PARTS.map(([, sql]) => () => db.rows(sql, [match, WS, spread])),
        () => db.rows('SELECT rowid FROM search_fts WHERE search_fts MATCH ? ORDER BY rank LIMIT 80', [match]),
      );
      const matches = Number(db.rows('SELECT count(*) FROM search_fts WHERE search_fts MATCH ?', [match])[0][0]);
      // Matches scoring no worse than the first candidate cut (twice the twenty rows shown) all need their page's
      // state: the newer page goes first among equal scores.
      const [[tied]] = db.rows(
        `WITH m(r) AS MATERIALIZED (SELECT bm25(search_fts, 10.0, 1.0) FROM search_fts WHERE search_fts MATCH ?1)
         SELECT count(r) FROM m WHERE r <= coalesce((SELECT r FROM m ORDER BY r LIMIT 1 OFFSET 39), 0)`,
        [match],
      );
      console.log(`  ${label} (${matches} matches, ${Number(tied)} scoring no worse than the 40th), p50 / p95:`);
      ['the whole search', ...SEARCH_PARTS.map(([part]) => part), 'bare MATCH'].forEach((part, i) =>
        console.log(`    ${part.padEnd(54)} ${ms(percentile(samples[i], 0.5))} ${ms(percentile(samples[i], 0.95))}`),
      );
    }
  }
}, 600000);

it('first full index build of 10,000 pages', async () => {
  const words = vocabulary(3000);
  const pages = generatePages(10000, words);
  const db = await freshDatabase();
  // The stored form: one snapshot per page document and one for the index document, written outside the timing.
  const states = storeWorkspace(
    db,
    WS,
    pages.map((page, i) => ({
      id: page.id,
      title: page.title,
      blocks: [...page.blocks.map((text) => p(text)), p('see ', mention(pages[(i + 1) % pages.length].id))],
    })),
  );

  const env = await openIndexEnv({ db });
  const buildStart = performance.now();
  await env.indexer.start();
  const build = performance.now() - buildStart;
  const indexed = Number(db.rows('SELECT count(*) FROM search_state')[0][0]);

  const readStart = performance.now();
  readStates(states);
  const reads = performance.now() - readStart;

  const bareDb = await freshDatabase();
  const insertStart = performance.now();
  fillIndex(bareDb, pages);
  const inserts = performance.now() - insertStart;

  console.log(`\nfirst full index build of ${indexed} pages`);
  console.log(`  indexer start ${ms(build)}   | bare row inserts ${ms(inserts)}   bare Yjs reads ${ms(reads)}`);
}, 600000);

it('keystroke to searchable', async () => {
  const env = await openIndexEnv();
  const ws = env.workspace(WS);
  ws.add('typed', { title: 'Typed page' }).write('typed', p('start'));
  await env.indexer.flush();
  const delays: number[] = [];
  for (let i = 0; i < 5; i++) {
    const word = `keystroke${i}x`;
    const start = performance.now();
    ws.type('typed', ` ${word}`);
    while (search(env.db, WS, word).length === 0) await new Promise((resolve) => setTimeout(resolve, 5));
    delays.push(performance.now() - start);
  }
  const timers: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 1500));
    timers.push(performance.now() - start);
  }
  console.log('\nkeystroke to searchable (page delay 1500 ms)');
  console.log(
    `  append to hit p50 ${ms(percentile(delays, 0.5))} max ${ms(Math.max(...delays))}` +
      `   | bare 1500 ms timer p50 ${ms(percentile(timers, 0.5))} max ${ms(Math.max(...timers))}`,
  );
}, 120000);
