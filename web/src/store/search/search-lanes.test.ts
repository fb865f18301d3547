import { describe, expect, it } from 'vitest';
import { isSearchCancelled } from '../protocol';
import { SearchLanes } from './search-lanes';
import { openIndexEnv } from './testing/index-env';
import { p } from './testing/page-fixture';

const outcome = (promise: Promise<unknown>) =>
  promise.then(
    (value) => ({ value }),
    (error: unknown) => ({ cancelled: isSearchCancelled(error), error }),
  );

describe('search lanes', () => {
  it('answers only the newest search of a lane typed into; other lanes and searches without one are left alone', async () => {
    const env = await openIndexEnv();
    env.workspace('ws').add('fruit', { title: 'Apricot' }).write('fruit', p('apricot and apple'));
    await env.indexer.flush();
    const search = (query: string, lane?: string) => Promise.resolve(env.indexer.search('ws', query, lane === undefined ? {} : { lane }));

    const typed = ['a', 'ap', 'apr'].map((query) => outcome(search(query, 'box')));
    const other = outcome(search('apple', 'menu'));
    const plain = outcome(search('apple'));
    const [first, second, newest] = await Promise.all(typed);
    expect(first).toMatchObject({ cancelled: true });
    expect(second).toMatchObject({ cancelled: true });
    expect(newest).toEqual({ value: expect.arrayContaining([expect.objectContaining({ pageId: 'fruit', blockId: null })]) });
    for (const kept of [await other, await plain]) expect(kept).toMatchObject({ value: [expect.objectContaining({ pageId: 'fruit' })] });

    // A lane whose search has answered takes the next one as new.
    expect(await outcome(search('apple', 'box'))).toMatchObject({ value: [expect.objectContaining({ pageId: 'fruit' })] });
  });

  it('reads through a handle whose reads can be stopped, with the lane signal, and answers as a plain search', async () => {
    const signals: AbortSignal[] = [];
    const env = await openIndexEnv({
      wrapIndexDb: (db) => ({
        run: (sql, values) => db.run(sql, values),
        rows: (sql, values) => db.rows(sql, values),
        readCancellable: async (sql, values, signal) => {
          signals.push(signal);
          return db.rows(sql, values);
        },
      }),
    });
    env.workspace('ws').add('fruit', { title: 'Apricot' }).write('fruit', p('apricot and apple'));
    await env.indexer.flush();
    const plain = env.indexer.search('ws', 'apr');
    expect(signals).toEqual([]);
    expect(await env.indexer.search('ws', 'apr', { lane: 'box' })).toEqual(plain);
    expect(signals.length).toBeGreaterThan(0);
    expect(signals.every((signal) => signal === signals[0] && !signal.aborted)).toBe(true);
  });

  it('tells a running search that it is stale and never hands out its late answer', async () => {
    const lanes = new SearchLanes();
    let finish!: (hits: string[]) => void;
    let started!: (signal: AbortSignal) => void;
    const signal = new Promise<AbortSignal>((resolve) => (started = resolve));
    const running = outcome(
      lanes.run('box', (given) => {
        started(given);
        return new Promise<string[]>((resolve) => (finish = resolve));
      }),
    );
    const given = await signal;
    expect(given.aborted).toBe(false);
    const newer = outcome(lanes.run('box', () => ['new']));
    expect(given.aborted).toBe(true);
    finish(['stale']);
    expect(await running).toMatchObject({ cancelled: true });
    expect(await newer).toEqual({ value: ['new'] });
  });

  it('passes a failure of the search itself on as it is', async () => {
    const lanes = new SearchLanes();
    const failed = await outcome(lanes.run('box', () => Promise.reject(new Error('database is not open'))));
    expect(failed).toMatchObject({ cancelled: false, error: new Error('database is not open') });
  });
});
