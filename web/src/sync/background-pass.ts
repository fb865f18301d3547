// The background pass: now and then, open every document that is dirty here or that the server reports changed
// since the last complete pass, wait until it has synced, and let it go again, so documents nobody has open are
// brought up to date too. The cursor (the newest change time a complete pass has seen) moves only when nothing held
// it back, so a pass cut short lists the same changes again next time. A document that fails three passes in a row
// goes to the retry list instead: it is worked in every pass until it syncs and no longer holds the cursor, so one
// broken document cannot make every later pass list the whole workspace again.
import { indexDocName, workspacePrefix } from '../model/doc-name';
import { SYNC_CURSOR_PREFIX, SYNC_RETRY_PREFIX } from '../model/names/meta-keys';
import type { DocHandle } from '../documents/doc-manager';
import { passPhases } from './pass-order';
import type { SyncClock } from './sync-clock';

export interface ServerDocPage {
  docs: { name: string; updatedAt: string }[];
  nextCursor?: string;
}

export interface PassProgress {
  done: number;
  total: number;
}

export interface PassStore {
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
  listDocs(prefix: string): Promise<string[]>;
}

export interface BackgroundPassOptions {
  docs: { open(name: string): Promise<DocHandle> };
  store: PassStore;
  workspaceId: string;
  clock: SyncClock;
  intervalMs?: number;
  concurrency?: number;
  docTimeoutMs?: number;
  isActive(): boolean;
  listServerDocs(since: string | undefined, cursor: string | undefined): Promise<ServerDocPage>;
  isSkipped(name: string): boolean;
  waitSynced(name: string, ms: number): Promise<boolean>;
  afterSynced?(name: string): Promise<void>;
  onProgress(progress: PassProgress | null): void;
  dirtyNames(): string[];
  isSealed?(name: string): boolean;
}

export interface BackgroundPass {
  start(): void;
  stop(): void;
  runNow(): void;
  /** Re-checks `isActive` for everything waiting on it. */
  poke(): void;
}

export const EPOCH_CURSOR = new Date(0).toISOString();
/** Failed passes in a row after which a document stops holding the cursor. */
export const RETRY_AFTER_FAILURES = 3;

type Strikes = Record<string, number>;

function readStrikes(value: unknown): Strikes {
  const strikes: Strikes = {};
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    for (const [name, count] of Object.entries(value)) if (typeof count === 'number' && count > 0) strikes[name] = count;
  }
  return strikes;
}

export function createBackgroundPass(options: BackgroundPassOptions): BackgroundPass {
  const { docs, store, workspaceId, clock } = options;
  const intervalMs = options.intervalMs ?? 300_000;
  const concurrency = options.concurrency ?? 3;
  const docTimeoutMs = options.docTimeoutMs ?? 30_000;
  const cursorKey = SYNC_CURSOR_PREFIX + workspaceId;
  const retryKey = SYNC_RETRY_PREFIX + workspaceId;
  const prefix = workspacePrefix(workspaceId);

  let stopped = true;
  let running = false;
  let again = false;
  let timer: unknown = null;
  let progress: PassProgress | null = null;
  let waiters: (() => void)[] = [];

  function publish(next: PassProgress | null): void {
    if (next === null && progress === null) return;
    progress = next;
    options.onProgress(next);
  }

  function wake(): void {
    const all = waiters;
    waiters = [];
    all.forEach((resolve) => resolve());
  }

  async function waitActive(): Promise<void> {
    while (!stopped && !options.isActive()) await new Promise<void>((resolve) => waiters.push(resolve));
  }

  async function listChanges(since: string | undefined): Promise<{ names: string[]; newest: { ms: number; text: string } | null }> {
    const names: string[] = [];
    let newest: { ms: number; text: string } | null = null;
    let cursor: string | undefined;
    do {
      const page = await options.listServerDocs(since, cursor);
      for (const doc of page.docs) {
        names.push(doc.name);
        // Compared as times, not texts: the server may write the same instant in another form.
        const ms = Date.parse(doc.updatedAt);
        if (!Number.isNaN(ms) && (!newest || ms > newest.ms)) newest = { ms, text: doc.updatedAt };
      }
      cursor = page.nextCursor || undefined;
    } while (cursor && !stopped);
    return { names, newest };
  }

  async function workOne(name: string): Promise<boolean> {
    if (options.isSkipped(name)) return true;
    let handle: DocHandle;
    try {
      handle = await docs.open(name);
    } catch {
      return false;
    }
    try {
      const synced = await options.waitSynced(name, docTimeoutMs);
      if (synced && options.afterSynced) {
        try {
          await options.afterSynced(name);
        } catch (error) {
          console.error('Background pass failed', error);
        }
      }
      return synced;
    } finally {
      handle.release();
    }
  }

  async function runOnce(): Promise<void> {
    await waitActive();
    if (stopped) return;
    const stored = await store.getMeta<unknown>(cursorKey);
    const cursor = typeof stored === 'string' ? stored : undefined;
    const strikes = readStrikes(await store.getMeta(retryKey));
    const { names: changed, newest } = await listChanges(cursor);
    if (stopped) return;
    const work = new Set<string>([...changed, ...options.dirtyNames()]);
    for (const [name, count] of Object.entries(strikes)) if (count >= RETRY_AFTER_FAILURES) work.add(name);
    if (cursor === undefined) for (const name of await store.listDocs(prefix)) work.add(name);
    for (const name of work) if (!name.startsWith(prefix)) work.delete(name);

    const failed = new Set<string>();
    const worked = new Set<string>();
    let done = 0;
    let total = 0;
    const runPhase = async (list: string[]) => {
      let next = 0;
      const worker = async () => {
        for (;;) {
          await waitActive();
          if (stopped || next >= list.length) return;
          const name = list[next++];
          const ok = await workOne(name);
          if (stopped) return;
          worked.add(name);
          if (!ok) failed.add(name);
          done++;
          publish({ done, total });
        }
      };
      await Promise.all(Array.from({ length: Math.min(concurrency, list.length) }, worker));
    };

    const planned = passPhases(work, null, options.isSealed);
    total = planned.first.length + planned.second.length;
    if (total > 0) publish({ done, total });
    await runPhase(planned.first);
    if (stopped) return publish(null);
    // The second phase is ordered by the tree as the index holds it now that it has synced.
    let index: DocHandle | null = null;
    try {
      index = await docs.open(indexDocName(workspaceId));
    } catch {
      index = null;
    }
    try {
      const second = passPhases(planned.second, index?.doc ?? null, options.isSealed).second;
      total = done + second.length;
      await runPhase(second);
    } finally {
      index?.release();
    }
    publish(null);
    if (stopped) return;

    let strikesChanged = false;
    let held = false;
    for (const name of worked) {
      if (failed.has(name)) {
        strikes[name] = (strikes[name] ?? 0) + 1;
        strikesChanged = true;
        if (strikes[name] < RETRY_AFTER_FAILURES) held = true;
      } else if (strikes[name] !== undefined) {
        delete strikes[name];
        strikesChanged = true;
      }
    }
    if (strikesChanged) await store.setMeta(retryKey, strikes);
    if (held) return;
    const cursorMs = cursor === undefined ? Number.NaN : Date.parse(cursor);
    const next = newest && !(newest.ms < cursorMs) ? newest.text : (cursor ?? EPOCH_CURSOR);
    if (next !== cursor) await store.setMeta(cursorKey, next);
  }

  async function loop(): Promise<void> {
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
    running = true;
    try {
      do {
        again = false;
        try {
          await runOnce();
        } catch (error) {
          console.error('Background sync failed', error);
          publish(null);
        }
      } while (again && !stopped);
    } finally {
      running = false;
      if (!stopped) {
        timer = clock.setTimeout(() => {
          timer = null;
          void loop();
        }, intervalMs);
      }
    }
  }

  return {
    start() {
      if (!stopped) return;
      stopped = false;
      void loop();
    },
    stop() {
      stopped = true;
      if (timer !== null) clock.clearTimeout(timer);
      timer = null;
      wake();
      publish(null);
    },
    runNow() {
      void loop();
    },
    poke: wake,
  };
}
