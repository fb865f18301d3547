import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BlobUrlCache, type UrlCachePorts } from './blob-url-cache';
import { dropOpenedBlobUrls, retryBlobLoad, retryWaitingBlobLoads, watchBlobLoad, watchBlobRefLoad, type LoadCallback } from './blob-watch';
import type { BlobSource } from './blob-source';

const HASH = 'b'.repeat(64);

/** Cache ports over fake timers that name each URL and record revokes. */
function ports() {
  let made = 0;
  const revoked: string[] = [];
  const p: UrlCachePorts = {
    createUrl: () => `blob:test/${++made}`,
    revokeUrl: (url) => void revoked.push(url),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (t) => clearTimeout(t),
  };
  return { p, revoked, made: () => made };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('object-URL cache', () => {
  it('gives two users one URL and revokes it 250 ms after both leave', async () => {
    const { p, revoked, made } = ports();
    const cache = new BlobUrlCache(p);
    const loader = vi.fn(async () => new Blob(['x']));
    const [a, b] = await Promise.all([cache.acquire(HASH, loader), cache.acquire(HASH, loader)]);
    expect([a, b, loader.mock.calls.length]).toEqual(['blob:test/1', 'blob:test/1', 1]);
    cache.release(HASH);
    await vi.advanceTimersByTimeAsync(300);
    expect(revoked).toEqual([]);
    cache.release(HASH);
    await vi.advanceTimersByTimeAsync(249);
    expect(revoked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect([revoked, cache.size, made()]).toEqual([['blob:test/1'], 0, 1]);
  });

  it('reuses the URL when a user comes back within 250 ms', async () => {
    const { p, revoked } = ports();
    const cache = new BlobUrlCache(p);
    await cache.acquire(HASH, async () => new Blob(['x']));
    cache.release(HASH);
    await vi.advanceTimersByTimeAsync(200);
    expect(await cache.acquire(HASH, async () => new Blob(['y']))).toBe('blob:test/1');
    await vi.advanceTimersByTimeAsync(1000);
    expect(revoked).toEqual([]);
  });

  it('starts a new load for a failed entry nobody holds, and shares a failed entry still held', async () => {
    const cache = new BlobUrlCache(ports().p);
    expect(await cache.acquire(HASH, async () => null)).toBeNull();
    expect(await cache.acquire(HASH, async () => new Blob(['x']))).toBeNull();
    cache.release(HASH);
    cache.release(HASH);
    await expect(cache.acquire(HASH, () => Promise.reject(new Error('boom')))).rejects.toThrow('boom');
    cache.release(HASH);
    expect(await cache.acquire(HASH, async () => new Blob(['x']))).toBe('blob:test/1');
  });

  it('revokes a URL made for an entry dropped while loading', async () => {
    const { p, revoked } = ports();
    const cache = new BlobUrlCache(p);
    let finish!: (blob: Blob) => void;
    const pending = cache.acquire('e:' + HASH, () => new Promise((resolve) => (finish = resolve)));
    expect(cache.dropPrefix('e:')).toBe(1);
    finish(new Blob(['x']));
    expect(await pending).toBeNull();
    expect(revoked).toEqual(['blob:test/1']);
  });
});

/** A source whose answers are taken in turn from `answers` ("blob", "none" or "fail"), the last repeating. */
function source(retry: boolean, answers: ('blob' | 'none' | 'fail')[], open?: BlobSource['open']) {
  let i = 0;
  const load = vi.fn(async () => {
    const answer = answers[Math.min(i++, answers.length - 1)];
    if (answer === 'fail') throw new Error('offline');
    return answer === 'blob' ? new Blob(['x']) : null;
  });
  return { retry, load, ...(open ? { open } : {}) } satisfies BlobSource;
}

describe('managed loads', () => {
  const watch = (src: BlobSource, options: { target?: Element } = {}) => {
    const cache = new BlobUrlCache(ports().p);
    const seen: [string | null, string | undefined][] = [];
    const callback: LoadCallback = (url, reason) => void seen.push([url, reason]);
    const stop = watchBlobLoad(src, HASH, callback, { ...options, cache });
    return { seen, stop, cache };
  };

  it('retries a missing file at 15, 30, 60, 120 and 120 s', async () => {
    const src = source(true, ['none']);
    const { seen, stop } = watch(src);
    await flush();
    expect(seen).toEqual([[null, 'missing']]);
    const times: number[] = [];
    let at = 0;
    for (const wait of [15000, 30000, 60000, 120000, 120000]) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(src.load).toHaveBeenCalledTimes(times.length + 1);
      await vi.advanceTimersByTimeAsync(1);
      at += wait;
      times.push(at);
    }
    expect(src.load).toHaveBeenCalledTimes(6);
    stop();
    await vi.advanceTimersByTimeAsync(600000);
    expect(src.load).toHaveBeenCalledTimes(6);
  });

  it('"Try again" loads at once and starts the waits over at 15 s', async () => {
    const src = source(true, ['fail', 'fail', 'fail', 'blob']);
    const { seen, stop } = watch(src);
    await vi.advanceTimersByTimeAsync(15000 + 30000);
    expect(src.load).toHaveBeenCalledTimes(3);
    retryBlobLoad(HASH);
    await flush();
    expect(src.load).toHaveBeenCalledTimes(4);
    expect(seen.at(-1)).toEqual(['blob:test/1', undefined]);
    expect(seen.filter(([, reason]) => reason === 'error')).toHaveLength(3);
    stop();
  });

  it('restarts the waits at 15 s after a retry that fails again', async () => {
    const src = source(true, ['none']);
    const { stop } = watch(src);
    await vi.advanceTimersByTimeAsync(15000 + 30000);
    retryBlobLoad(HASH);
    await flush();
    expect(src.load).toHaveBeenCalledTimes(4);
    await vi.advanceTimersByTimeAsync(15000);
    expect(src.load).toHaveBeenCalledTimes(5);
    stop();
  });

  it('gives null without a reason and never retries in a local workspace', async () => {
    const src = source(false, ['none']);
    const { seen, stop } = watch(src);
    await vi.advanceTimersByTimeAsync(600000);
    retryBlobLoad(HASH);
    await flush();
    expect(seen).toEqual([[null, undefined]]);
    expect(src.load).toHaveBeenCalledTimes(1);
    stop();
  });

  it('waits for its element to come on screen', async () => {
    const observers: { callback: IntersectionObserverCallback; disconnected: boolean }[] = [];
    vi.stubGlobal('IntersectionObserver', class {
      entry = { callback: (() => undefined) as IntersectionObserverCallback, disconnected: false };
      constructor(callback: IntersectionObserverCallback) {
        this.entry.callback = callback;
        observers.push(this.entry);
      }
      observe() {}
      disconnect() {
        this.entry.disconnected = true;
      }
    });
    try {
      const src = source(true, ['none', 'blob']);
      const show = (on: boolean) => observers[0].callback([{ isIntersecting: on } as IntersectionObserverEntry], {} as IntersectionObserver);
      const { seen, stop } = watch(src, { target: {} as Element });
      await flush();
      show(false);
      await vi.advanceTimersByTimeAsync(60000);
      expect(src.load).toHaveBeenCalledTimes(1);
      retryWaitingBlobLoads();
      await flush();
      expect(src.load).toHaveBeenCalledTimes(1);
      show(true);
      await flush();
      expect(src.load).toHaveBeenCalledTimes(2);
      expect(seen.at(-1)).toEqual(['blob:test/1', undefined]);
      stop();
      expect(observers[0].disconnected).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('opens "eblob" references, fails them without an opener, and refuses invalid ones at once', async () => {
    const cache = new BlobUrlCache(ports().p);
    const seen: unknown[] = [];
    const open = vi.fn(async (blob: Blob) => new Blob([blob, 'opened']));
    const stops = [
      watchBlobRefLoad(source(true, ['blob'], open), 'eblob:' + HASH, (url) => seen.push(url), { cache }),
      watchBlobRefLoad(source(true, ['blob']), 'eblob:' + HASH.replace(/b/g, 'c'), (url, reason) => seen.push([url, reason]), { cache }),
      watchBlobRefLoad(source(true, ['blob']), 'blob:nothex', (url, reason) => seen.push(['invalid', url, reason]), { cache }),
    ];
    await flush();
    expect(open).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(expect.arrayContaining(['blob:test/1', [null, 'error'], ['invalid', null, undefined]]));
    for (const stop of stops) stop();
  });

  it('takes an opened file off screen when the keys lock', async () => {
    const cache = new BlobUrlCache(ports().p);
    const seen: unknown[] = [];
    const src = source(true, ['blob'], async (blob) => blob);
    const stop = watchBlobRefLoad(src, 'eblob:' + HASH, (url, reason) => seen.push([url, reason]), { cache });
    await flush();
    expect(dropOpenedBlobUrls(cache)).toBe(1);
    expect(seen).toEqual([['blob:test/1', undefined], [null, 'error']]);
    stop();
  });
});
