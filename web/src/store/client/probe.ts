// The boot's first look at the local store: can this page own a persistent store at all, and which one is it?
// A good probe's worker is kept and becomes this tab's first owner worker, so the common start makes one worker.
import type { ProbeResult, StorageConnection, StoreInit } from '../protocol';
import type { LocalStoreHandle, OpenOptions, ProbedStore } from './local-store';
import { openMemoryFallback } from './memory-fallback';
import { PersistentStore } from './persistent-store';
import { openTabChannel, type TabChannel } from './tab-message';
import { WORKER_CRASHED, WorkerConnection, type WorkerLike } from './worker-connection';
import { createDataWorker } from './create-data-worker';

export const PROBE_TIMEOUT_MS = 10000;
export const NO_COORDINATION = 'Web Locks or BroadcastChannel is not available';
export const CANT_OPEN_PREFIX = "The app's storage can't be opened: ";
export const ALREADY_OPENED = 'this probed store was already opened';

export interface ProbeOptions {
  simulateNoOpfs?: boolean;
  mirror?: StorageConnection;
}

/** What the probe needs from the page; tests and the harness give their own. */
export interface ProbeEnvironment {
  createWorker?: () => WorkerLike;
  locks?: LockManager | null;
  openChannel?: () => TabChannel;
  hasBroadcastChannel?: boolean;
  visibility?: Document | null;
}

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms)));
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

function notPersistent(reason: string, mirror: StorageConnection | undefined): ProbedStore {
  // With a mirror the host promised a real store; an in-memory one would silently lose what the user writes.
  if (mirror) throw new Error(CANT_OPEN_PREFIX + reason);
  return { persistent: false, reason, open: () => openMemoryFallback(reason), discard: () => {} };
}

export async function probeLocalStore(options: ProbeOptions = {}, env: ProbeEnvironment = {}): Promise<ProbedStore> {
  const locks = env.locks === undefined ? globalThis.navigator?.locks : env.locks;
  const hasChannel = env.hasBroadcastChannel ?? typeof globalThis.BroadcastChannel === 'function';
  if (!locks || !hasChannel) return notPersistent(NO_COORDINATION, options.mirror);

  const createWorker = env.createWorker ?? createDataWorker;
  let connection: WorkerConnection;
  try {
    connection = new WorkerConnection(createWorker());
  } catch (error) {
    return notPersistent(error instanceof Error ? error.message : String(error), options.mirror);
  }

  let result: ProbeResult;
  try {
    const init: StoreInit = {};
    if (options.simulateNoOpfs) init.noopfs = true;
    if (options.mirror) init.mirror = options.mirror;
    const answer: ProbeResult | undefined = await withTimeout(connection.call('probe', [init]), PROBE_TIMEOUT_MS, 'probe timed out');
    result = answer ?? { ok: false, reason: 'probe failed' };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    result = { ok: false, reason: message === WORKER_CRASHED ? 'probe worker failed to start' : message || 'probe failed' };
  }
  if (!result.ok) {
    connection.close();
    return notPersistent(result.reason || 'OPFS is not available', options.mirror);
  }

  const storeId = result.storeId;
  let opened = false;
  let kept: WorkerConnection | null = connection;
  return {
    persistent: true,
    storeId,
    open(openOptions: OpenOptions = {}): LocalStoreHandle {
      if (opened) throw new Error(ALREADY_OPENED);
      opened = true;
      const store = new PersistentStore({
        storeId,
        mirror: options.mirror,
        firstWorker: kept ?? undefined,
        createWorker,
        locks,
        channel: (env.openChannel ?? openTabChannel)(),
        adoptForeignEvicted: openOptions.adoptForeignEvicted,
        hello: openOptions.hello,
        visibility: env.visibility === undefined ? globalThis.document ?? null : env.visibility,
      });
      kept = null;
      store.start();
      return store.handle();
    },
    discard() {
      kept?.close();
      kept = null;
    },
  };
}
