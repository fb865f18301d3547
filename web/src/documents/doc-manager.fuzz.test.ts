import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createDocManager, type DocManager } from './doc-manager';
import type { DocumentStore } from './store-port';
import { ChannelHub } from './testing/fake-channel';
import { FakeStore } from './testing/fake-store';
import type { TabChannel } from './tab-channel';
import { seededRandom } from '../testing/random';

const NAMES = ['ws:w1:page:p1', 'ws:w1:page:p2', 'ws:w1:index'];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Tab {
  manager: DocManager;
  /** Words typed in this tab. */
  typed: Map<string, string[]>;
  /** Kills the tab: its store calls from now on never settle, and it neither hears nor says anything more. */
  kill(): void;
}

function openTab(store: FakeStore, hub: ChannelHub): Tab {
  let dead = false;
  const never = new Promise<never>(() => {});
  const tabStore: DocumentStore = {
    storeId: store.storeId,
    loadDoc: (name) => (dead ? never : store.loadDoc(name)),
    appendUpdates: (name, updates) => (dead ? never : store.appendUpdates(name, updates)),
  };
  const channels: TabChannel[] = [];
  const createChannel = (name: string): TabChannel => {
    const inner = hub.create(name);
    const channel: TabChannel = {
      onmessage: null,
      postMessage: (message) => dead || inner.postMessage(message),
      close: () => inner.close(),
    };
    inner.onmessage = (event) => dead || channel.onmessage?.(event);
    channels.push(channel);
    return channel;
  };
  const manager = createDocManager({ store: tabStore, workspaceId: 'w1', createChannel, lifecycle: false });
  return {
    manager,
    typed: new Map(),
    kill() {
      dead = true;
      for (const channel of channels) channel.close();
    },
  };
}

const words = (doc: Y.Doc) => doc.getArray<string>('words').toArray().sort();

/**
 * Two tabs over one store: random edits, random store failures, random time steps, handle releases, and now and
 * then a tab that dies with its writes in flight (a fresh tab takes its place). Whatever happened, after a final
 * flush the live tabs hold the same documents, the store holds all of it and every stored update applies, and
 * nothing typed in a tab that lived to the end is missing.
 */
describe('tabs under random edits, failing writes and tabs dying mid-write', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('end with equal documents, all of them stored (seed %i)', async (seed) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const random = seededRandom(seed);
    const hub = new ChannelHub();
    const store = new FakeStore('s1');
    const tabs: Tab[] = [openTab(store, hub), openTab(store, hub)];
    for (let step = 0; step < 200; step++) {
      const action = random.int(20);
      if (action < 12) {
        const tab = random.pick(tabs);
        const name = random.pick(NAMES);
        const handle = await tab.manager.open(name);
        const word = `${step};`;
        handle.doc.transact(() => handle.doc.getArray<string>('words').push([word]), 'local');
        tab.typed.set(name, [...(tab.typed.get(name) ?? []), word]);
        if (random.next() < 0.5) handle.release();
      } else if (action < 16) {
        store.failAppends = random.int(4);
      } else if (action < 19) {
        await vi.advanceTimersByTimeAsync(random.pick([0, 10, 150, 500, 5000, 31000]));
      } else {
        const at = random.int(tabs.length);
        tabs[at].kill();
        tabs[at] = openTab(store, hub);
      }
    }
    store.failAppends = 0;
    for (let i = 0; i < 3; i++) {
      await vi.advanceTimersByTimeAsync(6000);
      for (const tab of tabs) expect(await tab.manager.flush()).toBe(true);
    }
    for (const name of NAMES) {
      const [a, b] = await Promise.all(tabs.map((tab) => tab.manager.open(name)));
      const stored = store.stored(name);
      expect(stored.store.pendingStructs).toBeNull();
      expect(words(a.doc)).toEqual(words(b.doc));
      expect(words(stored)).toEqual(words(a.doc));
      const survivors = tabs.flatMap((tab) => tab.typed.get(name) ?? []);
      expect(words(stored)).toEqual(expect.arrayContaining(survivors));
    }
    tabs.forEach((tab) => tab.manager.destroy());
  });
});
