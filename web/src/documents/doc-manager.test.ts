import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import {
  collectLiveDocs,
  createDocManager,
  discardDocManagers,
  flushAllDocManagers,
  holdsWorkspace,
  liveWorkspaces,
  pendingBlobRefs,
  type DocManager,
} from './doc-manager';
import { holdWrite } from './held-writes';
import { markRemoteOrigin, ORIGIN_SEALED, ORIGIN_STORAGE } from './origins';
import type { PageLifecycle } from './page-lifecycle';
import { ChannelHub } from './testing/fake-channel';
import { FakeStore } from './testing/fake-store';

const PAGE = 'ws:w1:page:p1';
const INDEX = 'ws:w1:index';

let hub: ChannelHub;
const managers: DocManager[] = [];
const holds: (() => void)[] = [];
const stores = new Set<FakeStore>();

/** Keeps the store's appends pending until the test ends. */
function hold(store: FakeStore): void {
  store.gate = new Promise((resolve) => holds.push(resolve));
}

function manager(store: FakeStore, extra: Partial<Parameters<typeof createDocManager>[0]> = {}): DocManager {
  const created = createDocManager({
    store,
    workspaceId: 'w1',
    createChannel: hub.create,
    lifecycle: false,
    ...extra,
  });
  managers.push(created);
  stores.add(store);
  return created;
}

/** A fresh store and manager with page p1 open. */
async function openedPage() {
  const store = new FakeStore();
  const docs = manager(store);
  const { doc } = await docs.openPage('p1');
  return { store, docs, doc };
}

function text(doc: Y.Doc): string {
  return doc.getText('t').toString();
}

function type(doc: Y.Doc, value: string, origin: unknown = 'local'): void {
  doc.transact(() => doc.getText('t').insert(doc.getText('t').length, value), origin);
}

/** A page lifecycle the test switches by hand. */
function manualLifecycle() {
  const listeners = new Set<(hidden: boolean) => void>();
  let hidden = false;
  const lifecycle: PageLifecycle = {
    isHidden: () => hidden,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return {
    lifecycle,
    set(value: boolean) {
      hidden = value;
      listeners.forEach((listener) => listener(value));
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  hub = new ChannelHub();
});

afterEach(async () => {
  // Leave nothing kept or draining for the next test: let every store succeed, then close everything.
  holds.splice(0).forEach((release) => release());
  for (const store of stores) {
    store.gate = null;
    store.failAppends = 0;
  }
  stores.clear();
  managers.splice(0).forEach((m) => m.destroy());
  await flushAllDocManagers();
  await vi.runAllTimersAsync();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('writing', () => {
  it('writes ten edits made within 100 ms as one merged append', async () => {
    const { store, docs, doc } = await openedPage();
    for (let i = 0; i < 10; i++) {
      type(doc, String(i));
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(store.appends).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(1);
    expect(store.appends[0].updates).toHaveLength(1);
    expect(text(store.stored(PAGE))).toBe('0123456789');
    expect(docs.saveStatus.get()).toBe('saved');
  });

  it('writes a large update as it came, merging only the runs of small ones around it, and retries them in order', async () => {
    const { store, doc } = await openedPage();
    store.failAppends = 1;
    type(doc, 'a');
    type(doc, 'b');
    // Large in bytes, yet too short to be encoded after the page has drawn it.
    const long = '€'.repeat(24 * 1024);
    type(doc, long);
    type(doc, 'c');
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(250);
    expect(store.appends).toHaveLength(2);
    const [small, large, last] = store.appends[1].updates;
    expect(store.appends[1].updates).toHaveLength(3);
    expect(store.appends[0].updates).toEqual(store.appends[1].updates);
    expect(large.byteLength).toBeGreaterThan(70 * 1024);
    expect(small.byteLength + last.byteLength).toBeLessThan(1024);
    expect(text(store.stored(PAGE))).toBe('ab' + long + 'c');
  });

  it('shows "error" after three failed writes and "saved" after the next success', async () => {
    const store = new FakeStore();
    const docs = manager(store);
    const seen: string[] = [];
    docs.saveStatus.subscribe((status) => seen.push(status));
    const { doc } = await docs.openPage('p1');
    store.failAppends = 3;
    type(doc, 'a');
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(1);
    // Back-off after the first and second failures: 250 then 500 ms.
    await vi.advanceTimersByTimeAsync(249);
    expect(store.appends).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.appends).toHaveLength(2);
    expect(docs.saveStatus.get()).toBe('saving');
    await vi.advanceTimersByTimeAsync(500);
    expect(store.appends).toHaveLength(3);
    expect(docs.saveStatus.get()).toBe('error');
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.appends).toHaveLength(4);
    expect(docs.saveStatus.get()).toBe('saved');
    expect(seen).toEqual(['saving', 'error', 'saved']);
    expect(text(store.stored(PAGE))).toBe('a');
  });

  it('keeps the edit when the store throws instead of rejecting', async () => {
    const { store, docs, doc } = await openedPage();
    const append = store.appendUpdates.bind(store);
    let throws = true;
    store.appendUpdates = (name, updates) => {
      if (throws) throw new Error('store closed');
      return append(name, updates);
    };
    type(doc, 'a');
    await vi.advanceTimersByTimeAsync(150);
    expect(docs.saveStatus.get()).toBe('saving');
    throws = false;
    await vi.advanceTimersByTimeAsync(250);
    expect(text(store.stored(PAGE))).toBe('a');
  });

  it('caps the retry delay at 5000 ms', async () => {
    const { store, docs, doc } = await openedPage();
    store.failAppends = 100;
    type(doc, 'a');
    await vi.advanceTimersByTimeAsync(150 + 250 + 500 + 1000 + 2000 + 4000);
    expect(store.appends).toHaveLength(6);
    await vi.advanceTimersByTimeAsync(4999);
    expect(store.appends).toHaveLength(6);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.appends).toHaveLength(7);
  });

  it('writes at once while the page is hidden, and batches again once shown', async () => {
    const store = new FakeStore();
    const page = manualLifecycle();
    const docs = manager(store, { lifecycle: page.lifecycle });
    const { doc } = await docs.openPage('p1');
    type(doc, 'a');
    page.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(1);
    type(doc, 'b');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(2);
    page.set(false);
    type(doc, 'c');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(3);
  });

  it('never writes again what came from the store', async () => {
    const { store, doc } = await openedPage();
    const other = new Y.Doc();
    type(other, 'x');
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(other), ORIGIN_STORAGE);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.appends).toHaveLength(0);
    expect(hub.posted.filter((m) => m.t === 'update')).toHaveLength(0);
  });

  it('keeps writes of one document from overlapping', async () => {
    const store = new FakeStore();
    let open!: () => void;
    store.gate = new Promise((resolve) => (open = resolve));
    const docs = manager(store);
    const { doc } = await docs.openPage('p1');
    type(doc, 'a');
    await vi.advanceTimersByTimeAsync(150);
    type(doc, 'b');
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.appends).toHaveLength(1);
    store.gate = null;
    open();
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(2);
    expect(text(store.stored(PAGE))).toBe('ab');
  });
});

/** The page's frames and pauses in typing, which the test brings by hand, for the encoding of large changes. */
function manualFrames() {
  const waiting = new Set<() => void>();
  return {
    whenQuiet(run: () => void) {
      waiting.add(run);
      return () => waiting.delete(run);
    },
    pause() {
      const runs = [...waiting];
      waiting.clear();
      runs.forEach((run) => run());
    },
    get waiting() {
      return waiting.size;
    },
  };
}

describe('a large change', () => {
  const LONG = 'x'.repeat(70 * 1024);

  async function twoTabs(extra: Partial<Parameters<typeof createDocManager>[0]> = {}) {
    const frames = manualFrames();
    const store = new FakeStore();
    const docs = manager(store, { whenQuiet: frames.whenQuiet, ...extra });
    const { doc } = await docs.openPage('p1');
    const other = manager(new FakeStore());
    const { doc: otherDoc } = await other.openPage('p1');
    const told: string[] = [];
    docs.onLocalUpdate((name) => told.push(name));
    return { frames, store, docs, doc, otherDoc, told };
  }

  it('is encoded, written, sent to the other tabs and told only once the page has drawn it and typing paused', async () => {
    const { frames, store, docs, doc, otherDoc, told } = await twoTabs();
    type(doc, LONG);
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(0);
    expect(text(otherDoc)).toBe('');
    expect(told).toEqual([]);
    expect(docs.saveStatus.get()).toBe('saving');

    frames.pause();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(1);
    expect(text(store.stored(PAGE))).toBe(LONG);
    expect(text(otherDoc)).toBe(LONG);
    expect(told).toEqual([PAGE]);
    expect(docs.saveStatus.get()).toBe('saved');

    // The next edits are encoded as they come again.
    type(doc, 'y');
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(2);
    expect(store.appends[1].updates[0].byteLength).toBeLessThan(1024);
    expect(text(store.stored(PAGE))).toBe(LONG + 'y');
    expect(text(otherDoc)).toBe(LONG + 'y');
    expect(frames.waiting).toBe(0);
  });

  // Writing the small edits on their own schedule would encode the large one in the middle of the typing.
  it('is written with the edits made just before it and on top of it, and a second large one, once typing paused', async () => {
    const { frames, store, doc, otherDoc } = await twoTabs();
    type(doc, 'a');
    await vi.advanceTimersByTimeAsync(100);
    type(doc, LONG);
    type(doc, 'y');
    await vi.advanceTimersByTimeAsync(100);
    type(doc, LONG);
    await vi.advanceTimersByTimeAsync(300);
    expect(store.appends).toHaveLength(0);
    frames.pause();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.appends).toHaveLength(1);
    expect(text(store.stored(PAGE))).toBe('a' + LONG + 'y' + LONG);
    // Yjs applies the small edit once the large ones it builds on arrive.
    expect(text(otherDoc)).toBe('a' + LONG + 'y' + LONG);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.appends).toHaveLength(1);
  });

  it('is written with the edits on top of it a second after it when typing never pauses', async () => {
    const { store, doc } = await twoTabs();
    type(doc, LONG);
    for (let ms = 0; ms < 900; ms += 100) {
      type(doc, 'y');
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(store.appends).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(text(store.stored(PAGE))).toBe(LONG + 'y'.repeat(9));
  });

  it.each([
    ['a flush', async ({ docs }: { docs: DocManager }) => expect(await docs.flush()).toBe(true)],
    ['storing it now', async ({ docs }: { docs: DocManager }) => expect(await docs.storeNow(PAGE)).toBe(true)],
    ['the tab closing', async ({ docs }: { docs: DocManager }) => {
      docs.destroy();
      expect(await flushAllDocManagers()).toBe(true);
    }],
    ['the page being hidden', async ({ pageLifecycle }: { pageLifecycle: ReturnType<typeof manualLifecycle> }) => {
      pageLifecycle.set(true);
      await vi.advanceTimersByTimeAsync(0);
    }],
    ['a page where typing never pauses, after a second', async () => {
      await vi.advanceTimersByTimeAsync(1000);
    }],
  ])('is stored by %s before typing paused', async (_label, before) => {
    const pageLifecycle = manualLifecycle();
    const { store, docs, doc } = await twoTabs({ lifecycle: pageLifecycle.lifecycle });
    type(doc, LONG);
    await before({ docs, pageLifecycle });
    expect(text(store.stored(PAGE))).toBe(LONG);
  });

  it('is written undone when it is undone before typing paused, here and in the other tab', async () => {
    const { frames, store, doc, otherDoc } = await twoTabs();
    type(doc, 'kept ');
    await vi.advanceTimersByTimeAsync(150);
    const undo = new Y.UndoManager(doc.getText('t'), { trackedOrigins: new Set(['local']), captureTimeout: 0 });
    type(doc, LONG);
    undo.undo();
    await vi.advanceTimersByTimeAsync(300);
    frames.pause();
    await vi.advanceTimersByTimeAsync(0);
    expect(text(store.stored(PAGE))).toBe('kept ');
    expect(text(otherDoc)).toBe('kept ');
    undo.redo();
    await vi.advanceTimersByTimeAsync(1000);
    expect(text(store.stored(PAGE))).toBe('kept ' + LONG);
    expect(text(otherDoc)).toBe('kept ' + LONG);
    undo.destroy();
  });

  it('writes nothing once its page is discarded', async () => {
    const { frames, store, docs, doc, otherDoc } = await twoTabs();
    type(doc, LONG);
    await docs.discard(PAGE);
    frames.pause();
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.appends).toHaveLength(0);
    expect(text(otherDoc)).toBe('');
  });

  it('keeps the blobs it names from a sweep before it is written', async () => {
    const { doc } = await twoTabs();
    const hash = 'ab'.repeat(32);
    type(doc, LONG + ' blob:' + hash);
    expect(pendingBlobRefs()).toContain(hash);
  });

  it("writes another tab's large change without sending it back or telling it as local", async () => {
    const { frames, store, doc, otherDoc, told } = await twoTabs();
    otherDoc.transact(() => otherDoc.getText('t').insert(0, LONG), 'other');
    await vi.advanceTimersByTimeAsync(150);
    expect(text(doc)).toBe(LONG);
    frames.pause();
    await vi.advanceTimersByTimeAsync(0);
    expect(text(store.stored(PAGE))).toBe(LONG);
    expect(told).toEqual([]);
  });
});

describe('a write held back from an open document', () => {
  // What comes in from elsewhere must land on top of the held write: applied first, the held edit would be made
  // against a document it was not made for. What stores the document must store the held write too.
  const arrivals: [string, (docs: DocManager, doc: Y.Doc, store: FakeStore) => Promise<void>][] = [
    [
      "another tab's edit",
      async () => {
        const { doc: otherDoc } = await manager(new FakeStore()).openPage('p1');
        type(otherDoc, 'B');
      },
    ],
    [
      'a change from sync',
      async (docs) => {
        const remote = new Y.Doc();
        type(remote, 'B');
        docs.applyRemote(PAGE, Y.encodeStateAsUpdate(remote));
      },
    ],
    [
      'the stored state read again',
      async (docs, _doc, store) => {
        const elsewhere = new Y.Doc();
        type(elsewhere, 'B');
        await store.appendUpdates(PAGE, [Y.encodeStateAsUpdate(elsewhere)]);
        await docs.applyStored(PAGE);
      },
    ],
  ];

  it.each(arrivals)('is made before %s is applied', async (_name, arrive) => {
    const { store, docs, doc } = await openedPage();
    const seen: string[] = [];
    holdWrite(doc, () => {
      seen.push(text(doc));
      type(doc, 'A');
    });
    await arrive(docs, doc, store);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual(['']);
    expect([...text(doc)].sort().join('')).toBe('AB');
    await vi.advanceTimersByTimeAsync(150);
    expect([...text(store.stored(PAGE))].sort().join('')).toBe('AB');
  });

  it.each([
    ['the close hook', () => flushAllDocManagers()],
    ['a flush', (docs: DocManager) => docs.flush()],
    ['storing it now', (docs: DocManager) => docs.storeNow(PAGE)],
  ])('is made and stored by %s', async (_name, store_) => {
    const { store, docs, doc } = await openedPage();
    let made = 0;
    holdWrite(doc, () => {
      made++;
      type(doc, 'A');
    });
    expect(docs.saveStatus.get()).toBe('saved');
    await expect(store_(docs)).resolves.toBe(true);
    expect(made).toBe(1);
    expect(text(store.stored(PAGE))).toBe('A');
  });

  it('is left to its own time by the timed store of an edit made before it, which stores that edit', async () => {
    const { store, docs, doc } = await openedPage();
    type(doc, 'a');
    let made = 0;
    holdWrite(doc, () => {
      made++;
      type(doc, 'A');
    });
    await vi.advanceTimersByTimeAsync(150);
    expect(made).toBe(0);
    expect(text(store.stored(PAGE))).toBe('a');
    // Not saved while something is held back.
    expect(docs.saveStatus.get()).toBe('saving');
    await expect(docs.flush()).resolves.toBe(true);
    expect(made).toBe(1);
    expect(text(store.stored(PAGE))).toBe('aA');
    expect(docs.saveStatus.get()).toBe('saved');
  });

  it('is not made again once it was made, nor when it was dropped', async () => {
    const { docs, doc } = await openedPage();
    let made = 0;
    holdWrite(doc, () => made++);
    const drop = holdWrite(doc, () => made++);
    drop();
    await docs.flush();
    await docs.flush();
    expect(made).toBe(1);
  });
});

describe('flush', () => {
  it('resolves true once everything queued is stored', async () => {
    const { store, docs, doc } = await openedPage();
    type(doc, 'a');
    await expect(docs.flush()).resolves.toBe(true);
    expect(text(store.stored(PAGE))).toBe('a');
  });

  it('reports failure when a write fails, and keeps the edit for the retry', async () => {
    const { store, docs, doc } = await openedPage();
    store.failAppends = 1;
    type(doc, 'a');
    await expect(docs.flush()).resolves.toBe(false);
    await vi.advanceTimersByTimeAsync(250);
    expect(text(store.stored(PAGE))).toBe('a');
    await expect(docs.flush()).resolves.toBe(true);
  });

  it('stores an edit made just before the tab closes when the close hook flushes', async () => {
    const store = new FakeStore();
    const { doc } = await manager(store).openPage('p1');
    type(doc, 'last words');
    await vi.advanceTimersByTimeAsync(20);
    await expect(flushAllDocManagers()).resolves.toBe(true);
    expect(text(store.stored(PAGE))).toBe('last words');
  });

  it('flushAllDocManagers flushes every live manager and reports a failure of any', async () => {
    const good = new FakeStore();
    const bad = new FakeStore();
    const a = manager(good);
    const b = manager(bad, { workspaceId: 'w1' });
    type((await a.openPage('p1')).doc, 'a');
    type((await b.openPage('p2')).doc, 'b');
    bad.failAppends = 1;
    await expect(flushAllDocManagers()).resolves.toBe(false);
    expect(text(good.stored(PAGE))).toBe('a');
    await expect(flushAllDocManagers()).resolves.toBe(true);
    expect(text(bad.stored('ws:w1:page:p2'))).toBe('b');
  });
});

describe('destroy', () => {
  it('writes what is queued, and the close hook waits for that write', async () => {
    const store = new FakeStore();
    let open!: () => void;
    store.gate = new Promise((resolve) => (open = resolve));
    const docs = manager(store);
    const { doc } = await docs.openPage('p1');
    type(doc, 'a');
    docs.destroy();
    let done: boolean | undefined;
    void flushAllDocManagers().then((ok) => (done = ok));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBeUndefined();
    store.gate = null;
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect(text(store.stored(PAGE))).toBe('a');
  });

  it('keeps a write that fails after destroy for the next manager of the workspace', async () => {
    const store = new FakeStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = manager(store);
    const { doc } = await first.openPage('p1');
    type(doc, 'kept');
    store.failAppends = 1;
    first.destroy();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.docs.get(PAGE)).toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('DocManager write failed after destroy', PAGE, expect.any(Error));

    const second = manager(store);
    await vi.advanceTimersByTimeAsync(200);
    expect(text(store.stored(PAGE))).toBe('kept');
    expect(second.saveStatus.get()).toBe('saved');
  });

  it('lets the close hook see a write that failed after destroy, and store it on its retry', async () => {
    const store = new FakeStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const docs = manager(store);
    const { doc } = await docs.openPage('p1');
    type(doc, 'kept');
    store.failAppends = 2;
    docs.destroy();
    await expect(flushAllDocManagers()).resolves.toBe(false);
    await expect(flushAllDocManagers()).resolves.toBe(true);
    expect(text(store.stored(PAGE))).toBe('kept');
  });

  it('refuses to open after destroy', async () => {
    const docs = manager(new FakeStore());
    docs.destroy();
    await expect(docs.openPage('p1')).rejects.toThrow('DocManager is destroyed');
  });

  it('calls the unload listeners for every loaded document', async () => {
    const docs = manager(new FakeStore());
    await docs.openIndex();
    await docs.openPage('p1');
    const unloaded: string[] = [];
    docs.onUnload((name) => unloaded.push(name));
    docs.destroy();
    expect(unloaded.sort()).toEqual([INDEX, PAGE]);
  });
});

describe('discarding a replaced workspace', () => {
  it('writes nothing it holds: neither the queue, nor later edits, nor kept failed writes, nor on hiding', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = new FakeStore();
    const { lifecycle, set } = manualLifecycle();
    const failed = manager(store);
    const { doc: old } = await failed.openPage('p1');
    type(old, 'failed');
    store.failAppends = 1;
    failed.destroy();
    await vi.advanceTimersByTimeAsync(0);

    const docs = manager(store, { lifecycle });
    const { doc } = await docs.openIndex();
    type(doc, 'queued');
    const other = createDocManager({ store, workspaceId: 'w2', createChannel: hub.create, lifecycle: false });
    managers.push(other);
    const { doc: kept } = await other.openIndex();
    type(kept, 'other');

    expect(holdsWorkspace('w1')).toBe(true);
    discardDocManagers('w1');
    expect(holdsWorkspace('w1')).toBe(false);
    type(doc, ' later');
    set(true);
    await flushAllDocManagers();
    await vi.advanceTimersByTimeAsync(1000);

    expect(store.docs.get(INDEX)).toBeUndefined();
    expect(store.docs.get(PAGE)).toBeUndefined();
    expect(text(store.stored('ws:w2:index'))).toBe('other');
    // A new manager of the workspace finds no kept edit to apply again.
    manager(store);
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.docs.get(PAGE)).toBeUndefined();
  });
});

describe('opening', () => {
  it('reuses the loaded document when a page is opened again within 30 s', async () => {
    const docs = manager(new FakeStore());
    const unloaded: string[] = [];
    docs.onUnload((name, doc) => unloaded.push(name + (doc.isDestroyed ? ' destroyed' : ' alive')));
    const first = await docs.openPage('p1');
    first.release();
    await vi.advanceTimersByTimeAsync(29999);
    const second = await docs.openPage('p1');
    expect(second.doc).toBe(first.doc);
    second.release();
    await vi.advanceTimersByTimeAsync(30000);
    expect(docs.loadedDocs()).toEqual([]);
    expect(unloaded).toEqual([PAGE + ' alive']);
    expect(first.doc.isDestroyed).toBe(true);
    const third = await docs.openPage('p1');
    expect(third.doc).not.toBe(first.doc);
  });

  it('unloads only when every handle is released, and never the index document', async () => {
    const docs = manager(new FakeStore());
    const a = await docs.openPage('p1');
    const b = await docs.openPage('p1');
    (await docs.openIndex()).release();
    a.release();
    a.release();
    await vi.advanceTimersByTimeAsync(60000);
    expect(docs.loadedDocs().sort()).toEqual([INDEX, PAGE]);
    b.release();
    await vi.advanceTimersByTimeAsync(30000);
    expect(docs.loadedDocs()).toEqual([INDEX]);
  });

  it('waits with the unload while an edit is still being written', async () => {
    const store = new FakeStore();
    const docs = manager(store);
    const handle = await docs.openPage('p1');
    store.failAppends = 100;
    type(handle.doc, 'a');
    handle.release();
    await vi.advanceTimersByTimeAsync(30000);
    expect(docs.loadedDocs()).toEqual([PAGE]);
    store.failAppends = 0;
    await vi.advanceTimersByTimeAsync(30000);
    expect(docs.loadedDocs()).toEqual([]);
    expect(text(store.stored(PAGE))).toBe('a');
  });

  it('loads the stored state, from the parts when the store offers them', async () => {
    for (const store of [new FakeStore(), new FakeStore().withParts()]) {
      const source = new Y.Doc();
      type(source, 'one');
      const first = Y.encodeStateAsUpdate(source);
      type(source, ' two');
      store.docs.set(PAGE, [first, Y.encodeStateAsUpdate(source, Y.encodeStateVectorFromUpdate(first))]);
      const docs = manager(store);
      const { doc } = await docs.openPage('p1');
      expect(text(doc)).toBe('one two');
      await vi.advanceTimersByTimeAsync(1000);
      expect(store.appends).toHaveLength(0);
      docs.destroy();
    }
  });

  it('falls back to the merged state when a stored part does not apply', async () => {
    const store = new FakeStore().withParts();
    const source = new Y.Doc();
    type(source, 'ok');
    store.docs.set(PAGE, [Y.encodeStateAsUpdate(source)]);
    store.loadDocParts = async () => [new Uint8Array([255, 255, 255])];
    const { doc } = await manager(store).openPage('p1');
    expect(text(doc)).toBe('ok');
  });

  it('fails every waiting open when the load fails, and tries again on the next open', async () => {
    const store = new FakeStore();
    store.failLoads = 1;
    const docs = manager(store);
    const results = await Promise.allSettled([docs.openPage('p1'), docs.openPage('p1')]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(docs.loadedDocs()).toEqual([]);
    await expect(docs.openPage('p1')).resolves.toMatchObject({ name: PAGE });
  });

  it.each([
    ['ws:w2:page:p1', 'Doc ws:w2:page:p1 does not belong to workspace w1'],
    ['ws:w2:index', 'Doc ws:w2:index does not belong to workspace w1'],
    ['doc:w1:page:p1', 'Malformed doc name: doc:w1:page:p1'],
  ])('refuses to open %s', async (name, message) => {
    await expect(manager(new FakeStore()).open(name)).rejects.toThrow(message);
  });

  it('names the documents of its workspace', async () => {
    const docs = manager(new FakeStore());
    const names = await Promise.all([docs.openIndex(), docs.openPage('p'), docs.openDatabase('d'), docs.openUser('u')]);
    expect(names.map((h) => h.name)).toEqual(['ws:w1:index', 'ws:w1:page:p', 'ws:w1:db:d', 'ws:w1:user:u']);
  });
});

describe('listeners', () => {
  it('tells local edits to onLocalUpdate but not server updates, which are still written', async () => {
    const store = new FakeStore();
    const docs = manager(store);
    const told: string[] = [];
    docs.onLocalUpdate((name) => told.push(name));
    const { doc } = await docs.openPage('p1');
    type(doc, 'mine');
    const server = new Y.Doc();
    type(server, 'theirs');
    expect(docs.applyRemote(PAGE, Y.encodeStateAsUpdate(server))).toBe(true);
    expect(docs.applyRemote('ws:w1:page:other', Y.encodeStateAsUpdate(server))).toBe(false);
    expect(told).toEqual([PAGE]);
    await vi.advanceTimersByTimeAsync(150);
    expect(text(store.stored(PAGE))).toContain('theirs');
  });

  it('treats the sync provider origins like server updates', async () => {
    const provider = { provider: true };
    const docs = manager(new FakeStore(), { isRemoteOrigin: (origin) => origin === provider });
    const told: unknown[] = [];
    docs.onLocalUpdate((name) => told.push(name));
    const { doc } = await docs.openPage('p1');
    type(doc, 'x', provider);
    type(doc, 'y', ORIGIN_SEALED);
    type(doc, 'z', 'repair');
    expect(told).toEqual([PAGE]);
  });

  it('treats a marked remote source like a server update without being told about it', async () => {
    const provider = { provider: true };
    markRemoteOrigin(provider);
    const docs = manager(new FakeStore());
    const told: unknown[] = [];
    docs.onLocalUpdate((name) => told.push(name));
    const { doc } = await docs.openPage('p1');
    type(doc, 'x', provider);
    type(doc, 'y', { provider: true });
    expect(told).toEqual([PAGE]);
  });

  it('logs a listener that throws and still calls the others', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const docs = manager(new FakeStore());
    const opened: string[] = [];
    docs.onOpen(() => {
      throw new Error('boom');
    });
    docs.onOpen((name) => opened.push(name));
    await docs.openPage('p1');
    expect(opened).toEqual([PAGE]);
    expect(error).toHaveBeenCalledWith('DocManager listener failed', expect.any(Error));
  });

  it('calls a new open listener for the documents already loaded', async () => {
    const docs = manager(new FakeStore());
    await docs.openPage('p1');
    const opened: string[] = [];
    const stop = docs.onOpen((name) => opened.push(name));
    stop();
    await docs.openPage('p2');
    expect(opened).toEqual([PAGE]);
  });
});

describe('tabs', () => {
  it('carries an edit in one tab to the other, which writes it too but neither sends it back nor tells it as local', async () => {
    const storeA = new FakeStore('s1');
    const storeB = new FakeStore('s1');
    const a = (await manager(storeA).openPage('p1')).doc;
    const docsB = manager(storeB);
    const local = vi.fn();
    docsB.onLocalUpdate(local);
    const b = (await docsB.openPage('p1')).doc;
    type(a, 'hello');
    await vi.advanceTimersByTimeAsync(150);
    expect(text(b)).toBe('hello');
    expect(text(storeA.stored(PAGE))).toBe('hello');
    expect(text(storeB.stored(PAGE))).toBe('hello');
    expect(hub.posted.filter((m) => m.t === 'update')).toHaveLength(1);
    expect(local).not.toHaveBeenCalled();
  });

  it('keeps the edit of a tab whose write never settles, and the edits another tab made on top of it', async () => {
    // Tab A dies with its write in flight: nothing it wrote lands. Tab B got the edit over the channel.
    const storeA = new FakeStore('s1');
    hold(storeA);
    const storeB = new FakeStore('s1');
    const a = (await manager(storeA).openPage('p1')).doc;
    const b = (await manager(storeB).openPage('p1')).doc;
    type(a, 'draft by A');
    await vi.advanceTimersByTimeAsync(0);
    b.transact(() => {
      b.getText('t').delete(0, 5);
      b.getText('t').insert(0, 'final');
    }, 'local');
    await vi.advanceTimersByTimeAsync(150);
    const stored = storeB.stored(PAGE);
    expect(text(stored)).toBe('final by A');
    expect(stored.store.pendingStructs).toBeNull();
    expect(stored.store.pendingDs).toBeNull();
  });

  it('sends a tab that opens a document later the edits not yet stored', async () => {
    const store = new FakeStore();
    hold(store);
    const a = (await manager(store).openPage('p1')).doc;
    type(a, 'unsaved');
    const b = (await manager(new FakeStore()).openPage('p1')).doc;
    await vi.advanceTimersByTimeAsync(0);
    expect(text(b)).toBe('unsaved');
  });

  it('does not answer a sync when the sender already has everything', async () => {
    const store = new FakeStore();
    await manager(store).openPage('p1');
    await manager(store).openPage('p1');
    await vi.advanceTimersByTimeAsync(0);
    expect(hub.posted.map((m) => m.t)).toEqual(['sync', 'sync']);
  });

  it('applies tab updates that arrive while the document loads', async () => {
    const store = new FakeStore();
    let release!: () => void;
    const slow = new FakeStore();
    const originalLoad = slow.loadDoc.bind(slow);
    slow.loadDoc = async (name) => {
      await new Promise<void>((resolve) => (release = resolve));
      return originalLoad(name);
    };
    const a = (await manager(store).openPage('p1')).doc;
    const opening = manager(slow).openPage('p1');
    await vi.advanceTimersByTimeAsync(0);
    type(a, 'early');
    await vi.advanceTimersByTimeAsync(0);
    release();
    const b = (await opening).doc;
    expect(text(b)).toBe('early');
    await vi.advanceTimersByTimeAsync(1000);
    expect(text(slow.stored(PAGE))).toBe('early');
  });

  it('ignores messages of another store', async () => {
    const a = (await manager(new FakeStore('s1')).openPage('p1')).doc;
    const b = (await manager(new FakeStore('s2')).openPage('p1')).doc;
    type(a, 'x');
    await vi.advanceTimersByTimeAsync(0);
    expect(text(b)).toBe('');
  });

  it('survives a tab message that does not apply, and keeps listening', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const docs = manager(new FakeStore());
    const { doc } = await docs.openPage('p1');
    hub.inject('quillbranch:ws:w1', { t: 'update', name: PAGE, update: new Uint8Array([1, 200, 200, 200]) });
    hub.inject('quillbranch:ws:w1', { t: 'sync', name: PAGE, sv: new Uint8Array([9, 9, 9]) });
    hub.inject('quillbranch:ws:w1', { t: 'bogus' });
    const other = new Y.Doc();
    type(other, 'after');
    hub.inject('quillbranch:ws:w1', { t: 'update', name: PAGE, update: Y.encodeStateAsUpdate(other) });
    expect(text(doc)).toBe('after');
    expect(console.error).toHaveBeenCalledWith('DocManager tab update failed', PAGE, expect.any(Error));
    expect(console.error).toHaveBeenCalledWith('DocManager tab message failed', expect.any(Error));
  });
});

describe('live documents', () => {
  it('collects the in-memory state of every loaded document of a workspace', async () => {
    const store = new FakeStore();
    hold(store);
    const index = (await manager(store).openIndex()).doc;
    index.getMap('settings').set('name', 'Notes');
    const page = (await manager(new FakeStore()).openPage('p1')).doc;
    type(page, 'memory only');
    await vi.advanceTimersByTimeAsync(0);
    const live = collectLiveDocs('w1');
    expect(live.map((d) => d.name).sort()).toEqual([INDEX, PAGE]);
    const restored = new Y.Doc();
    Y.applyUpdate(restored, live.find((d) => d.name === PAGE)!.state);
    expect(text(restored)).toBe('memory only');
    expect(liveWorkspaces()).toEqual([{ id: 'w1', name: 'Notes' }]);
    expect(collectLiveDocs('w2')).toEqual([]);
  });

  it('keeps a destroyed manager\'s documents collectable until its last write has finished', async () => {
    const store = new FakeStore();
    let open!: () => void;
    store.gate = new Promise((resolve) => (open = resolve));
    const docs = manager(store, { workspaceId: 'w5' });
    type((await docs.openPage('p1')).doc, 'x');
    docs.destroy();
    await vi.advanceTimersByTimeAsync(0);
    expect(collectLiveDocs('w5').map((d) => d.name)).toEqual(['ws:w5:page:p1']);
    store.gate = null;
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(collectLiveDocs('w5')).toEqual([]);
  });

  it('names a workspace without a name "Untitled workspace"', async () => {
    await manager(new FakeStore(), { workspaceId: 'w9' }).openIndex();
    expect(liveWorkspaces()).toContainEqual({ id: 'w9', name: 'Untitled workspace' });
  });
});

describe('discard', () => {
  it('drops an open page with its queued edits, tells onUnload, and writes nothing of it again', async () => {
    const { store, docs, doc } = await openedPage();
    const unloaded: string[] = [];
    docs.onUnload((name) => unloaded.push(name));
    type(doc, 'plain');
    await docs.discard(PAGE);
    expect(unloaded).toEqual([PAGE]);
    expect(docs.loadedDocs()).toEqual([]);
    type(doc, ' more');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.appends).toEqual([]);
    expect(await docs.flush()).toBe(true);
    expect(docs.saveStatus.get()).toBe('saved');
  });

  it('waits for a write under way and does not retry it when it fails', async () => {
    const { store, docs, doc } = await openedPage();
    type(doc, 'a');
    hold(store);
    store.failAppends = 1;
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(1);
    let settled = false;
    const discarded = docs.discard(PAGE).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    holds.splice(0).forEach((release) => release());
    await discarded;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.appends).toHaveLength(1);
  });

  it('keeps the index document and leaves documents it does not hold alone', async () => {
    const store = new FakeStore();
    const docs = manager(store);
    await docs.openIndex();
    await docs.discard(INDEX);
    await docs.discard('ws:w1:page:unknown');
    expect(docs.loadedDocs()).toEqual([INDEX]);
  });

  it('opens the page fresh from the store afterwards', async () => {
    const { store, docs, doc } = await openedPage();
    type(doc, 'kept');
    await docs.flush();
    type(doc, ' dropped');
    await docs.discard(PAGE);
    const again = await docs.openPage('p1');
    expect(text(again.doc)).toBe('kept');
    expect(text(store.stored(PAGE))).toBe('kept');
  });
});

describe('reading and writing one open document on demand', () => {
  it('applies what another tab stored, though its message never came, and writes its own at once', async () => {
    const store = new FakeStore();
    // Two tabs over one store whose channel carries nothing: only the store joins them.
    const first = manager(store, { createChannel: () => null, flushIntervalMs: 60_000 });
    const second = manager(store, { createChannel: () => null, flushIntervalMs: 60_000 });
    const a = (await first.openPage('p1')).doc;
    const b = (await second.openPage('p1')).doc;
    type(a, 'from a');
    await second.applyStored(PAGE);
    expect(text(b)).toBe('');
    expect(await first.storeNow(PAGE)).toBe(true);
    await second.applyStored(PAGE);
    expect(text(b)).toBe('from a');
    // Applied from the store, nothing is queued to be written back.
    expect(await second.storeNow(PAGE)).toBe(true);
    expect(store.appends.filter((append) => append.name === PAGE)).toHaveLength(1);
  });

  it('does nothing for a document that is not open', async () => {
    const store = new FakeStore();
    const docs = manager(store);
    await docs.applyStored(PAGE);
    expect(await docs.storeNow(PAGE)).toBe(true);
    expect(docs.loadedDocs()).toEqual([]);
  });
});
