import { describe, expect, it } from 'vitest';
import { FakeStore } from '../documents/testing/fake-store';
import type { WithLock } from '../documents/workspace-registry';
import { createDirtySet } from './dirty-set';
import { lockHub } from './testing/lock-hub';

/** A store whose meta reads and writes take turns with the event loop, so unguarded writers would interleave. */
class SlowMeta extends FakeStore {
  writes = 0;
  failNext = 0;
  override async getMeta<T>(key: string): Promise<T | undefined> {
    await new Promise((resolve) => setTimeout(resolve, 1));
    return super.getMeta<T>(key);
  }
  override async setMeta(key: string, value: unknown): Promise<void> {
    await new Promise((resolve) => setTimeout(resolve, 1));
    if (this.failNext > 0) {
      this.failNext--;
      throw new Error('disk full');
    }
    this.writes++;
    return super.setMeta(key, value);
  }
}

const stored = async (store: FakeStore) => ((await store.getMeta<string[]>('sync.dirty:w1')) ?? []).sort();

describe('DirtySet', () => {
  it('reads the stored list into memory and counts it', async () => {
    const store = new SlowMeta();
    await store.setMeta('sync.dirty:w1', ['ws:w1:index', 'ws:w1:page:a']);
    const set = createDirtySet(store, 'w1', lockHub());
    await set.ready;
    expect(set.names().sort()).toEqual(['ws:w1:index', 'ws:w1:page:a']);
    expect(set.count.get()).toBe(2);
  });

  it('writes nothing for a mark of a name it holds or a clear of one it lacks', async () => {
    const store = new SlowMeta();
    const set = createDirtySet(store, 'w1', lockHub());
    await set.ready;
    set.mark('ws:w1:page:a');
    await set.settled();
    const before = store.writes;
    set.mark('ws:w1:page:a');
    set.clear('ws:w1:page:b');
    await set.settled();
    expect(store.writes).toBe(before);
    expect(await stored(store)).toEqual(['ws:w1:page:a']);
  });

  it('keeps both names when two tabs mark different names at the same moment', async () => {
    const store = new SlowMeta();
    const lock = lockHub();
    const one = createDirtySet(store, 'w1', lock);
    const two = createDirtySet(store, 'w1', lock);
    await Promise.all([one.ready, two.ready]);
    one.mark('ws:w1:page:a');
    two.mark('ws:w1:page:b');
    await Promise.all([one.settled(), two.settled()]);
    expect(await stored(store)).toEqual(['ws:w1:page:a', 'ws:w1:page:b']);
    // The later writer adopted the stored list, so it sees the other tab's name too.
    expect(two.names().sort()).toEqual(['ws:w1:page:a', 'ws:w1:page:b']);
  });

  it('loses names when the tabs share no lock (the fault the lock prevents)', async () => {
    const store = new SlowMeta();
    const unguarded: WithLock = (_name, work) => work();
    const one = createDirtySet(store, 'w1', unguarded);
    const two = createDirtySet(store, 'w1', unguarded);
    await Promise.all([one.ready, two.ready]);
    one.mark('ws:w1:page:a');
    two.mark('ws:w1:page:b');
    await Promise.all([one.settled(), two.settled()]);
    expect((await stored(store)).length).toBe(1);
  });

  it('keeps a name marked by another tab until some tab clears it', async () => {
    const store = new SlowMeta();
    const lock = lockHub();
    const one = createDirtySet(store, 'w1', lock);
    await one.ready;
    one.mark('ws:w1:page:a');
    await one.settled();
    const two = createDirtySet(store, 'w1', lock);
    await two.ready;
    two.mark('ws:w1:page:b');
    two.clear('ws:w1:page:a');
    await two.settled();
    one.mark('ws:w1:page:c');
    await one.settled();
    // The first tab still held "a" in memory: its next write keeps it.
    expect(await stored(store)).toEqual(['ws:w1:page:a', 'ws:w1:page:b', 'ws:w1:page:c']);
    one.clear('ws:w1:page:a');
    await one.settled();
    expect(await stored(store)).toEqual(['ws:w1:page:b', 'ws:w1:page:c']);
  });

  it('drops a failed write and goes on with the next', async () => {
    const store = new SlowMeta();
    const set = createDirtySet(store, 'w1', lockHub());
    await set.ready;
    store.failNext = 1;
    set.mark('ws:w1:page:a');
    set.mark('ws:w1:page:b');
    await set.settled();
    // The second write carries every name held in memory, the first one's too.
    expect(await stored(store)).toEqual(['ws:w1:page:a', 'ws:w1:page:b']);
  });
});
