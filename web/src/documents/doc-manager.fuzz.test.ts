import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocManager, flushAllDocManagers, type DocManager } from './doc-manager';
import { ChannelHub } from './testing/fake-channel';
import { FakeStore } from './testing/fake-store';
import { seededRandom } from '../testing/random';

const NAMES = ['ws:w1:page:p1', 'ws:w1:page:p2', 'ws:w1:index'];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/**
 * Two tabs over one store: random edits, random store failures, random time steps and handle releases. Whatever
 * happened, after a final flush both tabs hold the same documents and the store holds everything either tab made.
 */
describe('two tabs under random edits and failing writes', () => {
  it.each([1, 2, 3, 4, 5, 6])('end with equal documents, all of them stored (seed %i)', async (seed) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const random = seededRandom(seed);
    const hub = new ChannelHub();
    const store = new FakeStore('s1');
    const tabs: DocManager[] = [0, 1].map(() =>
      createDocManager({ store, workspaceId: 'w1', createChannel: hub.create, lifecycle: false }),
    );
    const typed: Record<string, string[]> = {};
    for (let step = 0; step < 200; step++) {
      const tab = random.pick(tabs);
      const name = random.pick(NAMES);
      const action = random.int(10);
      if (action < 6) {
        const handle = await tab.open(name);
        const word = `${step};`;
        handle.doc.transact(() => handle.doc.getArray<string>('words').push([word]), 'local');
        (typed[name] ??= []).push(word);
        if (random.next() < 0.5) handle.release();
      } else if (action < 8) {
        store.failAppends = random.int(4);
      } else {
        await vi.advanceTimersByTimeAsync(random.pick([10, 150, 500, 5000, 31000]));
      }
    }
    store.failAppends = 0;
    for (let i = 0; i < 3; i++) {
      await vi.advanceTimersByTimeAsync(6000);
      expect(await flushAllDocManagers()).toBe(true);
    }
    for (const name of Object.keys(typed)) {
      const stored = store.stored(name).getArray<string>('words').toArray().sort();
      expect(stored).toEqual([...typed[name]].sort());
      const [a, b] = await Promise.all(tabs.map((tab) => tab.open(name)));
      expect(a.doc.getArray('words').toArray()).toEqual(b.doc.getArray('words').toArray());
      expect(a.doc.getArray('words').length).toBe(typed[name].length);
    }
    tabs.forEach((tab) => tab.destroy());
  });
});
