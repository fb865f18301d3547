import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EVICTED_MESSAGE } from '../protocol';
import type { LocalStoreHandle, OpenOptions } from './local-store';
import { ALREADY_OPENED, CANT_OPEN_PREFIX, NO_COORDINATION, probeLocalStore, type ProbeOptions } from './probe';
import { FakeBus, FakeDisk, FakeLocks, FakeWorker } from './testing/fakes';
import { DB_LOCK } from '../../model/names/lock-names';

interface Browser {
  locks: FakeLocks;
  bus: FakeBus;
  disk: FakeDisk;
}
interface Tab {
  handle: LocalStoreHandle;
  member: number;
}

const newBrowser = (): Browser => ({ locks: new FakeLocks(), bus: new FakeBus(), disk: new FakeDisk() });

function probe(browser: Browser, options: ProbeOptions = {}, onChannel?: (member: number) => void) {
  return probeLocalStore(options, {
    createWorker: () => new FakeWorker(browser.disk),
    locks: browser.locks.asManager(),
    hasBroadcastChannel: true,
    visibility: null,
    openChannel: () => {
      const channel = browser.bus.open();
      onChannel?.(channel.member);
      return channel;
    },
  });
}

const tabs: Tab[] = [];
async function openTab(browser: Browser, options: OpenOptions = { hello: true }, probeOptions: ProbeOptions = {}): Promise<Tab> {
  let member = 0;
  const probed = await probe(browser, probeOptions, (m) => (member = m));
  const tab = { handle: probed.open(options), member };
  tabs.push(tab);
  return tab;
}

/** Lets fake time pass in small steps until the condition holds, so lock hand-overs and messages can run. */
async function until(condition: () => boolean, limitMs = 5000): Promise<void> {
  for (let waited = 0; !condition(); waited += 10) {
    if (waited > limitMs) throw new Error('condition not reached');
    await vi.advanceTimersByTimeAsync(10);
  }
}

async function ownerAndFollower(browser = newBrowser()) {
  const a = await openTab(browser);
  await until(() => a.handle.role() === 'owner');
  const b = await openTab(browser);
  await until(() => b.handle.role() === 'follower' && b.handle.startup().phase === 'ready');
  return { browser, a, b };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const tab of tabs.splice(0)) tab.handle.close();
  vi.useRealTimers();
});

describe('two tabs of one store', () => {
  it('makes the second tab a follower whose calls reach the owner and get the same answers', async () => {
    const { browser, a, b } = await ownerAndFollower();
    await b.handle.store.setMeta('theme', { dark: true });
    expect(await a.handle.store.getMeta('theme')).toEqual({ dark: true });
    expect(await b.handle.store.getMeta('theme')).toEqual({ dark: true });
    expect(browser.locks.isHeld(DB_LOCK)).toBe(true);
    expect(browser.disk.runs.init).toBe(1);
  });

  it('posts a follower request once, however long the owner works on it, and never steps the owner down', async () => {
    const { browser, a, b } = await ownerAndFollower();
    const paused = vi.fn();
    b.handle.onPausedChange(paused);
    const answer = b.handle.store.getMeta('slow:10000');
    await vi.advanceTimersByTimeAsync(10000);
    await expect(answer).resolves.toBeUndefined();
    expect(browser.bus.count('req', b.member)).toBe(1);
    expect(browser.bus.count('stepdown')).toBe(0);
    expect(paused).not.toHaveBeenCalled();
    expect(a.handle.role()).toBe('owner');
  });

  it('asks after a quiet call with its id only, never resending its arguments to the same owner', async () => {
    const { browser, b } = await ownerAndFollower();
    const big = new Uint8Array(1 << 16);
    await b.handle.store.appendUpdates('ws:w:page:p', [big]);
    const slow = b.handle.store.getMeta('slow:4000');
    await vi.advanceTimersByTimeAsync(4000);
    await slow;
    const polls = browser.bus.log.filter((entry) => entry.message.t === 'poll' && entry.from === b.member);
    expect(polls.length).toBeGreaterThan(0);
    for (const { message } of polls) expect(Object.keys(message).sort()).toEqual(['ids', 's', 't']);
    expect(browser.bus.count('req', b.member)).toBe(2);
  });

  it('resends a request the owner says it never saw', async () => {
    const { browser, a, b } = await ownerAndFollower();
    // The owner is deaf for a moment: the request is lost, as one posted while no tab served.
    browser.bus.mute(a.member);
    const answer = b.handle.store.getMeta('k');
    await vi.advanceTimersByTimeAsync(20);
    browser.bus.mute(a.member, false);
    await vi.advanceTimersByTimeAsync(1500);
    await expect(answer).resolves.toBeUndefined();
    expect(browser.bus.count('req', b.member)).toBe(2);
    expect(b.handle.paused()).toBe(false);
  });

  it('pauses a follower whose owner is silent at 5000 ms and asks the owner to step down', async () => {
    const { browser, a, b } = await ownerAndFollower();
    browser.bus.mute(a.member);
    const answer = b.handle.store.getMeta('k');
    await vi.advanceTimersByTimeAsync(4990);
    expect(b.handle.paused()).toBe(false);
    await vi.advanceTimersByTimeAsync(10);
    expect(b.handle.paused()).toBe(true);
    expect(browser.bus.count('stepdown', b.member)).toBe(1);
    expect(browser.bus.count('req', b.member)).toBe(1);
    // The owner wakes up, verifies the store, gives up the lock, and the follower serves its own call.
    browser.bus.mute(a.member, false);
    browser.bus.inject({ t: 'stepdown', s: browser.disk.storeId });
    await until(() => b.handle.role() === 'owner');
    await expect(answer).resolves.toBeUndefined();
    expect(b.handle.paused()).toBe(false);
    expect(a.handle.role()).toBe('follower');
  });

  it('runs a repeated request id once and answers the repeat from its cache', async () => {
    const { browser } = await ownerAndFollower();
    const req = { t: 'req' as const, s: browser.disk.storeId, id: 'other:1', op: 'appendUpdates', args: ['ws:w:page:p', [new Uint8Array([1])]] };
    browser.bus.inject(req);
    browser.bus.inject(req);
    await until(() => browser.bus.count('res') === 1);
    browser.bus.inject(req);
    await until(() => browser.bus.count('res') === 2);
    expect(browser.disk.runs.appendUpdates).toBe(1);
    expect(browser.disk.docs.get('ws:w:page:p')).toHaveLength(1);
  });

  it('hands the store to the follower when the owner closes, settling its pending calls exactly once', async () => {
    const { browser, a, b } = await ownerAndFollower();
    const settled = vi.fn();
    const pending = b.handle.store.getMeta('slow:3000').then(settled, settled);
    await vi.advanceTimersByTimeAsync(100);
    a.handle.close();
    await until(() => b.handle.role() === 'owner');
    await vi.advanceTimersByTimeAsync(3000);
    await pending;
    expect(settled).toHaveBeenCalledTimes(1);
    expect(settled).toHaveBeenCalledWith(undefined);
    // The closed owner's worker was terminated mid-call; the new owner ran it again on its own worker.
    expect(browser.disk.workers.filter((w) => !w.terminated)).toHaveLength(1);
  });

  it('sends a write to the next owner under the request key the closed owner had it under', async () => {
    const { browser, a, b } = await ownerAndFollower();
    browser.disk.delays.appendUpdates = 3000;
    const written = b.handle.store.appendUpdates('ws:w:page:p', [new Uint8Array([1])]);
    await vi.advanceTimersByTimeAsync(100);
    a.handle.close();
    await until(() => b.handle.role() === 'owner');
    await vi.advanceTimersByTimeAsync(3000);
    await written;
    const keys = browser.disk.requests.filter((r) => r.op === 'appendUpdates').map((r) => r.key);
    expect(keys).toHaveLength(2);
    expect(keys[0]).toMatch(/^[0-9a-z]+:\d+$/);
    expect(keys[1]).toBe(keys[0]);
  });

  it('resends pending requests to a new owner once it announces itself', async () => {
    const { browser, a, b } = await ownerAndFollower();
    const c = await openTab(browser);
    await until(() => c.handle.role() === 'follower' && c.handle.startup().phase === 'ready');
    const answer = c.handle.store.getMeta('slow:2000');
    await vi.advanceTimersByTimeAsync(100);
    a.handle.close();
    await until(() => b.handle.role() === 'owner');
    await vi.advanceTimersByTimeAsync(2000);
    await expect(answer).resolves.toBeUndefined();
    expect(browser.bus.count('req', c.member)).toBe(2);
  });

  it('keeps the lock on a step-down within its first 1000 ms of ownership and releases it on a later one', async () => {
    const browser = newBrowser();
    const a = await openTab(browser);
    await until(() => a.handle.role() === 'owner');
    const b = await openTab(browser);
    await until(() => b.handle.role() === 'follower');
    browser.bus.inject({ t: 'stepdown', s: browser.disk.storeId });
    await vi.advanceTimersByTimeAsync(500);
    expect(a.handle.role()).toBe('owner');
    await vi.advanceTimersByTimeAsync(1000);
    browser.bus.inject({ t: 'stepdown', s: browser.disk.storeId });
    await until(() => b.handle.role() === 'owner');
  });

  it('passes link changes of the owner worker to its own and the other tabs listeners', async () => {
    const { browser, a, b } = await ownerAndFollower();
    const heardA = vi.fn();
    const heardB = vi.fn();
    a.handle.onLinksChanged(heardA);
    b.handle.onLinksChanged(heardB);
    browser.disk.workers[0].emit({ event: 'links', workspaceId: 'w1', seq: 7 });
    await until(() => heardB.mock.calls.length > 0);
    expect(heardA).toHaveBeenCalledWith('w1', 7);
    expect(heardB).toHaveBeenCalledWith('w1', 7);
  });

  it('hashes a blob in the page, stores it through the owner and reads it back as a typed Blob', async () => {
    const { browser, b } = await ownerAndFollower();
    const ref = await b.handle.store.putBlob(new Blob(['hello'], { type: 'text/plain' }));
    expect(ref).toEqual({ hash: '2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824', mime: 'text/plain', size: 5 });
    expect(browser.disk.blobs.get(ref.hash)?.mime).toBe('text/plain');
    const blob = await b.handle.store.getBlob(ref.hash);
    expect(blob?.type).toBe('text/plain');
    expect(await blob?.text()).toBe('hello');
    expect(await b.handle.store.getBlob('0'.repeat(64))).toBeNull();
  });

  it.each(['probe', 'init', 'check', 'markEvicted', 'mirrorStatus', 'compactPending', 'blobInfo', 'indexStart', 'fail'])(
    'refuses another tab\'s request for %s, which the worker never sees',
    async (op) => {
      const { browser } = await ownerAndFollower();
      const before = browser.disk.requests.length;
      browser.bus.inject({ t: 'req', s: browser.disk.storeId, id: 'outsider:1', op, args: [{ noopfs: true }] });
      await until(() => browser.bus.count('res') === 1);
      const reply = browser.bus.log.find((entry) => entry.message.t === 'res')!.message;
      expect(reply).toMatchObject({ id: 'outsider:1', error: `Not served to other tabs: ${op}` });
      expect(browser.disk.requests.slice(before)).toEqual([]);
    },
  );

  it('does not send an empty list of updates', async () => {
    const { browser, b } = await ownerAndFollower();
    await b.handle.store.appendUpdates('ws:w:page:p', []);
    expect(browser.bus.count('req', b.member)).toBe(0);
  });

  it('rejects every pending call with "store closed" on close', async () => {
    const { a } = await ownerAndFollower();
    const answer = a.handle.store.getMeta('slow:1000');
    a.handle.close();
    await expect(answer).rejects.toThrow('store closed');
    await expect(a.handle.store.getMeta('k')).rejects.toThrow('store closed');
  });
});

describe('start-up of the owner', () => {
  it('reports a fatal open on every pending and later call', async () => {
    const browser = newBrowser();
    browser.disk.initResult = { ok: false, reason: 'fatal', error: 'native open failed' };
    const a = await openTab(browser, {}, { mirror: { url: 'qbsql://x', secret: 's', transport: 'fetch', mode: 'mirror' } });
    const early = a.handle.store.getMeta('k');
    await expect(early).rejects.toThrow('Local storage is unavailable: native open failed');
    expect(a.handle.startup()).toEqual({ phase: 'failed', error: 'native open failed' });
    await expect(a.handle.store.listDocs('')).rejects.toThrow('Local storage is unavailable: native open failed');
    expect(browser.locks.isHeld(DB_LOCK)).toBe(false);
  });

  it('stops serving when the open finds the storage deleted', async () => {
    const browser = newBrowser();
    browser.disk.initResult = { ok: false, reason: 'evicted', error: EVICTED_MESSAGE };
    const a = await openTab(browser);
    await expect(a.handle.store.getMeta('k')).rejects.toThrow(EVICTED_MESSAGE);
    expect(a.handle.eviction()).toBe('owner-gone');
    expect(a.handle.startup()).toEqual({ phase: 'ready' });
  });

  it('retries any other failure after 250 ms with a new worker', async () => {
    const browser = newBrowser();
    browser.disk.initResult = { ok: false, reason: 'install-failed', error: 'could not verify the store id yet' };
    const a = await openTab(browser);
    await until(() => browser.disk.runs.init === 1);
    browser.disk.initResult = { ok: true };
    await vi.advanceTimersByTimeAsync(220);
    expect(browser.disk.runs.init).toBe(1);
    await until(() => a.handle.role() === 'owner');
    expect(browser.disk.runs.init).toBe(2);
    expect(browser.disk.workers[0].terminated).toBe(true);
  });

  it('shows restoring progress and then ready while the mirror restores', async () => {
    const browser = newBrowser();
    browser.disk.delays.init = 100;
    const phases: string[] = [];
    const a = await openTab(browser, {}, { mirror: { url: 'qbsql://x', secret: 's', transport: 'fetch', mode: 'mirror' } });
    a.handle.onStartupChange((startup) => phases.push(JSON.stringify(startup)));
    expect(a.handle.startup()).toEqual({ phase: 'starting' });
    browser.disk.workers[0].emit({ event: 'restore', rows: 10, bytes: 2048 });
    browser.disk.workers[0].emit({ event: 'restore', rows: 20, bytes: 4096 });
    browser.disk.workers[0].emit({ event: 'mirror', status: { state: 'on', error: null, problem: null, saveError: false } });
    await until(() => a.handle.role() === 'owner');
    expect(phases).toEqual([
      '{"phase":"restoring","rows":10,"bytes":2048}',
      '{"phase":"restoring","rows":20,"bytes":4096}',
      '{"phase":"ready"}',
    ]);
    expect(a.handle.mirror()?.state).toBe('on');
  });

  it('in direct mode starts "starting", reports the mirror on and flushes without asking the worker', async () => {
    const browser = newBrowser();
    const a = await openTab(browser, {}, { mirror: { url: 'qbsql://x', secret: 's', transport: 'xhr', mode: 'direct' } });
    expect(a.handle.startup()).toEqual({ phase: 'starting' });
    expect(a.handle.mirror()).toEqual({ state: 'on', error: null, problem: null, saveError: false });
    await until(() => a.handle.role() === 'owner');
    expect(await a.handle.flushMirror()).toBe(true);
    expect(browser.disk.runs.flushMirror).toBeUndefined();
    await vi.advanceTimersByTimeAsync(16000);
    expect(browser.disk.runs.check).toBeUndefined();
  });
});

describe('probeLocalStore', () => {
  const mirror = { url: 'qbsql://x', secret: 's', transport: 'fetch', mode: 'mirror' };

  it('gives the store id and keeps the probe worker for the first owner', async () => {
    const browser = newBrowser();
    const probed = await probe(browser);
    expect(probed).toMatchObject({ persistent: true, storeId: browser.disk.storeId });
    tabs.push({ handle: probed.open(), member: 0 });
    await until(() => browser.disk.runs.init === 1);
    expect(browser.disk.workers).toHaveLength(1);
  });

  it('refuses a second open of the same probe', async () => {
    const probed = await probe(newBrowser());
    tabs.push({ handle: probed.open(), member: 0 });
    expect(() => probed.open()).toThrow(ALREADY_OPENED);
  });

  it('terminates the kept worker on discard', async () => {
    const browser = newBrowser();
    (await probe(browser)).discard();
    expect(browser.disk.workers[0].terminated).toBe(true);
  });

  it.each([
    ['no Web Locks', { locks: null, hasBroadcastChannel: true }, NO_COORDINATION],
    ['no broadcast channel', { locks: new FakeLocks().asManager(), hasBroadcastChannel: false }, NO_COORDINATION],
  ])('falls back without %s', async (_what, env, reason) => {
    const probed = await probeLocalStore({}, env);
    expect(probed).toMatchObject({ persistent: false, reason });
    const handle = probed.open();
    expect(handle).toMatchObject({ mode: 'memory', fallbackReason: reason });
    expect(handle.store.mode).toBe('memory');
    expect([handle.role(), handle.eviction(), handle.startup(), handle.mirror()]).toEqual(['owner', 'ok', { phase: 'ready' }, null]);
    await expect(probeLocalStore({ mirror }, env)).rejects.toThrow(CANT_OPEN_PREFIX + reason);
  });

  it.each([
    ['a failed probe', (disk: FakeDisk) => (disk.probeResult = { ok: false, reason: 'NotSupportedError: no handles' }), 'NotSupportedError: no handles'],
    ['a failed probe without a reason', (disk: FakeDisk) => (disk.probeResult = { ok: false, reason: '' }), 'OPFS is not available'],
    ['an answer that is not a probe result', (disk: FakeDisk) => (disk.probeResult = { notAResult: true }), 'OPFS is not available'],
  ])('reports %s and terminates its worker', async (_what, arrange, reason) => {
    const browser = newBrowser();
    arrange(browser.disk);
    const probed = await probe(browser);
    expect(probed).toMatchObject({ persistent: false, reason });
    expect(browser.disk.workers[0].terminated).toBe(true);
    await expect(probe(browser, { mirror })).rejects.toThrow(CANT_OPEN_PREFIX + reason);
  });

  it('gives "probe timed out" when the worker does not answer within 10000 ms', async () => {
    const browser = newBrowser();
    browser.disk.delays.probe = 60000;
    const result = probe(browser);
    await vi.advanceTimersByTimeAsync(9999);
    let done = false;
    void result.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toMatchObject({ persistent: false, reason: 'probe timed out' });
  });

  it('gives "probe worker failed to start" when the worker reports an error', async () => {
    const browser = newBrowser();
    browser.disk.delays.probe = 1000;
    const result = probe(browser);
    browser.disk.workers[0].crash();
    expect(await result).toMatchObject({ persistent: false, reason: 'probe worker failed to start' });
  });

  it('gives the text of a worker that cannot be created', async () => {
    const probed = await probeLocalStore(
      {},
      {
        createWorker: () => {
          throw new Error('SecurityError: workers are not allowed');
        },
        locks: new FakeLocks().asManager(),
        hasBroadcastChannel: true,
      },
    );
    expect(probed).toMatchObject({ persistent: false, reason: 'SecurityError: workers are not allowed' });
  });

  it('sends the probe the simulated missing file system and the mirror', async () => {
    const browser = newBrowser();
    const seen: unknown[] = [];
    await probeLocalStore(
      { simulateNoOpfs: true, mirror },
      {
        createWorker: () => {
          const worker = new FakeWorker(browser.disk);
          const post = worker.postMessage.bind(worker);
          worker.postMessage = (message) => (seen.push(message), post(message));
          return worker;
        },
        locks: browser.locks.asManager(),
        hasBroadcastChannel: true,
      },
    );
    expect(seen[0]).toEqual({ id: 1, op: 'probe', args: [{ noopfs: true, mirror }] });
  });
});

describe('eviction', () => {
  it('marks the owner evicted on its periodic check, tells its worker and the other tabs', async () => {
    const { browser, a, b } = await ownerAndFollower();
    browser.disk.evicted = true;
    await vi.advanceTimersByTimeAsync(15000);
    await until(() => b.handle.eviction() === 'evicted');
    expect(a.handle.eviction()).toBe('evicted');
    expect(browser.disk.runs.markEvicted).toBe(1);
    await expect(a.handle.store.setMeta('k', 1)).rejects.toThrow(EVICTED_MESSAGE);
    await expect(b.handle.store.appendUpdates('ws:w:page:p', [new Uint8Array([1])])).rejects.toThrow(EVICTED_MESSAGE);
    // Reads still work, so what is in the tabs can be saved elsewhere.
    await expect(b.handle.store.getMeta('k')).resolves.toBeUndefined();
  });

  it('answers a hello with "evicted" once evicted', async () => {
    const { browser, a } = await ownerAndFollower();
    browser.disk.evicted = true;
    await a.handle.checkEviction();
    const before = browser.bus.count('evicted');
    browser.bus.inject({ t: 'hello', s: 'deleted' });
    await until(() => browser.bus.count('evicted') > before);
  });

  it('makes the owner check its store when a hello comes from another store', async () => {
    const { browser } = await ownerAndFollower();
    const before = browser.disk.runs.check ?? 0;
    browser.bus.inject({ t: 'hello', s: 'e'.repeat(32) });
    await until(() => (browser.disk.runs.check ?? 0) > before);
  });

  it.each([
    [true, 'evicted'],
    [false, 'ok'],
  ])('with adoptForeignEvicted %s takes another store eviction as %s', async (adopt, expected) => {
    const browser = newBrowser();
    const a = await openTab(browser, { adoptForeignEvicted: adopt });
    await until(() => a.handle.role() === 'owner');
    browser.bus.inject({ t: 'evicted', s: 'e'.repeat(32) });
    await vi.advanceTimersByTimeAsync(10);
    expect(a.handle.eviction()).toBe(expected);
  });

  it('makes a stepping-down owner that finds its store gone mark itself evicted instead', async () => {
    const browser = newBrowser();
    let member = 0;
    const probed = await probe(browser, {}, (m) => (member = m));
    void member;
    const handle = probed.open({});
    tabs.push({ handle, member });
    await until(() => handle.role() === 'owner');
    await vi.advanceTimersByTimeAsync(1000);
    // Node has no origin-private file system, which counts as "ok"; stand in a page whose pool folder is gone.
    const original = (globalThis as { navigator?: unknown }).navigator;
    const missing = () => Promise.reject(new DOMException('gone', 'NotFoundError'));
    Object.defineProperty(globalThis, 'navigator', {
      configurable: true,
      value: { storage: { getDirectory: async () => ({ getDirectoryHandle: missing, getFileHandle: missing }) } },
    });
    try {
      browser.bus.inject({ t: 'stepdown', s: browser.disk.storeId });
      await until(() => handle.eviction() === 'evicted');
      expect(handle.role()).toBe('owner');
    } finally {
      Object.defineProperty(globalThis, 'navigator', { configurable: true, value: original });
    }
  });
});
