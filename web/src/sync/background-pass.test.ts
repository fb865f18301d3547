import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createDocManager, type DocManager } from '../documents/doc-manager';
import { FakeStore } from '../documents/testing/fake-store';
import { buildTree } from '../documents/testing/tree-fixture';
import { createNode } from '../documents/tree-changes';
import { nodesMap } from '../model/node-record';
import { createBackgroundPass, EPOCH_CURSOR, type BackgroundPassOptions, type PassProgress, type ServerDocPage } from './background-pass';
import { passPhases } from './pass-order';
import type { SyncClock } from './sync-clock';

const W = 'w1';
const at = (ms: number) => new Date(ms).toISOString();
const page = (id: string) => `ws:${W}:page:${id}`;
const INDEX = `ws:${W}:index`;

class PassStore extends FakeStore {
  async listDocs(prefix: string): Promise<string[]> {
    return [...this.docs.keys()].filter((name) => name.startsWith(prefix));
  }
}

const manualClock = (): SyncClock => ({ now: () => 0, setTimeout: () => 1, clearTimeout: () => undefined, random: () => 0 });

/** The server's change list, served in pages of two, with the `since` of every call recorded. */
function serverList(entries: { name: string; updatedAt: string }[]) {
  const calls: (string | undefined)[] = [];
  const list = async (since: string | undefined, cursor: string | undefined): Promise<ServerDocPage> => {
    if (cursor === undefined) calls.push(since);
    const from = Number(cursor ?? 0);
    const shown = entries.filter((entry) => since === undefined || Date.parse(entry.updatedAt) >= Date.parse(since));
    const docs = shown.slice(from, from + 2);
    return from + 2 < shown.length ? { docs, nextCursor: String(from + 2) } : { docs };
  };
  return { list, calls };
}

interface Harness {
  store: PassStore;
  manager: DocManager;
  opened: string[];
  progress: (PassProgress | null)[];
  outcome: Map<string, boolean>;
  run(): Promise<void>;
}

function harness(overrides: Partial<BackgroundPassOptions> = {}, store = new PassStore()): Harness {
  const manager = createDocManager({ store, workspaceId: W, createChannel: () => null, lifecycle: false });
  const opened: string[] = [];
  const progress: (PassProgress | null)[] = [];
  const outcome = new Map<string, boolean>();
  const docs = {
    open: (name: string) => {
      opened.push(name);
      return manager.open(name);
    },
  };
  const options: BackgroundPassOptions = {
    docs,
    store,
    workspaceId: W,
    clock: manualClock(),
    concurrency: 1,
    isActive: () => true,
    listServerDocs: serverList([]).list,
    isSkipped: () => false,
    waitSynced: async (name) => outcome.get(name) ?? true,
    onProgress: (value) => progress.push(value),
    dirtyNames: () => [],
    ...overrides,
  };
  return {
    store,
    manager,
    opened,
    progress,
    outcome,
    async run() {
      // One pass, then wait until its last write landed.
      let ended!: () => void;
      const done = new Promise<void>((resolve) => (ended = resolve));
      const clock = options.clock;
      // The pass schedules its next run once this one has ended.
      const pass = createBackgroundPass({ ...options, clock: { ...clock, setTimeout: (callback, ms) => (ended(), clock.setTimeout(callback, ms)) } });
      pass.start();
      await done;
      pass.stop();
    },
  };
}

function indexWithTree(): Y.Doc {
  const doc = buildTree(`
    folder F
      page A
      page Gone !trashed
      page B
    page C
  `);
  createNode(doc, { id: 'J', kind: 'page', parentId: null, journalDate: '2026-01-02', userId: 'u1' });
  const orphan = new Y.Map<unknown>();
  nodesMap(doc).set('O', orphan);
  orphan.set('kind', 'page');
  orphan.set('parentId', 'missing');
  orphan.set('order', 'a0');
  return doc;
}

afterEach(() => vi.restoreAllMocks());

describe('the order of a pass', () => {
  it('puts the index and the user documents first, then the tree in reading order', () => {
    const names = [page('zz-unknown'), page('C'), page('O'), page('J'), page('Gone'), page('B'), page('A'), `ws:${W}:db:F`,
      `ws:${W}:user:u2`, INDEX, `ws:${W}:user:u1`, page('S')];
    const phases = passPhases(names, indexWithTree(), (name) => name === page('S'));
    expect(phases.first).toEqual([INDEX, `ws:${W}:user:u1`, `ws:${W}:user:u2`]);
    // Folder F is not a document of its own here; trashed, journal and orphan nodes follow the walk in list order.
    expect(phases.second).toEqual([`ws:${W}:db:F`, page('A'), page('B'), page('C'), page('Gone'), page('J'), page('O'), page('zz-unknown')]);
    expect(phases.sealed).toEqual([page('S')]);
  });
});

describe('a background pass', () => {
  it('opens every local document on the first pass, the index first, and stores the cursor', async () => {
    const store = new PassStore();
    for (const name of [page('b'), page('a'), INDEX, 'ws:other:index']) store.docs.set(name, [Y.encodeStateAsUpdate(new Y.Doc())]);
    const h = harness({}, store);
    await h.run();
    expect(h.opened[0]).toBe(INDEX);
    expect(new Set(h.opened.filter((name) => name !== INDEX))).toEqual(new Set([page('a'), page('b')]));
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(EPOCH_CURSOR);
    expect(h.progress.at(-2)).toEqual({ done: 3, total: 3 });
    expect(h.progress.at(-1)).toBeNull();
  });

  it('gives no progress at all for an empty pass with a cursor', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(5));
    const h = harness({}, store);
    await h.run();
    expect(h.opened.filter((name) => name !== INDEX)).toEqual([]);
    expect(h.progress).toEqual([]);
  });

  it('follows the pages of the server list and keeps two changes of one time across a page boundary', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    const server = serverList([
      { name: page('a'), updatedAt: at(1000) },
      { name: page('b'), updatedAt: at(2000) },
      { name: page('c'), updatedAt: at(2000) },
    ]);
    const h = harness({ listServerDocs: server.list }, store);
    await h.run();
    expect(h.opened.filter((name) => name !== INDEX).sort()).toEqual([page('a'), page('b'), page('c')]);
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(at(2000));
    // The next pass asks from that time on, inclusive, so "c" written in the same millisecond is not missed.
    await harness({ listServerDocs: server.list }, store).run();
    expect(server.calls).toEqual([at(1000), at(2000)]);
  });

  it('compares change times as times and passes over an unreadable one', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    const server = serverList([
      { name: page('a'), updatedAt: '2001-09-09T01:46:40Z' },
      { name: page('b'), updatedAt: at(999_999_999_999) },
      { name: page('c'), updatedAt: 'not a time' },
    ]);
    const h = harness({ listServerDocs: server.list }, store);
    await h.run();
    // As texts "2001-09-09T01:46:40Z" sorts after "2001-09-09T01:46:39.999Z"; as times it is one millisecond later.
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe('2001-09-09T01:46:40Z');
  });

  it('keeps the cursor after a timeout, and the next pass lists the same changes', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    const server = serverList([{ name: page('slow'), updatedAt: at(3000) }]);
    const h = harness({ listServerDocs: server.list }, store);
    h.outcome.set(page('slow'), false);
    await h.run();
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(at(1000));
    await harness({ listServerDocs: server.list }, store).run();
    expect(server.calls).toEqual([at(1000), at(1000)]);
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(at(3000));
  });

  it('moves a document that fails three passes in a row to the retry list, works it every pass, and lets the cursor go', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    const changes = [
      { name: page('stuck'), updatedAt: at(3000) },
      { name: page('fine'), updatedAt: at(3000) },
    ];
    const server = serverList(changes);
    const stuck = () => {
      const h = harness({ listServerDocs: server.list }, store);
      h.outcome.set(page('stuck'), false);
      return h;
    };
    for (const pass of [1, 2]) {
      await stuck().run();
      expect(await store.getMeta(`sync.cursor:${W}`), `pass ${pass}`).toBe(at(1000));
    }
    await stuck().run();
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(at(3000));
    expect(await store.getMeta(`sync.retry:${W}`)).toEqual({ [page('stuck')]: 3 });

    // Listed no more by the server, it is still worked; once it syncs it leaves the list.
    changes.length = 0;
    const later = stuck();
    await later.run();
    expect(later.opened).toContain(page('stuck'));
    expect(later.opened).not.toContain(page('fine'));
    const healed = harness({ listServerDocs: server.list }, store);
    await healed.run();
    expect(healed.opened).toContain(page('stuck'));
    expect(await store.getMeta(`sync.retry:${W}`)).toEqual({});
    expect((await harness({ listServerDocs: server.list }, store).run(), server.calls.at(-1))).toBe(at(3000));
  });

  it('counts a skipped name as done, leaves sealed ones out and logs a failing after-step without failing', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const h = harness({
      dirtyNames: () => [page('skip'), page('sealed'), page('after')],
      isSkipped: (name) => name === page('skip'),
      isSealed: (name) => name === page('sealed'),
      afterSynced: async (name) => {
        if (name === page('after')) throw new Error('bridge broke');
      },
    }, store);
    await h.run();
    expect(h.opened).not.toContain(page('skip'));
    expect(h.opened).not.toContain(page('sealed'));
    expect(h.progress.filter(Boolean).at(-1)).toEqual({ done: 2, total: 2 });
    expect(errors).toHaveBeenCalledWith('Background pass failed', expect.any(Error));
    expect(await store.getMeta(`sync.cursor:${W}`)).toBe(at(1000));
  });

  it('waits while inactive and goes on when poked', async () => {
    const store = new PassStore();
    await store.setMeta(`sync.cursor:${W}`, at(1000));
    let active = false;
    const opened: string[] = [];
    const manager = createDocManager({ store, workspaceId: W, createChannel: () => null, lifecycle: false });
    let rescheduled = false;
    const pass = createBackgroundPass({
      docs: { open: (name) => (opened.push(name), manager.open(name)) },
      store,
      workspaceId: W,
      clock: { ...manualClock(), setTimeout: () => ((rescheduled = true), 1) },
      isActive: () => active,
      listServerDocs: serverList([]).list,
      isSkipped: () => false,
      waitSynced: async () => true,
      onProgress: () => undefined,
      dirtyNames: () => [page('a')],
    });
    pass.start();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(opened).toEqual([]);
    active = true;
    pass.poke();
    await vi.waitFor(() => expect(rescheduled).toBe(true));
    expect(opened).toContain(page('a'));
    pass.stop();
  });
});
