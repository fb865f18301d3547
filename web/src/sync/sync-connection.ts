// Keeps every collaborative document of a synced workspace in step with the server over one WebSocket: a provider
// per open document over the shared socket, the ticket as its token, the dirty marks of documents whose changes the
// server has not confirmed, one status for the interface, reconnects with back-off, and the background pass for
// the documents nobody has open.
import { HocuspocusProvider } from '@hocuspocus/provider';
import { Awareness } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { observable, type Observable } from '../documents/observable';
import { isMarkedRemoteOrigin, markRemoteOrigin } from '../documents/origins';
import type { DocHandle } from '../documents/doc-manager';
import type { WithLock } from '../documents/workspace-registry';
import { parseDocName } from '../model/doc-name';
import { createBackgroundPass, type PassProgress, type PassStore, type ServerDocPage } from './background-pass';
import { createDirtySet } from './dirty-set';
import { createPresence, type Presence } from './presence';
import { reconnectDelay } from './reconnect-delay';
import { createSealedDocs, type SealedDocs, type SealedKeyring } from './sealed/sealed-docs';
import { resolveSocketUrl, SyncSocket } from './sync-socket';
import { systemClock, type SyncClock } from './sync-clock';
import type { SyncEnv } from './sync-env';
import { syncStatus, type SyncStatus } from './sync-status';
import { createTicketCache } from './ticket-cache';

/** The close code the server ends a socket with when the user's membership of the workspace changed. */
export const MEMBERSHIP_CLOSE_CODE = 4001;

type Unsubscribe = () => void;

export interface SyncDocs {
  onOpen(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  onUnload(listener: (name: string, doc: Y.Doc) => void): Unsubscribe;
  onLocalUpdate(listener: (name: string, update: Uint8Array) => void): Unsubscribe;
  open(name: string): Promise<DocHandle>;
  /** Writes an open document's pending changes now (a sealed document's bridge stores its meta after them). */
  storeNow?(name: string): Promise<boolean>;
}

export interface SyncConnectionOptions {
  docs: SyncDocs;
  store: PassStore;
  workspaceId: string;
  url: string;
  getTicket(): Promise<string>;
  listServerDocs(since: string | undefined, cursor: string | undefined): Promise<ServerDocPage>;
  isOwner(): boolean;
  onOwnerChange(listener: () => void): Unsubscribe;
  viewer?: boolean;
  onMembershipChanged?(): void;
  onAccessDenied?(name: string): void;
  env: SyncEnv;
  clock?: SyncClock;
  backgroundIntervalMs?: number;
  docTimeoutMs?: number;
  hiddenPauseMs?: number;
  /** The dirty list's lock; the browser's Web Lock by default. */
  withLock?: WithLock;
  WebSocketPolyfill?: unknown;
  /** The workspace's keys on this device; without them encrypted documents stay closed. */
  sealedKeys?: SealedKeyring | null;
  isLocked?(): Promise<boolean>;
}

export interface PresenceView {
  readonly awareness: Awareness;
  join(user: { userId: string }): void;
  leave(): void;
  readonly states: Presence['states'];
}

export interface SyncConnection {
  readonly sealed: SealedDocs;
  readonly workspaceId: string;
  readonly status: Observable<SyncStatus>;
  readonly pending: Observable<number>;
  readonly unsaveable: Observable<number>;
  readonly progress: Observable<PassProgress | null>;
  readonly errors: Observable<string[]>;
  presence(name: string): PresenceView | null;
  onProvidersChange(listener: () => void): Unsubscribe;
  onDocMessage(name: string, listener: (payload: string) => void): Unsubscribe;
  sendDocMessage(name: string, payload: string): boolean;
  retry(): void;
  syncNow(): void;
  whenSynced(name: string, timeoutMs?: number): Promise<boolean>;
  /** True once the document is attached, synced, and the server applied every change sent since. */
  whenConfirmed(name: string, timeoutMs?: number): Promise<boolean>;
  settle(ms: number): Promise<boolean>;
  destroy(): void;
}

interface Entry {
  name: string;
  provider: HocuspocusProvider;
  presence: Presence;
  synced: boolean;
  unsynced: number;
}

interface Waiter {
  test(): boolean | null;
  resolve(value: boolean): void;
  timer: unknown;
}

/** True for the transaction origin of a sync provider: a server change, stored but never dirty. */
export const isSyncOrigin = isMarkedRemoteOrigin;

function kindOf(name: string): string | null {
  try {
    return parseDocName(name).kind;
  } catch {
    return null;
  }
}

function statusOf(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' ? status : undefined;
}

export function createSyncConnection(options: SyncConnectionOptions): SyncConnection {
  const { docs, store, workspaceId, env } = options;
  const clock = options.clock ?? systemClock;
  const viewer = options.viewer ?? false;
  const hiddenPauseMs = options.hiddenPauseMs ?? 60_000;

  const status = observable<SyncStatus>('connecting');
  const pending = observable(0);
  const unsaveable = observable(0);
  const progress = observable<PassProgress | null>(null);
  const errors = observable<string[]>([]);

  const entries = new Map<string, Entry>();
  const opened = new Map<string, Y.Doc>();
  const skip = new Set<string>();
  const everSynced = new Set<string>();
  const messageListeners = new Map<string, Set<(payload: string) => void>>();
  const providerListeners = new Set<() => void>();
  const waiters = new Set<Waiter>();
  const subscriptions: Unsubscribe[] = [];

  let destroyed = false;
  let unauthorized = false;
  let tooOld = false;
  let online = env.isOnline();
  let connected = false;
  let failures = 0;
  let attempt = 0;
  let hiddenPaused = false;
  let hiddenTimer: unknown = null;
  let reconnectTimer: unknown = null;
  let indexSynced = false;

  const dirty = createDirtySet(store, workspaceId, options.withLock);
  const tickets = createTicketCache(() => options.getTicket(), () => clock.now());
  const sealed = createSealedDocs(docs, {
    keyring: options.sealedKeys,
    store,
    writable: !viewer,
    whenSynced: (name, ms) => whenSynced(name, ms),
    isLocked: options.isLocked,
    clock,
  });
  const socket = new SyncSocket({ url: resolveSocketUrl(options.url), onOversize, WebSocketPolyfill: options.WebSocketPolyfill });

  const counts = (name: string) => !viewer || kindOf(name) === 'user';
  const isPlainSealed = (name: string) => sealed.isSealed(name);

  function update(): void {
    if (destroyed) return;
    const names = dirty.names();
    pending.set(names.filter(counts).length);
    unsaveable.set(viewer ? names.filter((name) => !counts(name)).length : 0);
    let busy = progress.get() !== null;
    for (const entry of entries.values()) {
      if (counts(entry.name) && (!entry.synced || entry.unsynced > 0)) busy = true;
    }
    status.set(syncStatus({ unauthorized, tooOld, online, connected, errors: errors.get().length, busy, failures }));
    for (const waiter of [...waiters]) {
      const result = waiter.test();
      if (result !== null) finish(waiter, result);
    }
  }

  function finish(waiter: Waiter, value: boolean): void {
    if (!waiters.delete(waiter)) return;
    if (waiter.timer !== null) clock.clearTimeout(waiter.timer);
    waiter.resolve(value);
  }

  function waitFor(test: () => boolean | null, timeoutMs: number | undefined): Promise<boolean> {
    if (destroyed) return Promise.resolve(false);
    const now = test();
    if (now !== null) return Promise.resolve(now);
    return new Promise((resolve) => {
      const waiter: Waiter = { test, resolve, timer: null };
      if (timeoutMs !== undefined) waiter.timer = clock.setTimeout(() => finish(waiter, false), timeoutMs);
      waiters.add(waiter);
    });
  }

  function whenSynced(name: string, timeoutMs?: number): Promise<boolean> {
    return waitFor(() => (everSynced.has(name) ? true : destroyed || skip.has(name) ? false : null), timeoutMs);
  }

  function whenConfirmed(name: string, timeoutMs?: number): Promise<boolean> {
    return waitFor(() => {
      if (destroyed || skip.has(name)) return false;
      const entry = entries.get(name);
      return entry && entry.synced && entry.unsynced === 0 ? true : null;
    }, timeoutMs);
  }

  const notifyProviders = () => {
    for (const listener of [...providerListeners]) {
      try {
        listener();
      } catch (error) {
        console.error('Sync listener failed', error);
      }
    }
  };

  // --- the ticket ---

  function setBlocked(which: 'unauthorized' | 'tooOld'): void {
    if (which === 'unauthorized') unauthorized = true;
    else tooOld = true;
    cancelReconnect();
    update();
    pass.poke();
  }

  async function token(): Promise<string> {
    try {
      const ticket = await tickets.get();
      if (unauthorized) {
        unauthorized = false;
        update();
      }
      return ticket;
    } catch (error) {
      const code = statusOf(error);
      if (code === 401 || code === 403) {
        tickets.clear();
        setBlocked('unauthorized');
      } else if (code === 426) {
        tickets.clear();
        setBlocked('tooOld');
      } else {
        scheduleReconnect();
      }
      throw error;
    }
  }

  // --- documents ---

  function attach(name: string, doc: Y.Doc): void {
    if (destroyed || skip.has(name) || entries.has(name)) return;
    if (isPlainSealed(name)) {
      dirty.clear(name);
      return;
    }
    const kind = kindOf(name);
    // Pages wait for the index, so that its encryption flags are known before a plain name is ever sent.
    if ((kind === 'page' || kind === 'db') && !indexSynced) return;
    const awareness = new Awareness(doc);
    const provider = new HocuspocusProvider({
      name,
      document: doc,
      awareness,
      websocketProvider: socket,
      token,
      onSynced: () => onSynced(name),
      onUnsyncedChanges: ({ number }) => onUnsynced(name, number),
      onStateless: ({ payload }) => onStateless(name, payload),
      onClose: ({ event }) => {
        if (event?.reason === 'SEALED') {
          socket.serverClosed(name);
          makeSealed(name);
        }
      },
      onAuthenticationFailed: ({ reason }) => onRefused(name, reason),
    });
    markRemoteOrigin(provider);
    // Presence sends this client's own state, throttled; the provider would echo every state it hears.
    awareness.off('update', provider.boundAwarenessUpdateHandler);
    const presence = createPresence(
      awareness,
      (clients) => provider.boundAwarenessUpdateHandler({ added: [], updated: clients, removed: [] }, null),
      clock,
      provider,
    );
    entries.set(name, { name, provider, presence, synced: false, unsynced: 0 });
    provider.attach();
    notifyProviders();
    update();
  }

  function detach(name: string): void {
    const entry = entries.get(name);
    if (!entry) return;
    entries.delete(name);
    entry.presence.destroy();
    try {
      entry.provider.destroy();
    } catch (error) {
      console.error('Sync provider failed to close', error);
    }
    notifyProviders();
    update();
  }

  function onSynced(name: string): void {
    const entry = entries.get(name);
    if (!entry || destroyed) return;
    entry.synced = true;
    everSynced.add(name);
    attempt = 0;
    if (kindOf(name) === 'index' && !indexSynced) {
      indexSynced = true;
      for (const [other, doc] of opened) attach(other, doc);
    }
    update();
  }

  function onUnsynced(name: string, count: number): void {
    const entry = entries.get(name);
    if (!entry || destroyed || !counts(name)) return;
    entry.unsynced = count;
    if (count === 0) dirty.clear(name);
    update();
  }

  function onStateless(name: string, payload: string): void {
    for (const listener of [...(messageListeners.get(name) ?? [])]) {
      try {
        listener(payload);
      } catch {
        // one listener's failure does not keep the message from the others
      }
    }
  }

  function onRefused(name: string, reason: string): void {
    if (destroyed) return;
    if (reason === 'SEALED') return makeSealed(name);
    if (reason === 'permission-denied') {
      skip.add(name);
      detach(name);
      update();
      options.onAccessDenied?.(name);
      return;
    }
    if (!unauthorized && !tooOld) scheduleReconnect();
  }

  function makeSealed(name: string): void {
    dirty.clear(name);
    detach(name);
    sealed.markSealed(name);
  }

  function onOversize(name: string): void {
    if (!name || skip.has(name)) return;
    skip.add(name);
    errors.set([...errors.get(), name]);
    detach(name);
    update();
  }

  // --- the socket ---

  function cancelReconnect(): void {
    if (reconnectTimer !== null) clock.clearTimeout(reconnectTimer);
    reconnectTimer = null;
  }

  const mayReconnect = () => !destroyed && !unauthorized && !tooOld && online;

  function scheduleReconnect(): void {
    if (reconnectTimer !== null || !mayReconnect()) return;
    const delay = reconnectDelay(attempt, clock.random());
    attempt++;
    reconnectTimer = clock.setTimeout(() => {
      reconnectTimer = null;
      if (!mayReconnect()) return;
      socket.disconnect();
      void socket.connect();
    }, delay);
  }

  function retry(): void {
    if (destroyed) return;
    cancelReconnect();
    tickets.clear();
    attempt = 0;
    unauthorized = false;
    tooOld = false;
    socket.disconnect();
    void socket.connect();
    update();
  }

  function resume(): void {
    if (destroyed || !online) return;
    if (unauthorized || tooOld) return retry();
    if (!connected) {
      cancelReconnect();
      void socket.connect();
    }
  }

  socket.on('status', ({ status: state }: { status: string }) => {
    if (destroyed) return;
    if (state === 'connected') {
      connected = true;
      failures = 0;
    } else if (state === 'disconnected') {
      connected = false;
      failures++;
      for (const entry of entries.values()) entry.synced = false;
    } else {
      connected = false;
    }
    update();
    pass.poke();
  });
  socket.on('close', ({ event }: { event?: { code?: number } }) => {
    if (event?.code === MEMBERSHIP_CLOSE_CODE && !destroyed) options.onMembershipChanged?.();
  });

  // --- network and visibility ---

  function startHiddenTimer(): void {
    if (hiddenTimer !== null) return;
    hiddenTimer = clock.setTimeout(() => {
      hiddenTimer = null;
      hiddenPaused = true;
    }, hiddenPauseMs);
  }

  subscriptions.push(
    env.subscribe((event) => {
      if (destroyed) return;
      if (event === 'offline') {
        online = false;
        cancelReconnect();
        socket.disconnect();
        update();
      } else if (event === 'online') {
        online = true;
        update();
        resume();
      } else if (event === 'hidden') {
        void sealed.flush();
        startHiddenTimer();
      } else {
        if (hiddenTimer !== null) clock.clearTimeout(hiddenTimer);
        hiddenTimer = null;
        hiddenPaused = false;
        resume();
        pass.poke();
      }
    }),
  );
  if (!env.isVisible()) startHiddenTimer();

  // --- the background pass ---

  const pass = createBackgroundPass({
    docs,
    store,
    workspaceId,
    clock,
    intervalMs: options.backgroundIntervalMs,
    docTimeoutMs: options.docTimeoutMs,
    isActive: () => options.isOwner() && connected && !unauthorized && !tooOld && !hiddenPaused,
    listServerDocs: options.listServerDocs,
    isSkipped: (name) => skip.has(name),
    waitSynced: whenConfirmed,
    afterSynced: (name) => sealed.backgroundPass(name),
    onProgress: (value) => {
      progress.set(value);
      update();
    },
    dirtyNames: () => dirty.names().filter((name) => counts(name) && !isPlainSealed(name)),
    isSealed: (name) => {
      if (!isPlainSealed(name)) return false;
      dirty.clear(name);
      return true;
    },
  });

  // --- wiring ---

  subscriptions.push(
    sealed.onModeChange((name, isSealedNow) => {
      if (isSealedNow) {
        dirty.clear(name);
        detach(name);
      } else {
        const doc = opened.get(name);
        if (doc) attach(name, doc);
      }
    }),
    docs.onOpen((name, doc) => {
      opened.set(name, doc);
      attach(name, doc);
    }),
    docs.onUnload((name) => {
      opened.delete(name);
      detach(name);
    }),
    docs.onLocalUpdate((name) => {
      if (destroyed || isPlainSealed(name)) return;
      // A viewer's edit of a page cannot reach the server; it is kept dirty so that it shows as unsaveable.
      dirty.mark(name);
    }),
    dirty.count.subscribe(update),
    options.onOwnerChange(() => pass.poke()),
  );

  if (online) void socket.connect();
  update();
  dirty.ready.then(
    () => {
      update();
      if (!destroyed) pass.start();
    },
    (error: unknown) => console.error('Sync dirty list failed to load', error),
  );

  return {
    sealed,
    workspaceId,
    status,
    pending,
    unsaveable,
    progress,
    errors,
    presence(name) {
      return entries.get(name)?.presence ?? null;
    },
    onProvidersChange(listener) {
      providerListeners.add(listener);
      return () => providerListeners.delete(listener);
    },
    onDocMessage(name, listener) {
      const set = messageListeners.get(name) ?? new Set();
      messageListeners.set(name, set);
      set.add(listener);
      return () => set.delete(listener);
    },
    sendDocMessage(name, payload) {
      const entry = entries.get(name);
      if (!connected || !entry?.synced) return false;
      entry.provider.sendStateless(payload);
      return true;
    },
    retry,
    syncNow: () => pass.runNow(),
    whenSynced,
    whenConfirmed,
    settle: (ms) => waitFor(() => (pending.get() === 0 ? true : null), ms),
    destroy() {
      if (destroyed) return;
      pass.stop();
      sealed.destroy();
      subscriptions.splice(0).forEach((stop) => stop());
      cancelReconnect();
      if (hiddenTimer !== null) clock.clearTimeout(hiddenTimer);
      for (const name of [...entries.keys()]) detach(name);
      destroyed = true;
      for (const waiter of [...waiters]) finish(waiter, false);
      messageListeners.clear();
      socket.destroy();
      notifyProviders();
      providerListeners.clear();
    },
  };
}
