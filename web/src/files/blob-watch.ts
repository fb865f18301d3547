// Managed loads of a file for display. A load that gives nothing is tried again with growing waits (15 s doubling
// to 120 s), but only while its element is on screen, so a long page of missing files polls for none nobody sees.
import { parseBlobRef } from '../model/blob-ref';
import type { BlobSource } from './blob-source';
import { blobUrls, type BlobUrlCache } from './blob-url-cache';

export type LoadFailure = 'missing' | 'error';
export type LoadCallback = (url: string | null, reason?: LoadFailure) => void;

export interface WatchOptions {
  target?: Element | null;
  open?: (blob: Blob) => Promise<Blob>;
  cache?: BlobUrlCache;
}

const FIRST_RETRY_MS = 15000;
const LONGEST_RETRY_MS = 120000;
export const retryDelay = (n: number): number => Math.min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** n);

interface ManagedLoad {
  hash: string;
  opened: boolean;
  waiting: boolean;
  retryNow(onScreenOnly: boolean): void;
  locked(): void;
}

const loads = new Set<ManagedLoad>();

export function watchBlobLoad(source: BlobSource, hash: string, callback: LoadCallback, options: WatchOptions = {}): () => void {
  const cache = options.cache ?? blobUrls;
  const open = options.open;
  const key = open ? 'e:' + hash : hash;
  const loader = async () => {
    const blob = await source.load(hash);
    return blob && open ? open(blob) : blob;
  };
  let retries = 0;
  let held = false;
  let stopped = false;
  let due = false;
  let visible = true;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let observer: IntersectionObserver | null = null;
  let attemptId = 0;

  const load: ManagedLoad = {
    hash,
    opened: Boolean(open),
    waiting: false,
    retryNow(onScreenOnly) {
      if (!load.waiting) return;
      retries = 0;
      if (timer) clearTimeout(timer);
      timer = null;
      due = true;
      if (!onScreenOnly || visible) attempt();
    },
    locked() {
      // The cache dropped the opened URL; the display must let go of it too.
      if (!held || load.waiting) return;
      held = false;
      attemptId += 1;
      callback(null, 'error');
      schedule();
    },
  };

  function attempt() {
    if (stopped) return;
    load.waiting = false;
    due = false;
    held = true;
    const id = ++attemptId;
    cache.acquire(key, loader).then(
      (url) => {
        if (stopped || id !== attemptId) return;
        if (url) callback(url);
        else fail('missing');
      },
      () => {
        if (!stopped && id === attemptId) fail('error');
      },
    );
  }

  function fail(reason: LoadFailure) {
    if (!source.retry) return callback(null);
    callback(null, reason);
    cache.release(key);
    held = false;
    schedule();
  }

  function schedule() {
    load.waiting = true;
    observe();
    timer = setTimeout(() => {
      timer = null;
      due = true;
      if (visible) attempt();
    }, retryDelay(retries));
    retries += 1;
  }

  function observe() {
    const target = options.target;
    if (observer || !target || typeof IntersectionObserver === 'undefined') return;
    observer = new IntersectionObserver((entries) => {
      visible = entries[entries.length - 1]?.isIntersecting ?? visible;
      if (visible && due && load.waiting) attempt();
    });
    observer.observe(target);
  }

  loads.add(load);
  attempt();
  return () => {
    stopped = true;
    loads.delete(load);
    if (timer) clearTimeout(timer);
    observer?.disconnect();
    if (held) cache.release(key);
    held = false;
  };
}

/** The same for a reference: "eblob" references are opened, and fail where nothing can open them. */
export function watchBlobRefLoad(source: BlobSource, ref: string, callback: LoadCallback, options: WatchOptions = {}): () => void {
  const parsed = parseBlobRef(ref);
  if (!parsed) {
    callback(null);
    return () => undefined;
  }
  if (!parsed.sealed) return watchBlobLoad(source, parsed.hash, callback, options);
  const open = source.open ?? (() => Promise.reject(new Error('Encrypted files are locked on this device')));
  return watchBlobLoad(source, parsed.hash, callback, { ...options, open });
}

/** Every waiting load of the file tries again now, on screen or not, and its waits start over. */
export function retryBlobLoad(hash: string): void {
  for (const load of [...loads]) if (load.hash === hash) load.retryNow(false);
}

/** Every waiting load tries again now if on screen, else when it comes on screen. */
export function retryWaitingBlobLoads(): void {
  for (const load of [...loads]) load.retryNow(true);
}

/** The keys locked: opened sealed files leave the screen and show as failed until they open again. */
export function dropOpenedBlobUrls(cache: BlobUrlCache = blobUrls): number {
  const dropped = cache.dropPrefix('e:');
  for (const load of [...loads]) if (load.opened) load.locked();
  return dropped;
}
