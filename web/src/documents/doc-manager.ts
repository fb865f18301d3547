// The per-workspace holder of open collaborative documents. A document is loaded from the local store once and
// shared by every user in the tab; its changes are written 150 ms later in one append, shared with the
// workspace's other tabs over the tab channel, and told to the sync engine when they were made here.
import * as Y from 'yjs';
import { findBlobRefs } from '../model/blob-ref';
import { formatDocName, parseDocName } from '../model/doc-name';
import { hasHeldWrites, writeHeld } from './held-writes';
import { dropFailedWrites, keepFailedWrite, keptUpdates, retryFailedWrites, takeFailedWrites } from './manager-registry';
import { observable, type Observable } from './observable';
import {
  isMarkedRemoteOrigin,
  ORIGIN_RECOVERED,
  ORIGIN_REMOTE_SYNC,
  ORIGIN_REMOTE_TAB,
  ORIGIN_SEALED,
  ORIGIN_STORAGE,
} from './origins';
import { browserPageLifecycle, type PageLifecycle } from './page-lifecycle';
import type { DocumentStore } from './store-port';
import { browserChannel, isTabDocMessage, workspaceChannelName, type TabChannel, type TabDocMessage } from './tab-channel';

export type SaveStatus = 'saved' | 'saving' | 'error';

export interface Clock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface DocManagerOptions {
  store: DocumentStore;
  workspaceId: string;
  /** Defaults to the store's id. */
  storeId?: string;
  createChannel?: (name: string) => TabChannel | null;
  clock?: Clock;
  flushIntervalMs?: number;
  unloadDelayMs?: number;
  maxFailures?: number;
  retryBaseMs?: number;
  maxRetryDelayMs?: number;
  /** Origins of other remote sources: written and shared, but not told as local edits. Defaults to the marked ones. */
  isRemoteOrigin?: (origin: unknown) => boolean;
  /** Defaults to the page's visibility; false follows nothing. */
  lifecycle?: PageLifecycle | false;
  /** Runs the encoding of a large change once the page has drawn it and typing has paused; returns what cancels it. */
  whenQuiet?: (run: () => void) => () => void;
}

export interface DocHandle {
  readonly name: string;
  readonly doc: Y.Doc;
  /** Gives the document back; works once. */
  release(): void;
}

type Unsubscribe = () => void;

export interface DocManager {
  readonly workspaceId: string;
  readonly saveStatus: Observable<SaveStatus>;
  open(name: string): Promise<DocHandle>;
  openIndex(): Promise<DocHandle>;
  openPage(pageId: string): Promise<DocHandle>;
  openDatabase(databaseId: string): Promise<DocHandle>;
  openUser(userId: string): Promise<DocHandle>;
  onLocalUpdate(listener: (name: string, update: Uint8Array) => void): Unsubscribe;
  applyRemote(name: string, update: Uint8Array): boolean;
  onOpen(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  onUnload(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  /** Resolves true once nothing is queued or being written, false when a write failed on the way. */
  flush(): Promise<boolean>;
  /** Applies what the store holds for an open document: other tabs' writes that their messages may not have
   *  brought yet. Nothing happens for a document that is not open. */
  applyStored(name: string): Promise<void>;
  /** Writes one open document's pending changes now; false when they could not be stored. */
  storeNow(name: string): Promise<boolean>;
  /** Drops an open document (not the index) with its queued writes; see the function. */
  discard(name: string): Promise<void>;
  loadedDocs(): string[];
  destroy(): void;
}

interface Entry {
  name: string;
  doc: Y.Doc;
  refs: number;
  ready: Promise<void>;
  loaded: boolean;
  /** Tab updates that arrived before the load finished. */
  buffer: Uint8Array[];
  /** Changes not yet written. */
  queue: Uint8Array[];
  writing: Promise<boolean> | null;
  /** The updates the running write carries. */
  inFlight: Uint8Array[] | null;
  failures: number;
  flushTimer: unknown;
  unloadTimer: unknown;
  /** The index document is never unloaded. */
  keep: boolean;
  /** Dropped unwritten (`discard`): nothing of it is written any more. */
  discarded: boolean;
  /** Large changes not yet encoded: everything since this state is written, posted and told once encoded. */
  unencoded: Unencoded | null;
}

interface Unencoded {
  since: Map<number, number>;
  post: boolean;
  local: boolean;
  cancel: () => void;
}

const FLUSH_ROUNDS = 50;
// An update this large (a long paste) is written as it came: merging reads and rewrites every byte of it, for a
// long paste hundreds of milliseconds of the page's own thread, and saves only a row that the store compacts anyway.
const WRITTEN_AS_IS_BYTES = 64 * 1024;
// A change inserting this much (a long paste: about 1.4 million for 40,000 paragraphs) is encoded after the page has
// drawn it: encoding at once took a quarter of a second before the page was editable again.
const ENCODED_LATER_LENGTH = 64 * 1024;
// A page that never draws or never pauses (typing on) still encodes and writes a deferred change this soon.
const ENCODED_LATER_MAX_MS = 1000;
// Typing paused this long: encoding then holds no keystroke that follows closely.
const QUIET_MS = 250;

function insertedLength(transaction: Y.Transaction): number {
  let length = 0;
  transaction.afterState.forEach((clock, client) => (length += clock - (transaction.beforeState.get(client) ?? 0)));
  return length;
}

/** Everything a document holds since `since`: the large changes not yet encoded and those after them. */
const encodedSince = (doc: Y.Doc, since: Map<number, number>): Uint8Array =>
  Y.encodeStateAsUpdate(doc, Y.encodeStateVector(since));

/** After the next frame, once no key or pointer has been pressed for a moment (at once outside a page). */
export function browserWhenQuiet(run: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function' || typeof window === 'undefined') {
    const handle = setTimeout(run, 0);
    return () => clearTimeout(handle);
  }
  const events = ['keydown', 'beforeinput', 'pointerdown'] as const;
  let lastInput = performance.now();
  const onInput = (): void => void (lastInput = performance.now());
  events.forEach((name) => window.addEventListener(name, onInput, { capture: true, passive: true }));
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = (): void => {
    events.forEach((name) => window.removeEventListener(name, onInput, { capture: true }));
    if (timer !== null) clearTimeout(timer);
    cancelAnimationFrame(frame);
  };
  const check = (): void => {
    const wait = lastInput + QUIET_MS - performance.now();
    if (wait > 0) {
      timer = setTimeout(check, wait);
      return;
    }
    stop();
    run();
  };
  // Keys pressed while the change was being drawn wait behind that task and reach the page after this frame, so
  // the pause is counted from the frame: encoding in it would hold the first of them too.
  const frame = requestAnimationFrame(() => {
    lastInput = Math.max(lastInput, performance.now());
    check();
  });
  return stop;
}

/** The queued updates as they are written: each run of small ones merged into one, large ones as they came. */
export function writtenParts(updates: readonly Uint8Array[]): Uint8Array[] {
  const parts: Uint8Array[] = [];
  let run: Uint8Array[] = [];
  const endRun = (): void => {
    if (run.length > 0) parts.push(run.length === 1 ? run[0] : Y.mergeUpdates(run));
    run = [];
  };
  for (const update of updates) {
    if (update.byteLength < WRITTEN_AS_IS_BYTES) {
      run.push(update);
      continue;
    }
    endRun();
    parts.push(update);
  }
  endRun();
  return parts;
}

const hasUnwritten = (entry: Entry): boolean =>
  entry.queue.length > 0 || entry.unencoded !== null || entry.writing !== null || hasHeldWrites(entry.doc);

/** Managers not yet destroyed, and destroyed ones whose last writes are still running. */
const liveManagers = new Set<ManagerInternals>();
const drainingManagers = new Set<ManagerInternals>();

interface ManagerInternals {
  manager: DocManager;
  workspaceId: string;
  entries: Map<string, Entry>;
  /** Settles when a destroyed manager's last writes have finished; true when all of them succeeded. */
  drained: Promise<boolean> | null;
  /** Drops the whole manager unwritten (a restore replaced the workspace). */
  discardAll(): void;
}

const defaultClock: Clock = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createDocManager(options: DocManagerOptions): DocManager {
  const { store, workspaceId } = options;
  const storeId = options.storeId ?? store.storeId;
  const clock = options.clock ?? defaultClock;
  const flushIntervalMs = options.flushIntervalMs ?? 150;
  const unloadDelayMs = options.unloadDelayMs ?? 30000;
  const maxFailures = options.maxFailures ?? 3;
  const retryBaseMs = options.retryBaseMs ?? 250;
  const maxRetryDelayMs = options.maxRetryDelayMs ?? 5000;
  const isRemoteOrigin = options.isRemoteOrigin ?? isMarkedRemoteOrigin;
  const lifecycle = options.lifecycle === false ? null : (options.lifecycle ?? browserPageLifecycle());
  const whenQuiet = options.whenQuiet ?? browserWhenQuiet;

  const entries = new Map<string, Entry>();
  const localListeners = new Set<(name: string, update: Uint8Array) => void>();
  const openListeners = new Set<(name: string, doc: Y.Doc) => void>();
  const unloadListeners = new Set<(name: string, doc: Y.Doc) => void>();
  const status = observable<SaveStatus>('saved');
  let destroyed = false;
  let hidden = lifecycle?.isHidden() ?? false;

  const channel = (options.createChannel ?? browserChannel)(workspaceChannelName(workspaceId));

  function post(message: TabDocMessage): void {
    if (!channel || destroyed) return;
    try {
      channel.postMessage(storeId ? { ...message, s: storeId } : message);
    } catch (error) {
      console.error('DocManager tab message failed', error);
    }
  }

  function callListeners<A extends unknown[]>(listeners: Set<(...args: A) => void>, ...args: A): void {
    for (const listener of [...listeners]) {
      try {
        listener(...args);
      } catch (error) {
        console.error('DocManager listener failed', error);
      }
    }
  }

  function recomputeStatus(): void {
    let saving = false;
    for (const entry of entries.values()) {
      if (entry.failures >= maxFailures) return status.set('error');
      if (hasUnwritten(entry)) saving = true;
    }
    status.set(saving ? 'saving' : 'saved');
  }

  // --- writing ---

  function scheduleWrite(entry: Entry, delay?: number): void {
    if (entry.flushTimer !== null || entry.writing) return;
    if (hidden && delay === undefined) {
      void writeEntry(entry);
      return;
    }
    // Edits typed on top of a large change not yet encoded go in its write, once typing pauses (within a second):
    // writing them sooner would encode it in the middle of the typing.
    if (entry.unencoded && delay === undefined) return;
    entry.flushTimer = clock.setTimeout(() => {
      entry.flushTimer = null;
      // What is queued is stored; a write held back waits for its own time. Made here, a long paste's write (a
      // second in WebKit) would run as soon as the paste's own task ends, before the frame that draws it, whenever
      // the page was edited just before the paste.
      void writeEntry(entry, false);
    }, delay ?? flushIntervalMs);
  }

  function clearFlushTimer(entry: Entry): void {
    if (entry.flushTimer === null) return;
    clock.clearTimeout(entry.flushTimer);
    entry.flushTimer = null;
  }

  /** A store that throws instead of rejecting must not lose the update taken off the queue. */
  function appendSafely(name: string, updates: Uint8Array[]): Promise<void> {
    try {
      return Promise.resolve(store.appendUpdates(name, updates));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /**
   * Writes the whole queue in one append; true when it was stored (or there was nothing to store). The writes held
   * back from the document are made first, unless `withHeld` is false.
   */
  async function writeEntry(entry: Entry, withHeld = true): Promise<boolean> {
    let last = true;
    while (entry.writing) last = await entry.writing;
    clearFlushTimer(entry);
    if (!entry.discarded && withHeld) writeHeld(entry.doc);
    encodeDeferred(entry);
    if (entry.queue.length === 0) return last;
    const parts = writtenParts(entry.queue.splice(0));
    entry.inFlight = parts;
    const write = appendSafely(entry.name, parts).then(
      () => {
        entry.writing = null;
        entry.inFlight = null;
        entry.failures = 0;
        recomputeStatus();
        if (entry.queue.length > 0 && !destroyed && !entry.discarded) scheduleWrite(entry);
        return true;
      },
      (error: unknown) => {
        entry.writing = null;
        entry.inFlight = null;
        if (entry.discarded) return false;
        if (destroyed) {
          // Nobody will retry here any more: keep the edits for the next manager and the close hook.
          console.error('DocManager write failed after destroy', entry.name, error);
          for (const part of parts) keepFailedWrite(store, workspaceId, entry.name, part);
          return false;
        }
        entry.queue.unshift(...parts);
        entry.failures += 1;
        recomputeStatus();
        scheduleWrite(entry, Math.min(retryBaseMs * 2 ** (entry.failures - 1), maxRetryDelayMs));
        return false;
      },
    );
    entry.writing = write;
    recomputeStatus();
    return write;
  }

  async function flush(): Promise<boolean> {
    const failed = new Set<Entry>();
    for (let round = 0; round < FLUSH_ROUNDS; round++) {
      const pending = [...entries.values()].filter((entry) => !failed.has(entry) && hasUnwritten(entry));
      if (pending.length === 0) break;
      const results = await Promise.all(pending.map((entry) => writeEntry(entry)));
      // A failed entry waits for its back-off; retrying it in this loop would only fail again at once.
      results.forEach((ok, i) => ok || failed.add(pending[i]));
    }
    return failed.size === 0 && [...entries.values()].every((entry) => !hasUnwritten(entry));
  }

  // --- encoding large changes after they are drawn ---

  /**
   * Right before Yjs encodes a change for the update listeners: a large one is not encoded now. Without an update
   * listener Yjs encodes nothing, so ours stands aside for it and comes back for the next change.
   */
  function beforeEncoding(entry: Entry, transaction: Y.Transaction, onUpdate: (update: Uint8Array, origin: unknown) => void): void {
    const defer = transaction.origin !== ORIGIN_STORAGE && !entry.discarded && !destroyed && !hidden && insertedLength(transaction) >= ENCODED_LATER_LENGTH;
    if (!defer) {
      entry.doc.on('update', onUpdate);
      return;
    }
    entry.doc.off('update', onUpdate);
    const { post: posted, local } = routeOf(transaction.origin);
    if (entry.unencoded) {
      // The earlier state covers this change too.
      entry.unencoded.post ||= posted;
      entry.unencoded.local ||= local;
      return;
    }
    // Edits queued just before it go in its write too, so no pending write encodes it as the page draws it.
    clearFlushTimer(entry);
    const stop: (() => void)[] = [];
    const run = (): void => {
      encodeDeferred(entry);
      if (hasUnwritten(entry) && !destroyed && !entry.discarded) void writeEntry(entry);
    };
    stop.push(whenQuiet(run));
    const timer = clock.setTimeout(run, ENCODED_LATER_MAX_MS);
    stop.push(() => clock.clearTimeout(timer));
    entry.unencoded = { since: new Map(transaction.beforeState), post: posted, local, cancel: () => stop.forEach((cancel) => cancel()) };
    recomputeStatus();
  }

  /** Encodes the deferred changes into the queue, posts them to the other tabs and tells the local listeners. */
  function encodeDeferred(entry: Entry): void {
    const pending = entry.unencoded;
    if (!pending) return;
    entry.unencoded = null;
    pending.cancel();
    if (entry.discarded) return;
    const update = encodedSince(entry.doc, pending.since);
    if (pending.post) post({ t: 'update', name: entry.name, update });
    // It holds every change queued after it too; first, since those build on it.
    entry.queue.unshift(update);
    if (pending.local) callListeners(localListeners, entry.name, update);
  }

  // --- loading ---

  async function applyStored(doc: Y.Doc, name: string): Promise<void> {
    if (store.loadDocParts) {
      try {
        const parts = await store.loadDocParts(name);
        if (parts) {
          writeHeld(doc);
          Y.transact(doc, () => parts.forEach((part) => Y.applyUpdate(doc, part)), ORIGIN_STORAGE);
        }
        return;
      } catch {
        // A part that does not apply: the merged state is read instead (the store passes over a damaged snapshot).
      }
    }
    const state = await store.loadDoc(name);
    if (!state) return;
    writeHeld(doc);
    Y.applyUpdate(doc, state, ORIGIN_STORAGE);
  }

  async function load(entry: Entry): Promise<void> {
    await applyStored(entry.doc, entry.name);
    if (entries.get(entry.name) !== entry) return;
    // Listening first: what other tabs sent meanwhile is written here too.
    const onUpdate = (update: Uint8Array, origin: unknown): void => onDocUpdate(entry, update, origin);
    entry.doc.on('update', onUpdate);
    entry.doc.on('afterTransactionCleanup', (transaction: Y.Transaction) => beforeEncoding(entry, transaction, onUpdate));
    for (const update of entry.buffer.splice(0)) applyTabUpdate(entry, update);
    entry.loaded = true;
    post({ t: 'sync', name: entry.name, sv: Y.encodeStateVector(entry.doc) });
    callListeners(openListeners, entry.name, entry.doc);
  }

  /**
   * Another tab's edit is written here as well: that tab may close before its own write lands, and edits made
   * here on top of it could not be applied without it. The store keeps both copies; merging makes them one.
   */
  function routeOf(origin: unknown): { post: boolean; local: boolean } {
    const fromTab = origin === ORIGIN_REMOTE_TAB;
    return {
      post: !fromTab,
      local: !(fromTab || origin === ORIGIN_REMOTE_SYNC || origin === ORIGIN_SEALED || isRemoteOrigin(origin)),
    };
  }

  function onDocUpdate(entry: Entry, update: Uint8Array, origin: unknown): void {
    if (origin === ORIGIN_STORAGE || entry.discarded) return;
    if (destroyed) {
      keepFailedWrite(store, workspaceId, entry.name, update);
      return;
    }
    const route = routeOf(origin);
    if (route.post) post({ t: 'update', name: entry.name, update });
    entry.queue.push(update);
    scheduleWrite(entry);
    recomputeStatus();
    if (route.local) callListeners(localListeners, entry.name, update);
  }

  function applyTabUpdate(entry: Entry, update: Uint8Array): void {
    try {
      // A held write goes first: applied on top of a change the document does not hold yet, the edit would be
      // written over by it.
      writeHeld(entry.doc);
      Y.applyUpdate(entry.doc, update, ORIGIN_REMOTE_TAB);
    } catch (error) {
      // One bad message must not stop the channel or the rest of the buffer.
      console.error('DocManager tab update failed', entry.name, error);
    }
  }

  function createEntry(name: string): Entry {
    const entry: Entry = {
      name,
      doc: new Y.Doc(),
      refs: 0,
      ready: Promise.resolve(),
      loaded: false,
      buffer: [],
      queue: [],
      writing: null,
      inFlight: null,
      failures: 0,
      flushTimer: null,
      unloadTimer: null,
      keep: parseDocName(name).kind === 'index',
      discarded: false,
      unencoded: null,
    };
    entries.set(name, entry);
    entry.ready = load(entry).catch((error: unknown) => {
      if (entries.get(name) === entry) entries.delete(name);
      entry.doc.destroy();
      throw error;
    });
    return entry;
  }

  // --- opening and releasing ---

  function checkName(name: string): void {
    if (destroyed) throw new Error('DocManager is destroyed');
    if (parseDocName(name).workspaceId !== workspaceId) {
      throw new Error('Doc ' + name + ' does not belong to workspace ' + workspaceId);
    }
  }

  async function open(name: string): Promise<DocHandle> {
    checkName(name);
    const entry = entries.get(name) ?? createEntry(name);
    entry.refs += 1;
    if (entry.unloadTimer !== null) {
      clock.clearTimeout(entry.unloadTimer);
      entry.unloadTimer = null;
    }
    try {
      await entry.ready;
    } catch (error) {
      entry.refs -= 1;
      throw error;
    }
    let released = false;
    return {
      name,
      doc: entry.doc,
      release() {
        if (released) return;
        released = true;
        release(entry);
      },
    };
  }

  function release(entry: Entry): void {
    entry.refs -= 1;
    if (entry.refs > 0 || entry.keep || destroyed) return;
    startUnloadTimer(entry);
  }

  function startUnloadTimer(entry: Entry): void {
    entry.unloadTimer = clock.setTimeout(() => {
      entry.unloadTimer = null;
      if (entries.get(entry.name) !== entry || entry.refs > 0 || destroyed) return;
      if (hasUnwritten(entry)) return startUnloadTimer(entry);
      entries.delete(entry.name);
      callListeners(unloadListeners, entry.name, entry.doc);
      entry.doc.destroy();
      recomputeStatus();
    }, unloadDelayMs);
  }

  /**
   * Drops a document with its queued writes, unwritten, and tells `onUnload`: the plain copy of a page that was
   * just locked must not be written back. Resolves once a write already under way has landed, so the caller can
   * delete the stored document after it.
   */
  async function discard(name: string): Promise<void> {
    const entry = entries.get(name);
    if (!entry || entry.keep) return;
    entries.delete(name);
    entry.discarded = true;
    entry.queue.length = 0;
    entry.buffer.length = 0;
    entry.unencoded?.cancel();
    entry.unencoded = null;
    clearFlushTimer(entry);
    if (entry.unloadTimer !== null) clock.clearTimeout(entry.unloadTimer);
    entry.unloadTimer = null;
    if (entry.loaded) callListeners(unloadListeners, entry.name, entry.doc);
    entry.doc.destroy();
    recomputeStatus();
    await entry.writing;
  }

  // --- tab channel ---

  function onTabMessage(data: unknown): void {
    if (destroyed || !isTabDocMessage(data)) return;
    if (data.s !== undefined && storeId !== undefined && data.s !== storeId) return;
    const entry = entries.get(data.name);
    if (!entry) return;
    if (data.t === 'update') {
      if (entry.loaded) applyTabUpdate(entry, data.update);
      else entry.buffer.push(data.update);
      return;
    }
    if (!entry.loaded) return;
    const missing = Y.encodeStateAsUpdate(entry.doc, data.sv);
    if (missing.length > 2) post({ t: 'update', name: entry.name, update: missing });
  }

  if (channel) {
    channel.onmessage = (event) => {
      try {
        onTabMessage(event.data);
      } catch (error) {
        console.error('DocManager tab message failed', error);
      }
    };
  }

  // --- page lifecycle ---

  const stopLifecycle = lifecycle?.subscribe((isHidden) => {
    hidden = isHidden;
    if (!isHidden || destroyed) return;
    for (const entry of entries.values()) if (entry.queue.length > 0 || entry.unencoded || hasHeldWrites(entry.doc)) void writeEntry(entry);
  });

  // --- destroy ---

  function destroy(): void {
    if (destroyed) return;
    const writes = [...entries.values()].filter(hasUnwritten).map((entry) => writeEntry(entry));
    destroyed = true;
    liveManagers.delete(internals);
    if (writes.length > 0) {
      drainingManagers.add(internals);
      internals.drained = Promise.all(writes).then((results) => {
        drainingManagers.delete(internals);
        return results.every(Boolean);
      });
    } else {
      internals.drained = Promise.resolve(true);
    }
    for (const entry of entries.values()) {
      if (entry.loaded) callListeners(unloadListeners, entry.name, entry.doc);
    }
    stopLifecycle?.();
    if (channel) {
      channel.onmessage = null;
      channel.close();
    }
    for (const entry of entries.values()) {
      clearFlushTimer(entry);
      if (entry.unloadTimer !== null) clock.clearTimeout(entry.unloadTimer);
      entry.unloadTimer = null;
    }
  }

  const manager: DocManager = {
    workspaceId,
    saveStatus: status,
    open,
    openIndex: () => open(formatDocName({ kind: 'index', workspaceId })),
    openPage: (id) => open(formatDocName({ kind: 'page', workspaceId, id })),
    openDatabase: (id) => open(formatDocName({ kind: 'db', workspaceId, id })),
    async applyStored(name) {
      const entry = entries.get(name);
      if (!entry || entry.discarded) return;
      await entry.ready;
      if (entries.get(name) !== entry || entry.discarded) return;
      await applyStored(entry.doc, name);
    },
    async storeNow(name) {
      const entry = entries.get(name);
      if (!entry || entry.discarded) return true;
      await entry.ready;
      return writeEntry(entry);
    },
    openUser: (userId) => open(formatDocName({ kind: 'user', workspaceId, userId })),
    onLocalUpdate(listener) {
      localListeners.add(listener);
      return () => localListeners.delete(listener);
    },
    applyRemote(name, update) {
      const entry = entries.get(name);
      if (!entry?.loaded || destroyed) return false;
      writeHeld(entry.doc);
      Y.applyUpdate(entry.doc, update, ORIGIN_REMOTE_SYNC);
      return true;
    },
    onOpen(listener) {
      openListeners.add(listener);
      for (const entry of entries.values()) {
        if (!entry.loaded) continue;
        try {
          listener(entry.name, entry.doc);
        } catch (error) {
          console.error('DocManager listener failed', error);
        }
      }
      return () => openListeners.delete(listener);
    },
    onUnload(listener) {
      unloadListeners.add(listener);
      return () => unloadListeners.delete(listener);
    },
    flush,
    discard,
    loadedDocs: () => [...entries.values()].filter((entry) => entry.loaded).map((entry) => entry.name),
    destroy,
  };

  // The store holds other content now: every document is dropped as `discard` drops one, so nothing reaches it.
  function discardAll(): void {
    for (const entry of entries.values()) {
      entry.discarded = true;
      entry.queue.length = 0;
      entry.buffer.length = 0;
      entry.unencoded?.cancel();
      entry.unencoded = null;
    }
    destroy();
    takeFailedWrites(store, workspaceId);
  }

  const internals: ManagerInternals = { manager, workspaceId, entries, drained: null, discardAll };
  liveManagers.add(internals);
  adoptKeptWrites();
  return manager;

  /** Edits a destroyed manager of this workspace could not store: applied again here, so they are written anew. */
  function adoptKeptWrites(): void {
    for (const [name, update] of takeFailedWrites(store, workspaceId)) {
      open(name).then(
        (handle) => {
          try {
            writeHeld(handle.doc);
            Y.applyUpdate(handle.doc, update, ORIGIN_RECOVERED);
          } finally {
            handle.release();
          }
        },
        () => keepFailedWrite(store, workspaceId, name, update),
      );
    }
  }
}

/**
 * Flushes every manager not yet destroyed, waits for the last writes of destroyed ones and tries kept edits once
 * more (the pause and close hooks). Resolves false when anything could not be stored.
 */
export async function flushAllDocManagers(): Promise<boolean> {
  const results = await Promise.all([
    ...[...liveManagers].map((internals) => internals.manager.flush()),
    ...[...drainingManagers].map((internals) => internals.drained ?? Promise.resolve(true)),
  ]);
  const kept = await retryFailedWrites();
  return kept && results.every(Boolean);
}

function managersOf(workspaceId: string): ManagerInternals[] {
  return [...liveManagers, ...drainingManagers].filter((internals) => internals.workspaceId === workspaceId);
}

/**
 * Drops these documents of a workspace from every manager of this page, unwritten, with the edits kept from failed
 * writes; waits for a destroyed manager's last writes, so a delete that follows is the last word.
 */
export async function discardLiveDocs(workspaceId: string, names: readonly string[]): Promise<void> {
  const managers = managersOf(workspaceId);
  await Promise.all(managers.flatMap((internals) => [...names.map((name) => internals.manager.discard(name)), internals.drained]));
  dropFailedWrites(workspaceId, names);
}

/**
 * Drops every manager of the workspace without writing what it holds, and the edits kept from failed writes: the
 * workspace was replaced in the store, and an old edit written now would merge back into the new content.
 */
export function discardDocManagers(workspaceId: string): void {
  for (const internals of managersOf(workspaceId)) internals.discardAll();
}

/** Whether this tab holds any document of the workspace. */
export function holdsWorkspace(workspaceId: string): boolean {
  return managersOf(workspaceId).length > 0;
}

/**
 * The blobs that edits not yet stored refer to: queued, being written, or kept after a failed write. The store
 * cannot see these edits, so a blob sweep keeps these blobs.
 */
export function pendingBlobRefs(): Set<string> {
  const found = new Set<string>();
  for (const internals of [...liveManagers, ...drainingManagers]) {
    for (const entry of internals.entries.values()) {
      for (const update of entry.queue) findBlobRefs(update, found);
      for (const update of entry.inFlight ?? []) findBlobRefs(update, found);
      if (entry.unencoded) findBlobRefs(encodedSince(entry.doc, entry.unencoded.since), found);
    }
  }
  for (const update of keptUpdates()) findBlobRefs(update, found);
  return found;
}

/** The in-memory state of every loaded document of a workspace, one merged state per name. */
export function collectLiveDocs(workspaceId: string): { name: string; state: Uint8Array }[] {
  const states = new Map<string, Uint8Array[]>();
  for (const internals of managersOf(workspaceId)) {
    for (const entry of internals.entries.values()) {
      if (!entry.loaded) continue;
      const list = states.get(entry.name) ?? [];
      list.push(Y.encodeStateAsUpdate(entry.doc));
      states.set(entry.name, list);
    }
  }
  return [...states].map(([name, list]) => ({ name, state: list.length === 1 ? list[0] : Y.mergeUpdates(list) }));
}

/** Workspaces whose index document is in memory, named by their settings ("Untitled workspace" without a name). */
export function liveWorkspaces(): { id: string; name: string }[] {
  const found = new Map<string, string>();
  for (const internals of [...liveManagers, ...drainingManagers]) {
    const indexName = formatDocName({ kind: 'index', workspaceId: internals.workspaceId });
    const entry = internals.entries.get(indexName);
    if (!entry?.loaded) continue;
    const name = entry.doc.getMap('settings').get('name');
    const text = typeof name === 'string' && name.trim() !== '' ? name : 'Untitled workspace';
    if (!found.has(internals.workspaceId) || found.get(internals.workspaceId) === 'Untitled workspace') {
      found.set(internals.workspaceId, text);
    }
  }
  return [...found].map(([id, name]) => ({ id, name }));
}
