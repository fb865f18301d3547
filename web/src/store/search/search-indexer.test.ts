import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { DbHandle } from '../worker/db-handle';
import type { IndexerSource } from '../worker/indexer';
import { runMigrations } from '../worker/migrations';
import { openMemoryDatabase } from '../worker/sqlite';
import { indexDocName, pageDocName } from '../../model/doc-name';
import { LinkKind } from './link-kind';
import { indexContents, openIndexEnv, type IndexEnvOptions } from './testing/index-env';
import { link, mention, p, page } from './testing/page-fixture';
import { seededRandom as random } from '../../testing/random';

afterEach(() => {
  vi.useRealTimers();
});

/** Names the indexer read, and a switch that makes page reads fail. */
function watchReads() {
  const reads: string[] = [];
  const updateReads: string[] = [];
  const control = { failPages: false, loadDocCalls: 0 };
  const wrapSource = (source: IndexerSource): IndexerSource => ({
    ...source,
    loadDoc: (name) => {
      control.loadDocCalls += 1;
      return source.loadDoc(name);
    },
    readDocParts: (name) => {
      if (control.failPages && name.includes(':page:')) throw new Error('disk read failed');
      reads.push(name);
      return source.readDocParts(name);
    },
    readUpdatesAfter: (name, after) => {
      updateReads.push(name);
      return source.readUpdatesAfter(name, after);
    },
  });
  const pageReads = () => reads.filter((name) => name.includes(':page:'));
  return { reads, updateReads, pageReads, control, wrapSource };
}

/** Counts the indexer's transactions and lets a test act right after one of them commits. */
function watchCommits() {
  const counts = { begins: 0, commits: 0 };
  const afterCommit: ((commit: number) => void)[] = [];
  const wrapIndexDb = (db: DbHandle): DbHandle => ({
    rows: (sql, values) => db.rows(sql, values),
    run: (sql, values) => {
      db.run(sql, values);
      if (sql === 'BEGIN IMMEDIATE') counts.begins += 1;
      if (sql === 'COMMIT') {
        counts.commits += 1;
        for (const listener of afterCommit) listener(counts.commits);
      }
    },
  });
  return { counts, afterCommit, wrapIndexDb };
}

async function setup(options: IndexEnvOptions = {}) {
  const env = await openIndexEnv(options);
  const ws = env.workspace('ws1');
  const found = (query: string) => [...new Set(env.indexer.search('ws1', query).map((hit) => hit.pageId))];
  const state = (pageId: string) =>
    env.db.rows('SELECT indexed_seq, title, trashed, row_min, row_max FROM search_state WHERE workspace_id = ? AND page_id = ?', [
      'ws1',
      pageId,
    ])[0];
  const ftsRows = (pageId: string) =>
    Number(env.db.rows('SELECT count(*) FROM search_fts WHERE workspace_id = ? AND page_id = ?', ['ws1', pageId])[0][0]);
  const docSeq = (pageId: string) =>
    Number(env.db.rows('SELECT max(seq) FROM doc_update WHERE name = ?', [pageDocName('ws1', pageId)])[0][0] ?? 0);
  return { ...env, ws, found, state, ftsRows, docSeq };
}

const turns = async (count: number) => {
  for (let i = 0; i < count; i++) await new Promise((resolve) => setImmediate(resolve));
};

const manyBlocks = (count: number, word: string) => Array.from({ length: count }, (_, i) => p(`${word} ${i}`));

describe('SearchIndexer notices', () => {
  it('indexes a page once, 1500 ms after the last of three keystrokes 500 ms apart', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    env.ws.add('P', { title: 'Plan' }).write('P', p('start'));
    await env.indexer.flush();
    watch.reads.length = 0;

    env.ws.type('P', ' zebra');
    await vi.advanceTimersByTimeAsync(500);
    env.ws.type('P', 'x');
    await vi.advanceTimersByTimeAsync(500);
    env.ws.type('P', 'y');
    await vi.advanceTimersByTimeAsync(1499);
    await turns(5);
    expect(watch.pageReads()).toEqual([]);
    expect(env.found('zebraxy')).toEqual([]);

    await vi.advanceTimersByTimeAsync(1);
    await env.indexer.flush();
    expect(watch.pageReads()).toEqual([pageDocName('ws1', 'P')]);
    expect(env.found('zebraxy')).toEqual(['P']);
  });

  it('ignores names that are not document names, other kinds, and everything after dispose', async () => {
    const env = await setup();
    for (const name of ['nonsense', 'ws:ws1:page', 'ws:ws1:user:u1', "ws:x':page:1"]) {
      env.indexer.notify(name, { seqBefore: 0, seqAfter: 1, updates: [] });
      env.indexer.docDeleted(name);
    }
    await env.indexer.flush();
    env.indexer.dispose();
    env.ws.add('P').write('P', p('late'));
    expect(env.indexer.pending).toBe(false);
    expect(env.found('late')).toEqual([]);
  });
});

describe('SearchIndexer tree changes', () => {
  it('drops the rows of every page below a folder moved to the trash, and brings them back on restore', async () => {
    const env = await setup();
    env.ws
      .add('F', { kind: 'folder' })
      .add('G', { kind: 'folder', parentId: 'F' })
      .add('P1', { parentId: 'F' })
      .add('P2', { parentId: 'G' })
      .add('P3')
      .write('P1', p('kiwi one'))
      .write('P2', p('kiwi two'))
      .write('P3', p('kiwi three'));
    await env.indexer.flush();
    expect(env.found('kiwi').sort()).toEqual(['P1', 'P2', 'P3']);

    env.ws.set('F', { trashedAt: 5 });
    await env.indexer.flush();
    expect(env.found('kiwi')).toEqual(['P3']);
    for (const id of ['P1', 'P2']) {
      expect(env.state(id)).toEqual([env.docSeq(id), id, 1, 0, -1]);
      expect(env.ftsRows(id)).toBe(0);
    }

    env.ws.set('F', { trashedAt: undefined });
    await env.indexer.flush();
    expect(env.found('kiwi').sort()).toEqual(['P1', 'P2', 'P3']);
  });

  it('updates the title of a renamed page without reading the page', async () => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    env.ws.add('P', { title: 'Old name' }).write('P', p('body'));
    await env.indexer.flush();
    watch.reads.length = 0;

    env.ws.set('P', { title: 'Fresh name' });
    await env.indexer.flush();
    expect(watch.pageReads()).toEqual([]);
    expect(env.indexer.search('ws1', 'fresh')).toMatchObject([{ pageId: 'P', blockId: null, title: 'Fresh name' }]);
    expect(env.found('old')).toEqual([]);
  });

  it('marks pages in the archive folder archived and halves their score', async () => {
    const env = await setup();
    env.ws.add('A', { kind: 'folder' }).add('P', { parentId: 'A' }).add('Q').write('P', p('plum')).write('Q', p('plum'));
    await env.indexer.flush();
    const [before] = env.indexer.search('ws1', 'plum');
    env.ws.settings({ archiveFolderId: 'A' });
    await env.indexer.flush();
    const hits = env.indexer.search('ws1', 'plum');
    expect(hits.map((hit) => hit.pageId)).toEqual(['Q', 'P']);
    expect(hits[1].score).toBeCloseTo(before.score / 2, 10);
  });

  it('advances the cached index document from the buffered notices without reading the store', async () => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    env.ws.add('P').write('P', p('one'));
    await env.indexer.flush();
    expect(env.indexer.hasCachedIndex('ws1')).toBe(true);
    watch.reads.length = 0;
    env.ws.set('P', { title: 'Two' }).set('P', { title: 'Three' });
    await env.indexer.flush();
    expect(watch.reads).toEqual([]);
    expect(watch.updateReads).toEqual([]);
    expect(env.found('three')).toEqual(['P']);
  });

  it('reads the updates from the store when too many notices came to keep', async () => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource, settings: { maxBufferedNotices: 2 } });
    env.ws.add('P').write('P', p('one'));
    await env.indexer.flush();
    watch.reads.length = 0;
    env.ws.set('P', { title: 'Two' }).set('P', { title: 'Three' }).set('P', { title: 'Four' });
    await env.indexer.flush();
    expect(watch.updateReads).toEqual([indexDocName('ws1')]);
    expect(watch.reads).toEqual([]);
    expect(env.found('four')).toEqual(['P']);
  });

  it('drops the cached index document after 30 s without use', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const env = await setup();
    env.ws.add('P').write('P', p('one'));
    await env.indexer.flush();
    expect(env.indexer.hasCachedIndex('ws1')).toBe(true);
    await vi.advanceTimersByTimeAsync(29999);
    expect(env.indexer.hasCachedIndex('ws1')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(env.indexer.hasCachedIndex('ws1')).toBe(false);
  });
});

describe('SearchIndexer pages', () => {
  it('writes a 1200-block page in three chunks, its rows contiguous after the title row', async () => {
    const commits = watchCommits();
    const env = await setup({ wrapIndexDb: commits.wrapIndexDb });
    env.ws.add('Big').write('Big', p('small'));
    await env.indexer.flush();
    commits.counts.begins = 0;

    env.ws.write('Big', ...manyBlocks(1200, 'walnut'));
    await env.indexer.flush();
    expect(commits.counts.begins).toBe(3);
    const [indexedSeq, , , rowMin, rowMax] = env.state('Big');
    expect(indexedSeq).toBe(env.docSeq('Big'));
    expect(Number(rowMax) - Number(rowMin)).toBe(1200);
    expect(env.ftsRows('Big')).toBe(1201);
  });

  it('leaves a page that changed between chunks at indexed_seq -1 until the next pass finishes it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const commits = watchCommits();
    const env = await setup({ wrapIndexDb: commits.wrapIndexDb });
    env.ws.add('Big').write('Big', p('small'));
    await env.indexer.flush();

    let edited = false;
    commits.afterCommit.push(() => {
      if (edited || env.ftsRows('Big') !== 501) return;
      edited = true;
      setImmediate(() => env.ws.write('Big', ...manyBlocks(1200, 'pecan')));
    });
    env.ws.write('Big', ...manyBlocks(1200, 'walnut'));
    await vi.advanceTimersByTimeAsync(1500);
    await vi.waitFor(() => expect(edited).toBe(true));
    await turns(10);
    expect(env.state('Big')[0]).toBe(-1);
    expect(env.ftsRows('Big')).toBe(501);

    await env.indexer.flush();
    expect(env.state('Big')[0]).toBe(env.docSeq('Big'));
    expect(env.found('walnut')).toEqual([]);
    expect(env.found('pecan')).toEqual(['Big']);
  });

  it('removes the rows, links and state of a page whose document is deleted', async () => {
    const env = await setup();
    env.ws.add('A').add('B').write('A', p('apricot ', mention('B')));
    await env.indexer.flush();
    expect(env.indexer.backlinks('ws1', 'B')).toHaveLength(1);
    env.store.deleteDoc(pageDocName('ws1', 'A'));
    await env.indexer.flush();
    expect(env.found('apricot')).toEqual([]);
    expect(env.indexer.backlinks('ws1', 'B')).toEqual([]);
    expect(env.state('A')).toBeUndefined();
  });

  it('forgets how far the tree was indexed when the index document is deleted', async () => {
    const env = await setup();
    env.ws.add('A').write('A', p('x'));
    await env.indexer.flush();
    env.store.deleteDoc(indexDocName('ws1'));
    expect(env.indexer.hasCachedIndex('ws1')).toBe(false);
    expect(env.db.rows("SELECT 1 FROM meta WHERE key = 'search_sync:ws1'")).toEqual([]);
  });
});

describe('SearchIndexer hostile names', () => {
  it('indexes pages whose ids, workspace and titles hold quotes, wildcards and FTS syntax as plain values', async () => {
    const env = await openIndexEnv();
    const workspaceId = "w%_'x";
    const pageId = "p');DROP/**/TABLE/**/search_fts;--";
    const ws = env.workspace(workspaceId);
    ws.add(pageId, { title: 'title:"NEAR" OR *' }).add('other').write(pageId, p('needle ', mention('other')));
    ws.write('other', p('needle too'));
    env.workspace('w1').add('P').write('P', p('needle elsewhere'));
    await env.indexer.flush();
    expect(env.indexer.search(workspaceId, 'needle').map((hit) => hit.pageId).sort()).toEqual(['other', pageId]);
    expect(env.indexer.search(workspaceId, 'near or').map((hit) => [hit.pageId, hit.title])).toEqual([
      [pageId, 'title:"NEAR" OR *'],
    ]);
    expect(env.indexer.backlinks(workspaceId, 'other').map((l) => l.sourceId)).toEqual([pageId]);
    expect(env.indexer.search('w1', 'needle').map((hit) => hit.pageId)).toEqual(['P']);

    const next = await openIndexEnv({ db: env.db });
    await next.indexer.start();
    expect(next.indexer.search(workspaceId, 'needle')).toHaveLength(2);
  });
});

describe('SearchIndexer links', () => {
  it('announces a link change after the commit and answers backlinks and the graph', async () => {
    const env = await setup();
    env.ws.add('A', { title: 'Alpha' }).add('B', { title: 'Beta' });
    env.ws.write('A', p('see ', mention('B'), ' and ', link('beta', '/w/ws1/p/B')));
    await env.indexer.flush();
    const seq = env.indexer.linksSeq('ws1');
    expect(seq).toBeGreaterThan(0);
    expect(env.linkNotices.at(-1)).toEqual(['ws1', seq]);
    expect(env.indexer.backlinks('ws1', 'B').map((l) => [l.sourceId, l.kind, l.context])).toEqual([
      ['A', LinkKind.mention, 'see Beta and beta'],
      ['A', LinkKind.url, 'see Beta and beta'],
    ]);
    expect(env.indexer.linkGraph('ws1')).toEqual({
      edges: [{ source: 'A', target: 'B', kind: LinkKind.mention, count: 2 }],
      seq,
    });
  });

  it('announces a restored workspace at once', async () => {
    const env = await setup();
    const before = env.indexer.linksSeq('ws1');
    env.indexer.workspaceRestored('ws1');
    expect(env.linkNotices).toEqual([['ws1', before + 1]]);
  });
});

describe('SearchIndexer faults', () => {
  it('reads documents without the store load, so a large page never compacts inside the index transaction', async () => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    // Over the store's 512 KiB load threshold, which would compact inside a load.
    const words = Array.from({ length: 80000 }, (_, i) => `w${i}`).join(' ');
    env.ws.add('Huge').write('Huge', p('hazelnut ', words));
    await env.indexer.flush();
    expect(watch.control.loadDocCalls).toBe(0);
    expect(env.found('hazelnut')).toEqual(['Huge']);
    expect(env.db.rows('SELECT 1 FROM doc_snapshot WHERE name = ?', [pageDocName('ws1', 'Huge')])).toEqual([]);
  });

  it.each([
    ['a read that fails', 'read'],
    ['a stored update that cannot be merged', 'damaged'],
  ])('keeps the old rows of a page after %s', async (_name, how) => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    env.ws.add('P').write('P', p('cherry'));
    await env.indexer.flush();
    const indexed = env.state('P');

    if (how === 'read') {
      watch.control.failPages = true;
      env.ws.write('P', p('damson'));
    } else {
      env.store.appendUpdates(pageDocName('ws1', 'P'), [new Uint8Array([255, 1, 2, 3])]);
    }
    await env.indexer.flush();
    expect(env.found('cherry')).toEqual(['P']);
    expect(env.state('P')).toEqual(indexed);
  });

  it('rolls a failed page write back, keeping the previous rows and announcing no link change', async () => {
    let failLinks = false;
    const env = await setup({
      wrapIndexDb: (db) => ({
        rows: (sql, values) => db.rows(sql, values),
        run: (sql, values) => {
          if (failLinks && sql.startsWith('INSERT INTO page_link')) throw new Error('disk full');
          db.run(sql, values);
        },
      }),
    });
    env.ws.add('A').add('B').write('A', p('first ', mention('B')));
    await env.indexer.flush();
    const before = { state: env.state('A'), links: env.indexer.backlinks('ws1', 'B'), seq: env.indexer.linksSeq('ws1') };
    failLinks = true;
    env.ws.write('A', p('second ', mention('B')));
    await env.indexer.flush();
    expect(env.found('first')).toEqual(['A']);
    expect(env.found('second')).toEqual([]);
    expect({ state: env.state('A'), links: env.indexer.backlinks('ws1', 'B'), seq: env.indexer.linksSeq('ws1') }).toEqual(before);
  });

  it('indexes a page that could not be read at the next start', async () => {
    const watch = watchReads();
    const env = await setup({ wrapSource: watch.wrapSource });
    await env.indexer.start();
    env.ws.add('P').write('P', p('cherry'));
    await env.indexer.flush();
    watch.control.failPages = true;
    env.ws.write('P', p('damson'));
    await env.indexer.flush();
    expect(env.found('damson')).toEqual([]);

    const next = await openIndexEnv({ db: env.db });
    await next.indexer.start();
    expect(next.indexer.search('ws1', 'damson').map((hit) => hit.pageId)).toEqual(['P']);
  });

  it('stops a chunked page at a workspace restore, so its old text never comes back', async () => {
    const commits = watchCommits();
    const env = await setup({ wrapIndexDb: commits.wrapIndexDb });
    env.ws.add('Big');
    const restore = () => {
      // What a replacing restore leaves: the same tree and page as snapshots at seq 0, no search rows.
      const index = Y.encodeStateAsUpdate(env.ws.index);
      env.db.run("DELETE FROM doc_update WHERE name LIKE 'ws:ws1:%'");
      env.db.run("DELETE FROM doc_snapshot WHERE name LIKE 'ws:ws1:%'");
      for (const table of ['search_fts', 'search_state', 'page_link']) {
        env.db.run(`DELETE FROM ${table} WHERE workspace_id = 'ws1'`);
      }
      env.store.compactDoc(indexDocName('ws1'), index, 0);
      env.store.compactDoc(pageDocName('ws1', 'Big'), page(...manyBlocks(1200, 'newword')), 0);
      env.indexer.workspaceRestored('ws1');
    };
    // The page itself starts as a restored one: a snapshot at seq 0, as the new one will be.
    env.store.compactDoc(pageDocName('ws1', 'Big'), page(...manyBlocks(1200, 'oldword')), 0);
    let restored = false;
    commits.afterCommit.push(() => {
      if (restored || env.ftsRows('Big') !== 501) return;
      restored = true;
      setImmediate(restore);
    });
    await env.indexer.flush();
    await vi.waitFor(() => expect(restored).toBe(true));
    await env.indexer.flush();
    expect(env.found('oldword')).toEqual([]);
    expect(env.found('newword')).toEqual(['Big']);
    expect(env.ftsRows('Big')).toBe(1201);
  });
});

describe('SearchIndexer start', () => {
  async function indexedDatabase() {
    const env = await setup();
    env.ws.add('A').add('B').write('A', p('almond')).write('B', p('brazil'));
    await env.indexer.start();
    await env.indexer.flush();
    return env;
  }

  it('rebuilds everything when the rules version is 6, and then records 7', async () => {
    const { db } = await indexedDatabase();
    db.run("UPDATE meta SET value = '6' WHERE key = 'search_version'");
    const watch = watchReads();
    const next = await openIndexEnv({ db, wrapSource: watch.wrapSource });
    await next.indexer.start();
    expect(watch.pageReads().sort()).toEqual([pageDocName('ws1', 'A'), pageDocName('ws1', 'B')]);
    expect(db.rows("SELECT value FROM meta WHERE key = 'search_version'")).toEqual([['7']]);
  });

  it('rebuilds everything when the rules version is missing but index rows exist, and then records 7', async () => {
    const { db } = await indexedDatabase();
    db.run("DELETE FROM meta WHERE key = 'search_version'");
    const watch = watchReads();
    const next = await openIndexEnv({ db, wrapSource: watch.wrapSource });
    await next.indexer.start();
    expect(watch.pageReads().sort()).toEqual([pageDocName('ws1', 'A'), pageDocName('ws1', 'B')]);
    expect(db.rows("SELECT value FROM meta WHERE key = 'search_version'")).toEqual([['7']]);
  });

  it('reads nothing at start when the rules and the tree are current', async () => {
    const { db } = await indexedDatabase();
    const watch = watchReads();
    const next = await openIndexEnv({ db, wrapSource: watch.wrapSource });
    await next.indexer.start();
    expect(watch.reads).toEqual([]);
  });

  it('re-reads only the pages whose documents moved on since they were indexed', async () => {
    const env = await indexedDatabase();
    env.indexer.dispose();
    env.ws.write('B', p('cashew'));
    const watch = watchReads();
    const next = await openIndexEnv({ db: env.db, wrapSource: watch.wrapSource });
    await next.indexer.start();
    expect(watch.reads).toEqual([pageDocName('ws1', 'B')]);
    expect(next.indexer.search('ws1', 'cashew').map((hit) => hit.pageId)).toEqual(['B']);
  });
});

describe('SearchIndexer oracle', () => {
  const WORDS = ['apple', 'berry', 'cocoa', 'date', 'elder', 'fig', 'grape', 'honey'];

  async function rebuild(db: DbHandle) {
    const fresh = (await openMemoryDatabase()).handle;
    runMigrations(fresh);
    for (const [name, state, seq, at] of db.rows('SELECT name, state, seq, updated_at FROM doc_snapshot')) {
      fresh.run('INSERT INTO doc_snapshot VALUES (?, ?, ?, ?)', [name, state, seq, at]);
    }
    for (const [name, seq, data, at] of db.rows('SELECT name, seq, data, created_at FROM doc_update')) {
      fresh.run('INSERT INTO doc_update VALUES (?, ?, ?, ?)', [name, seq, data, at]);
    }
    const env = await openIndexEnv({ db: fresh });
    await env.indexer.start();
    return fresh;
  }

  it.each([1, 2, 3, 4, 5, 6])('ends equal to a full rebuild after random edits (seed %i)', async (seed) => {
    const rng = random(seed);
    const env = await setup({ settings: { chunkRows: 3 } });
    // Mention targets are never renamed or removed: a rename does not re-read the pages that mention it.
    env.ws.add('S0', { title: 'Stable zero' }).add('S1', { title: 'Stable one' });
    const pages = new Set<string>();
    const folders = new Set<string>();
    let counter = 0;
    const nodeIds = () => [...pages, ...folders];
    const parent = () => (rng.next() < 0.3 ? null : rng.pick([...folders, ...pages]) ?? null);
    const ops: (() => void)[] = [
      () => {
        const id = `P${counter++}`;
        pages.add(id);
        env.ws.add(id, { title: `${rng.pick(WORDS)} page`, parentId: parent() });
      },
      () => {
        const id = `F${counter++}`;
        folders.add(id);
        env.ws.add(id, { kind: 'folder', parentId: parent() });
      },
      () => {
        const id = rng.pick(nodeIds());
        if (id) env.ws.set(id, { parentId: parent() });
      },
      () => {
        const id = rng.pick([...pages]);
        if (id) env.ws.set(id, { title: `${rng.pick(WORDS)} ${counter++}` });
      },
      () => {
        // Mostly folders: trashing one takes every page below it along.
        const id = rng.pick(rng.next() < 0.7 && folders.size > 0 ? [...folders] : nodeIds());
        if (id) env.ws.set(id, { trashedAt: rng.next() < 0.6 ? 5 : undefined });
      },
      () => env.ws.settings({ archiveFolderId: rng.next() < 0.7 ? rng.pick([...folders]) : undefined }),
      () => {
        const id = rng.pick(nodeIds());
        if (!id) return;
        env.ws.remove(id);
        pages.delete(id);
        folders.delete(id);
        if (env.db.rows('SELECT 1 FROM doc_update WHERE name = ?', [pageDocName('ws1', id)]).length > 0) {
          env.store.deleteDoc(pageDocName('ws1', id));
          env.ws.forgetPage(id);
        }
      },
      ...Array.from({ length: 3 }, () => () => {
        const id = rng.pick([...pages]);
        if (!id) return;
        const blocks = Array.from({ length: rng.int(8) }, () =>
          p(
            rng.pick(WORDS),
            ' ',
            rng.next() < 0.3 ? mention(rng.pick(['S0', 'S1'])) : rng.pick(WORDS),
            rng.next() < 0.2 ? link(' here', `/w/ws1/p/${rng.pick(['S0', 'S1'])}`) : '',
          ),
        );
        env.ws.write(id, ...blocks);
      }),
    ];
    // Compared at a few points, not only at the end, so a wrong row cannot be repaired by later edits first.
    for (let step = 1; step <= 120; step++) {
      rng.pick(ops)();
      if (rng.next() < 0.25) await env.indexer.flush();
      if (step % 30 === 0) {
        await env.indexer.flush();
        expect(indexContents(env.db, 'ws1'), `after step ${step}`).toEqual(indexContents(await rebuild(env.db), 'ws1'));
      }
    }
  });
});
