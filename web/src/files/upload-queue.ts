// The per-workspace upload queue. Its state lives in four metadata keys of the store, so it survives restarts and
// every tab sees the same; only the tab that owns the store uploads, the others forward pokes and resumes to it.
//
//   "blob.pending:"  + workspace  array of hashes still to upload, in insertion order
//   "blob.failed:"   + workspace  hash -> {status, code?, at, mime, size}: refused for good until retried
//   "blob.attempts:" + workspace  hash -> {attempts, nextAt, status, code?}: status 0 = server not reached
//   "blob.inflight:" + workspace  array of hashes being uploaded right now
//
// Records without a code carry no `code` key at all.
import { observable, type Observable, type WritableObservable } from '../documents/observable';
import { findBlobRefs } from '../model/blob-ref';
import { BLOB_FAILED_PREFIX, BLOB_PENDING_PREFIX } from '../model/names/meta-keys';

export interface FailedRecord { status: number; code?: string; at: number; mime: string; size: number }
export interface AttemptRecord { attempts: number; nextAt: number; status: number; code?: string }
export interface Paused { status: number; code?: string }

interface QueueState {
  pending: string[];
  failed: Record<string, FailedRecord>;
  attempts: Record<string, AttemptRecord>;
  inflight: string[];
}

export type BlobUploadState =
  | { kind: 'failed'; status: number; code?: string }
  | { kind: 'none' }
  | { kind: 'paused'; status: number; code?: string }
  | { kind: 'uploading' }
  | { kind: 'offline' }
  | { kind: 'retrying'; attempts: number; nextAt: number; status: number; code?: string }
  | { kind: 'queued' };

export interface QueueCounts { queued: number; uploading: number; retrying: number; failed: number }
export type FailedEntry = FailedRecord & { hash: string };
export type RetryingEntry = AttemptRecord & { hash: string };

export interface QueueStore {
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
  getBlob(hash: string): Promise<Blob | null>;
  listDocs(prefix: string): Promise<string[]>;
  loadDoc(name: string): Promise<Uint8Array | null>;
}

export interface QueueClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
  random(): number;
}

export type QueueLock = <T>(name: string, run: () => Promise<T>) => Promise<T>;

export interface ChannelLike {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(): void;
}

export interface UploadQueueOptions {
  store: QueueStore;
  workspaceId: string;
  storeId?: string;
  upload(hash: string, blob: Blob): Promise<void>;
  exists?: (hash: string) => Promise<boolean>;
  isOwner(): boolean;
  onOwnerChange?: (listener: () => void) => () => void;
  clock?: QueueClock;
  /** null runs changes unlocked. */
  lock?: QueueLock | null;
  /** null keeps the queue within its tab. */
  channel?: ChannelLike | null;
  concurrency?: number;
  rescanMs?: number;
}

const RETRY_LADDER_MS = [10000, 30000, 60000, 120000, 300000];

/** The wait after the n-th failed try, with a jitter of ±20 %. */
export function uploadRetryDelay(n: number, random: () => number): number {
  const step = RETRY_LADDER_MS[Math.min(Math.max(n, 1), RETRY_LADDER_MS.length) - 1];
  return Math.round(step * (0.8 + 0.4 * random()));
}

const systemClock: QueueClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
  random: () => Math.random(),
};

function webLock(): QueueLock | null {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  if (!locks) return null;
  return <T>(name: string, run: () => Promise<T>) => locks.request(name, run) as unknown as Promise<T>;
}

function broadcastChannel(name: string): ChannelLike | null {
  return typeof BroadcastChannel === 'undefined' ? null : (new BroadcastChannel(name) as unknown as ChannelLike);
}

const withCode = <T extends object>(record: T, code: string | undefined): T => (code === undefined ? record : { ...record, code });

function errorFields(error: unknown): { status: number; code?: string } {
  const status = (error as { status?: unknown })?.status;
  const code = (error as { code?: unknown })?.code;
  return withCode({ status: typeof status === 'number' ? status : 0 }, typeof code === 'string' ? code : undefined);
}

function validPaused(value: unknown): value is Paused | null {
  if (value === null) return true;
  if (typeof value !== 'object' || typeof (value as Paused).status !== 'number') return false;
  const code = (value as Paused).code;
  return code === undefined || typeof code === 'string';
}

/** A value store that tells its listeners only when the content changed. */
function contentValue<T>(initial: T): WritableObservable<T> {
  const inner = observable(initial);
  let text = JSON.stringify(initial);
  return {
    get: inner.get,
    subscribe: inner.subscribe,
    set(next) {
      const nextText = JSON.stringify(next);
      if (nextText === text) return;
      text = nextText;
      inner.set(next);
    },
  };
}

function stateOf(state: QueueState, paused: Paused | null, hash: string): BlobUploadState {
  const failed = state.failed[hash];
  if (failed) return withCode({ kind: 'failed', status: failed.status }, failed.code) as BlobUploadState;
  if (!state.pending.includes(hash)) return { kind: 'none' };
  if (paused) return withCode({ kind: 'paused', status: paused.status }, paused.code) as BlobUploadState;
  if (state.inflight.includes(hash)) return { kind: 'uploading' };
  const attempt = state.attempts[hash];
  if (attempt && attempt.status === 0) return { kind: 'offline' };
  if (attempt) return { kind: 'retrying', ...attempt };
  return { kind: 'queued' };
}

const emptyState = (): QueueState => ({ pending: [], failed: {}, attempts: {}, inflight: [] });

function drop(state: QueueState, hash: string): void {
  state.pending = state.pending.filter((h) => h !== hash);
  delete state.attempts[hash];
  state.inflight = state.inflight.filter((h) => h !== hash);
}

export class BlobUploadQueue {
  readonly pending: Observable<number>;
  readonly failed: Observable<FailedEntry[]>;
  readonly paused: Observable<Paused | null>;
  readonly counts: Observable<QueueCounts>;
  readonly retrying: Observable<RetryingEntry[]>;

  private readonly pendingValue = contentValue(0);
  private readonly failedValue = contentValue<FailedEntry[]>([]);
  private readonly pausedValue = contentValue<Paused | null>(null);
  private readonly countsValue = contentValue<QueueCounts>({ queued: 0, uploading: 0, retrying: 0, failed: 0 });
  private readonly retryingValue = contentValue<RetryingEntry[]>([]);
  private readonly clock: QueueClock;
  private readonly lock: QueueLock | null;
  private readonly channel: ChannelLike | null;
  private readonly concurrency: number;
  private readonly rescanMs: number;
  private readonly keys: { pending: string; failed: string; attempts: string; inflight: string };
  private readonly lockName: string;
  private readonly watchers = new Set<() => void>();
  private snapshot: QueueState = emptyState();
  private chain: Promise<unknown> = Promise.resolve();
  private running: Promise<void> | null = null;
  private again = false;
  private firstPass = true;
  private destroyed = false;
  private rescanTimer: unknown = null;
  private readonly stopOwner: (() => void) | undefined;

  constructor(private readonly options: UploadQueueOptions) {
    const id = options.workspaceId;
    this.clock = options.clock ?? systemClock;
    this.lock = options.lock === undefined ? webLock() : options.lock;
    this.channel = options.channel === undefined ? broadcastChannel(`norvane:blob-state:${options.storeId ?? 'default'}:${id}`) : options.channel;
    this.concurrency = options.concurrency ?? 2;
    this.rescanMs = options.rescanMs ?? 15000;
    this.keys = { pending: BLOB_PENDING_PREFIX + id, failed: BLOB_FAILED_PREFIX + id, attempts: 'blob.attempts:' + id, inflight: 'blob.inflight:' + id };
    this.lockName = 'quillbranch:blob-pending:' + id;
    this.pending = this.pendingValue;
    this.failed = this.failedValue;
    this.paused = this.pausedValue;
    this.counts = this.countsValue;
    this.retrying = this.retryingValue;
    if (this.channel) this.channel.onmessage = (event) => this.onMessage(event.data);
    this.stopOwner = options.onOwnerChange?.(() => {
      if (options.isOwner()) void this.run();
    });
    void this.refresh().then(() => this.run());
    this.scheduleRescan();
  }

  // ---- operations

  enqueue(hash: string): Promise<void> {
    return this.change((state) => {
      if (!state.pending.includes(hash)) state.pending.push(hash);
    }).then(() => this.poke());
  }

  poke(): void {
    if (this.destroyed) return;
    if (this.options.isOwner()) void this.run();
    else this.post({ type: 'poke' });
  }

  retry(hash: string): Promise<void> {
    return this.retryHashes(() => [hash]);
  }

  retryNow(hash: string): Promise<void> {
    return this.retry(hash);
  }

  retryAll(): Promise<void> {
    return this.retryHashes((state) => [...Object.keys(state.attempts), ...Object.keys(state.failed)]);
  }

  retryAllNow(): Promise<void> {
    return this.retryAll();
  }

  resume(): void {
    if (this.destroyed || !this.pausedValue.get()) return;
    if (this.options.isOwner()) {
      this.setPaused(null);
      void this.run();
    } else this.post({ type: 'resume' });
  }

  async uploadState(hash: string): Promise<BlobUploadState> {
    return stateOf(await this.read(), this.pausedValue.get(), hash);
  }

  watchUpload(hash: string, callback: (state: BlobUploadState) => void): () => void {
    let last = '';
    const tell = () => {
      const state = stateOf(this.snapshot, this.pausedValue.get(), hash);
      const text = JSON.stringify(state);
      if (text === last) return;
      last = text;
      callback(state);
    };
    this.watchers.add(tell);
    tell();
    return () => void this.watchers.delete(tell);
  }

  idle(): Promise<void> {
    return this.running ?? Promise.resolve();
  }

  destroy(): void {
    this.destroyed = true;
    if (this.rescanTimer !== null) this.clock.clearTimeout(this.rescanTimer);
    this.rescanTimer = null;
    this.stopOwner?.();
    if (this.channel) {
      this.channel.onmessage = null;
      this.channel.close();
    }
  }

  /** Adds every blob the workspace's documents name to the pending list; the number of distinct hashes. */
  async enqueueAll(): Promise<number> {
    const found = new Set<string>();
    for (const name of await this.options.store.listDocs(`ws:${this.options.workspaceId}:`)) {
      const bytes = await this.options.store.loadDoc(name);
      if (bytes) findBlobRefs(bytes, found);
    }
    if (found.size > 0) {
      await this.change((state) => {
        const known = new Set(state.pending);
        for (const hash of found) if (!known.has(hash)) state.pending.push(hash);
      });
    }
    return found.size;
  }

  // ---- metadata

  private async read(): Promise<QueueState> {
    const meta = this.options.store;
    const [pending, failed, attempts, inflight] = await Promise.all([
      meta.getMeta<string[]>(this.keys.pending),
      meta.getMeta<Record<string, FailedRecord>>(this.keys.failed),
      meta.getMeta<Record<string, AttemptRecord>>(this.keys.attempts),
      meta.getMeta<string[]>(this.keys.inflight),
    ]);
    return {
      pending: Array.isArray(pending) ? pending : [],
      failed: failed && typeof failed === 'object' ? failed : {},
      attempts: attempts && typeof attempts === 'object' ? attempts : {},
      inflight: Array.isArray(inflight) ? inflight : [],
    };
  }

  /** One read-modify-write after the others of this tab, under the lock shared with the other tabs. */
  private change(apply: (state: QueueState) => void): Promise<void> {
    const step = async () => {
      const state = await this.read();
      const before = { failed: JSON.stringify(state.failed), attempts: JSON.stringify(state.attempts), inflight: JSON.stringify(state.inflight) };
      apply(state);
      const meta = this.options.store;
      await meta.setMeta(this.keys.pending, state.pending);
      if (JSON.stringify(state.failed) !== before.failed) await meta.setMeta(this.keys.failed, state.failed);
      if (JSON.stringify(state.attempts) !== before.attempts) await meta.setMeta(this.keys.attempts, state.attempts);
      if (JSON.stringify(state.inflight) !== before.inflight) await meta.setMeta(this.keys.inflight, state.inflight);
      this.publish(state);
      this.postChanged();
    };
    const run = this.chain.then(() => (this.lock ? this.lock(this.lockName, step) : step()));
    // A failed change must not block the ones after it.
    this.chain = run.catch(() => undefined);
    return run;
  }

  private async refresh(): Promise<void> {
    try {
      this.publish(await this.read());
    } catch {
      // the next change or message refreshes again
    }
  }

  private publish(state: QueueState): void {
    this.snapshot = state;
    const pending = new Set(state.pending);
    const inflight = new Set(state.inflight);
    const uploading = state.pending.filter((h) => inflight.has(h)).length;
    const retryingHashes = state.pending.filter((h) => !inflight.has(h) && state.attempts[h] && state.attempts[h].status !== 0);
    const failed = Object.entries(state.failed).map(([hash, record]) => ({ hash, ...record })).sort((a, b) => a.at - b.at);
    this.pendingValue.set(pending.size);
    this.failedValue.set(failed);
    this.countsValue.set({
      queued: pending.size - uploading - retryingHashes.length,
      uploading,
      retrying: retryingHashes.length,
      failed: failed.length,
    });
    this.retryingValue.set(retryingHashes.map((hash) => ({ hash, ...state.attempts[hash] })).sort((a, b) => a.nextAt - b.nextAt));
    this.tellWatchers();
  }

  private tellWatchers(): void {
    for (const tell of [...this.watchers]) tell();
  }

  private retryHashes(pick: (state: QueueState) => string[]): Promise<void> {
    return this.change((state) => {
      for (const hash of new Set(pick(state))) {
        delete state.attempts[hash];
        if (state.failed[hash]) {
          delete state.failed[hash];
          if (!state.pending.includes(hash)) state.pending.push(hash);
        }
      }
    }).then(() => this.poke());
  }

  // ---- paused state and messages

  private setPaused(next: Paused | null): void {
    const before = JSON.stringify(this.pausedValue.get());
    this.pausedValue.set(next);
    if (JSON.stringify(next) === before) return;
    this.tellWatchers();
    if (this.options.isOwner()) this.postChanged();
  }

  private post(message: unknown): void {
    if (this.destroyed) return;
    try {
      this.channel?.postMessage(message);
    } catch {
      // a closed channel: the other tabs catch up on their next read
    }
  }

  private postChanged(): void {
    this.post(this.options.isOwner() ? { type: 'changed', paused: this.pausedValue.get() } : { type: 'changed' });
  }

  private onMessage(data: unknown): void {
    if (this.destroyed || typeof data !== 'object' || data === null) return;
    const message = data as { type?: unknown; paused?: unknown };
    if (message.type === 'changed') {
      if ('paused' in message) {
        if (!validPaused(message.paused)) return;
        if (!this.options.isOwner()) {
          this.pausedValue.set(message.paused);
          this.tellWatchers();
        }
      }
      void this.refresh();
    } else if (message.type === 'poke') {
      if (this.options.isOwner()) void this.run();
    } else if (message.type === 'resume') {
      if (this.options.isOwner()) {
        this.setPaused(null);
        void this.run();
      }
    }
  }

  // ---- runs

  private run(): Promise<void> {
    if (this.destroyed || this.pausedValue.get() || !this.options.isOwner()) return this.idle();
    if (this.running) {
      this.again = true;
      return this.running;
    }
    const running = (async () => {
      do {
        this.again = false;
        await this.pass();
      } while (this.again && !this.pausedValue.get() && !this.destroyed);
    })()
      .catch(() => undefined)
      .finally(() => {
        if (this.running === running) this.running = null;
      });
    this.running = running;
    return running;
  }

  private scheduleRescan(): void {
    if (this.destroyed) return;
    this.rescanTimer = this.clock.setTimeout(() => {
      this.rescanTimer = null;
      void this.run().finally(() => this.scheduleRescan());
    }, this.rescanMs);
  }

  private async pass(): Promise<void> {
    if (this.firstPass) {
      this.firstPass = false;
      // Left by a tab that stopped in the middle of an upload.
      await this.change((state) => void (state.inflight = []));
    }
    const state = await this.read();
    this.pendingValue.set(new Set(state.pending).size);
    const now = this.clock.now();
    const due = state.pending.filter((hash) => (state.attempts[hash]?.nextAt ?? 0) <= now);
    let next = 0;
    let offline = false;
    const worker = async () => {
      while (!this.destroyed && !this.pausedValue.get() && !offline && next < due.length) {
        if ((await this.uploadOne(due[next++])) === 'offline') offline = true;
      }
    };
    await Promise.all(Array.from({ length: Math.min(this.concurrency, due.length) }, worker));
  }

  private async uploadOne(hash: string): Promise<'offline' | void> {
    const blob = await this.options.store.getBlob(hash);
    if (!blob) return void (await this.change((state) => drop(state, hash)));
    const { type: mime, size } = blob;
    await this.change((state) => {
      if (!state.inflight.includes(hash)) state.inflight.push(hash);
    });
    try {
      const there = this.options.exists ? await this.options.exists(hash).catch(() => false) : false;
      if (!there) await this.options.upload(hash, blob);
      await this.change((state) => drop(state, hash));
    } catch (error) {
      return this.settleFailure(hash, error, mime, size);
    }
  }

  private async settleFailure(hash: string, error: unknown, mime: string, size: number): Promise<'offline' | void> {
    const { status, code } = errorFields(error);
    const withoutInflight = (state: QueueState) => void (state.inflight = state.inflight.filter((h) => h !== hash));
    if (status === 403 || code === 'QUOTA_EXCEEDED') {
      this.setPaused(withCode({ status }, code));
      await this.change(withoutInflight);
    } else if (status === 400 || status === 413 || status === 415) {
      const at = this.clock.now();
      await this.change((state) => {
        drop(state, hash);
        state.failed[hash] = withCode({ status, at, mime, size }, code) as FailedRecord;
      });
    } else if (status === 0) {
      await this.change((state) => {
        withoutInflight(state);
        state.attempts[hash] = { attempts: state.attempts[hash]?.attempts ?? 0, nextAt: 0, status: 0 };
      });
      return 'offline';
    } else {
      await this.change((state) => {
        withoutInflight(state);
        const attempts = (state.attempts[hash]?.attempts ?? 0) + 1;
        const nextAt = this.clock.now() + uploadRetryDelay(attempts, this.clock.random);
        state.attempts[hash] = withCode({ attempts, nextAt, status }, code) as AttemptRecord;
      });
    }
  }
}
