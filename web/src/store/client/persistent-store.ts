// The persistent store of one tab: the leader decides whether this tab runs the worker, the client carries calls,
// the server answers other tabs, and the checks below watch for the browser deleting the site's storage.
import { prepareBlob } from '../../model/blob-ref';
import { TAB_OPS, WRITE_OPS, type OpArgs, type OpResult, type TabOp } from '../operations';
import { EVICTED_MESSAGE, MIRROR_OFF, type MirrorStatus, type StorageConnection, type StoreIdCheck, type WorkerEvent } from '../protocol';
import {
  NOT_FORWARDED,
  type EvictionState,
  type ForwardedCalls,
  type LocalStore,
  type LocalStoreHandle,
  type StoreStartup,
  type TabRole,
} from './local-store';
import { StoreRpcClient } from './rpc-client';
import { StoreRpcServer } from './rpc-server';
import { StoreLeader, type StartResult } from './store-leader';
import { verifyStoreFromPage } from './store-id-check';
import { isForeign, type TabChannel, type TabMessage } from './tab-message';
import { WorkerConnection, type WorkerLike } from './worker-connection';

export const CHECK_INTERVAL_MS = 15000;
export const UNAVAILABLE_PREFIX = 'Local storage is unavailable: ';

const DIRECT_MIRROR: MirrorStatus = { state: 'on', error: null, problem: null, saveError: false };

export interface PersistentStoreOptions {
  storeId?: string;
  mirror?: StorageConnection;
  /** The probe's worker, which becomes this tab's first owner worker. */
  firstWorker?: WorkerConnection;
  createWorker(): WorkerLike;
  locks: LockManager;
  channel: TabChannel;
  adoptForeignEvicted?: boolean;
  hello?: boolean;
  verifyFromPage?: (storeId: string | undefined) => Promise<StoreIdCheck>;
  /** Where visibility changes are watched; none in tests without a DOM. */
  visibility?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'> | null;
  now?: () => number;
}

class Listeners<A extends unknown[]> {
  private readonly set = new Set<(...args: A) => void>();
  add(listener: (...args: A) => void): () => void {
    this.set.add(listener);
    return () => this.set.delete(listener);
  }
  emit(...args: A): void {
    for (const listener of [...this.set]) {
      try {
        listener(...args);
      } catch (error) {
        console.warn('store listener failed', error);
      }
    }
  }
  clear(): void {
    this.set.clear();
  }
}

type StoreCall = (op: TabOp, args: unknown[]) => Promise<unknown>;

/** Every tab operation the page calls as it is, under its own name, from the operation table. */
function forwardedCalls(call: StoreCall): ForwardedCalls {
  const skip = new Set<string>(NOT_FORWARDED);
  const calls = [...TAB_OPS].filter((op): op is TabOp => !skip.has(op)).map((op) => [op, (...args: unknown[]) => call(op, args)]);
  // The table's rows give each of these its arguments and reply; the worker checks what arrives.
  return Object.fromEntries(calls) as ForwardedCalls;
}

export class PersistentStore {
  readonly storeId?: string;
  readonly store: LocalStore;
  private readonly direct: boolean;
  private readonly client: StoreRpcClient;
  private readonly server: StoreRpcServer;
  private readonly leader: StoreLeader;
  private firstWorker: WorkerConnection | null;
  private ownerWorker: WorkerConnection | null = null;

  private roleValue: TabRole = 'pending';
  private evictionValue: EvictionState = 'ok';
  private adoptedEviction = false;
  private startupValue: StoreStartup;
  private mirrorValue: MirrorStatus | null;
  private checking: Promise<void> | null = null;
  private verifying = false;
  private closed = false;
  private readonly timers: ReturnType<typeof setInterval>[] = [];
  private readonly unsubscribe: (() => void)[] = [];

  readonly roleListeners = new Listeners<[TabRole]>();
  readonly pausedListeners = new Listeners<[boolean]>();
  readonly evictionListeners = new Listeners<[EvictionState]>();
  readonly startupListeners = new Listeners<[StoreStartup]>();
  readonly mirrorListeners = new Listeners<[MirrorStatus | null]>();
  readonly linkListeners = new Listeners<[string, number]>();

  constructor(private readonly options: PersistentStoreOptions) {
    this.storeId = options.storeId;
    this.store = this.createStore();
    this.direct = options.mirror?.mode === 'direct';
    this.firstWorker = options.firstWorker ?? null;
    this.startupValue = options.mirror ? { phase: 'starting' } : { phase: 'ready' };
    this.mirrorValue = this.direct ? DIRECT_MIRROR : null;
    const storeId = () => this.storeId;
    this.client = new StoreRpcClient({ channel: options.channel, storeId, now: options.now });
    this.server = new StoreRpcServer({ channel: options.channel, storeId, now: options.now });
    this.leader = new StoreLeader({
      locks: options.locks,
      now: options.now,
      startWorker: () => this.startWorker(),
      onOwner: (worker) => this.becomeOwner(worker),
      onFollower: (ownerElsewhere) => this.becomeFollower(ownerElsewhere),
      onStopped: (reason, error) => this.leaderStopped(reason, error),
    });
    this.unsubscribe.push(
      options.channel.onMessage((message) => this.receive(message)),
      this.client.onStatusChange((status) => this.pausedListeners.emit(status === 'paused')),
    );
  }

  start(): void {
    if (this.options.hello) this.post({ t: 'hello' });
    if (!this.direct) {
      this.timers.push(setInterval(() => void this.checkStore(), CHECK_INTERVAL_MS));
      const visibility = this.options.visibility;
      if (visibility) {
        const onVisible = () => {
          if (visibility.visibilityState === 'visible') void this.checkStore();
        };
        visibility.addEventListener('visibilitychange', onVisible);
        this.unsubscribe.push(() => visibility.removeEventListener('visibilitychange', onVisible));
      }
    }
    void this.leader.start();
  }

  handle(): LocalStoreHandle {
    return {
      store: this.store,
      mode: 'persistent',
      storeId: this.storeId,
      role: () => this.roleValue,
      onRoleChange: (listener) => this.roleListeners.add(listener),
      paused: () => this.client.status() === 'paused',
      onPausedChange: (listener) => this.pausedListeners.add(listener),
      eviction: () => this.evictionValue,
      onEvictionChange: (listener) => this.evictionListeners.add(listener),
      checkEviction: () => this.checkStore(),
      startup: () => this.startupValue,
      onStartupChange: (listener) => this.startupListeners.add(listener),
      mirror: () => this.mirrorValue,
      onMirrorChange: (listener) => this.mirrorListeners.add(listener),
      onLinksChanged: (listener) => this.linkListeners.add(listener),
      flushMirror: (timeoutMs) => this.flushMirror(timeoutMs),
      close: () => this.close(),
    };
  }

  // ---- the store's operations

  private call<K extends TabOp>(op: K, args: OpArgs<K>): Promise<OpResult<K>>;
  private call(op: TabOp, args: unknown[]): Promise<unknown>;
  private call(op: TabOp, args: unknown[]): Promise<unknown> {
    // Once the storage is gone, writes are refused here rather than lost there.
    if (this.evictionValue !== 'ok' && WRITE_OPS.has(op)) return Promise.reject(new Error(EVICTED_MESSAGE));
    return this.client.call(op, args as OpArgs<typeof op>);
  }

  private createStore(): LocalStore {
    return {
      mode: 'persistent',
      storeId: this.storeId,
      ...forwardedCalls((op, args) => this.call(op, args)),
      appendUpdates: async (name, updates) => {
        if (updates.length > 0) await this.call('appendUpdates', [name, updates]);
      },
      getMeta: <T>(key: string) => this.call('getMeta', [key]) as Promise<T | undefined>,
      putBlob: async (file) => {
        const { ref, bytes } = await prepareBlob(file);
        await this.call('putBlob', [ref.hash, ref.mime, bytes]);
        return ref;
      },
      getBlob: async (hash) => {
        const stored = await this.call('getBlob', [hash]);
        return stored ? new Blob([stored.data as BlobPart], { type: stored.mime }) : null;
      },
    };
  }

  async flushMirror(timeoutMs = 5000): Promise<boolean> {
    if (this.direct) return true;
    try {
      return (await this.call('flushMirror', [timeoutMs])) === true;
    } catch {
      return false;
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.leader.stop();
    this.server.stop();
    this.client.close();
    for (const timer of this.timers) clearInterval(timer);
    for (const off of this.unsubscribe) off();
    this.options.channel.close();
    this.firstWorker?.close();
    this.firstWorker = null;
    for (const listeners of [this.roleListeners, this.pausedListeners, this.evictionListeners, this.startupListeners, this.mirrorListeners, this.linkListeners]) {
      listeners.clear();
    }
  }

  // ---- ownership

  private async startWorker(): Promise<StartResult> {
    if (this.evictionValue !== 'ok' && !this.adoptedEviction) {
      return { ok: false, reason: 'evicted', error: EVICTED_MESSAGE };
    }
    let worker: WorkerConnection;
    try {
      worker = this.firstWorker ?? new WorkerConnection(this.options.createWorker());
    } catch (error) {
      return { ok: false, reason: 'error', error: messageOf(error) };
    }
    this.firstWorker = null;
    worker.setEventHandler((event) => this.workerEvent(worker, event));
    let result;
    try {
      result = await worker.call('init', [{ storeId: this.storeId, mirror: this.options.mirror }]);
    } catch (error) {
      worker.close();
      return { ok: false, reason: 'error', error: messageOf(error) };
    }
    if (!result.ok) {
      worker.close();
      return { ok: false, reason: result.reason, error: result.error };
    }
    this.setStartup({ phase: 'ready' });
    return { ok: true, worker };
  }

  private becomeOwner(worker: WorkerConnection): void {
    this.ownerWorker = worker;
    this.server.serve(worker);
    this.client.useLocal(worker);
    this.setRole('owner');
    this.post({ t: 'owner' });
  }

  private becomeFollower(ownerElsewhere: boolean): void {
    this.ownerWorker = null;
    this.server.stop();
    this.client.useRemote();
    this.setRole('follower');
    if (ownerElsewhere) this.setStartup({ phase: 'ready' });
  }

  private leaderStopped(reason: 'failed' | 'evicted', error: string): void {
    if (reason === 'failed') {
      this.setStartup({ phase: 'failed', error });
      this.client.failAll(UNAVAILABLE_PREFIX + error);
    } else {
      this.setEviction('owner-gone');
      this.setStartup({ phase: 'ready' });
      this.client.failAll(EVICTED_MESSAGE);
    }
  }

  private workerEvent(worker: WorkerConnection, event: WorkerEvent): void {
    if (worker !== this.ownerWorker && worker.isClosed) return;
    if (event.event === 'links') {
      this.linkListeners.emit(event.workspaceId, event.seq);
      this.post({ t: 'links', workspaceId: event.workspaceId, seq: event.seq });
    } else if (event.event === 'restore') {
      this.setStartup({ phase: 'restoring', rows: event.rows, bytes: event.bytes });
    } else if (event.event === 'mirror') {
      this.mirrorValue = event.status;
      this.mirrorListeners.emit(event.status);
    }
  }

  // ---- messages from other tabs

  private receive(message: TabMessage): void {
    if (this.closed) return;
    const foreign = isForeign(message, this.storeId);
    switch (message.t) {
      case 'req':
        if (foreign) return this.foreignSeen();
        return this.server.handleRequest(message);
      case 'poll':
        if (!foreign) this.server.handlePoll(message);
        return;
      case 'res':
      case 'ack':
        return this.client.handle(message);
      case 'owner':
        if (!foreign) this.client.handle(message);
        return;
      case 'check':
        if (foreign) return this.foreignSeen();
        if (this.roleValue === 'owner') void this.checkStore();
        return;
      case 'stepdown':
        if (foreign) return this.foreignSeen();
        return void this.safeStepDown();
      case 'evicted':
        return this.evictedHeard(foreign);
      case 'hello':
        if (this.evictionValue !== 'ok') return this.post({ t: 'evicted' });
        if (foreign && this.roleValue === 'owner') void this.checkStore();
        return;
      case 'links':
        if (!foreign) this.linkListeners.emit(message.workspaceId, message.seq);
        return;
    }
  }

  private foreignSeen(): void {
    if (this.roleValue === 'owner' && this.evictionValue === 'ok') void this.checkStore();
  }

  private evictedHeard(foreign: boolean): void {
    if (this.evictionValue !== 'ok') return;
    if (!foreign) return this.markEvicted(false);
    // Another store's eviction is ours too where one profile shares one storage bucket; this tab may then still
    // open its own (new) store, which is why the adoption is remembered.
    if (this.options.adoptForeignEvicted) this.markEvicted(true);
  }

  // ---- store checks

  checkStore(): Promise<void> {
    if (this.direct || this.closed) return Promise.resolve();
    if (this.roleValue !== 'owner') {
      this.post({ t: 'check' });
      return Promise.resolve();
    }
    if (this.evictionValue !== 'ok') {
      this.post({ t: 'evicted' });
      return Promise.resolve();
    }
    const worker = this.ownerWorker;
    if (!worker) return Promise.resolve();
    this.checking ??= worker
      .call('check', [])
      .then((result) => {
        if (result === 'evicted') this.markEvicted(false);
      })
      .catch(() => {})
      .finally(() => (this.checking = null));
    return this.checking;
  }

  private async safeStepDown(): Promise<void> {
    if (this.roleValue !== 'owner' || this.evictionValue !== 'ok' || this.verifying) return;
    this.verifying = true;
    try {
      // The host's direct session keeps no pool folder in the page's file system; there is nothing to read there.
      const verdict = this.direct ? 'ok' : await (this.options.verifyFromPage ?? verifyStoreFromPage)(this.storeId);
      if (this.roleValue !== 'owner' || this.closed) return;
      if (verdict === 'ok') this.leader.stepDown();
      else if (verdict === 'evicted') this.markEvicted(false);
    } finally {
      this.verifying = false;
    }
  }

  private markEvicted(adopted: boolean): void {
    if (this.evictionValue !== 'ok') return;
    this.adoptedEviction = adopted;
    this.setEviction('evicted');
    if (this.roleValue === 'owner') {
      this.ownerWorker?.call('markEvicted', []).catch(() => {});
      this.post({ t: 'evicted' });
    }
  }

  // ---- states

  private post(message: TabMessage): void {
    if (this.closed) return;
    if (this.storeId !== undefined) message.s = this.storeId;
    this.options.channel.post(message);
  }

  private setRole(role: TabRole): void {
    if (role === this.roleValue) return;
    this.roleValue = role;
    this.roleListeners.emit(role);
  }

  private setEviction(state: EvictionState): void {
    if (state === this.evictionValue || this.evictionValue === 'owner-gone') return;
    this.evictionValue = state;
    this.evictionListeners.emit(state);
  }

  private setStartup(next: StoreStartup): void {
    const current = this.startupValue;
    if (current.phase === 'failed') return;
    if (current.phase === next.phase && next.phase !== 'restoring') return;
    this.startupValue = next;
    this.startupListeners.emit(next);
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export { MIRROR_OFF };
