// Ownership of the store across tabs: whoever holds the Web Lock "quillbranch:db" runs the one data worker. Waiting
// in the lock's queue is how a follower takes over the moment the owner closes or steps down.
import { DB_LOCK } from '../../model/names/lock-names';
import type { WorkerConnection } from './worker-connection';
import type { TabRole } from './local-store';

export const RETRY_MS = 250;
export const MIN_OWNERSHIP_MS = 1000;

export type StartResult = { ok: true; worker: WorkerConnection } | { ok: false; reason: string; error: string };

export interface LeaderOptions {
  locks: LockManager;
  startWorker(): Promise<StartResult>;
  /** This tab now owns the store and its worker. */
  onOwner(worker: WorkerConnection): void;
  /** This tab is a follower; `ownerElsewhere` is true once another tab is known to hold the lock. */
  onFollower(ownerElsewhere: boolean): void;
  /** The leader stopped for good because the store cannot be served. */
  onStopped(reason: 'failed' | 'evicted', error: string): void;
  now?: () => number;
  lockName?: string;
}

type Outcome = StartResult | 'released' | 'busy' | 'stopped';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class StoreLeader {
  private roleValue: TabRole = 'pending';
  private stopped = false;
  private ownedSince = 0;
  private release: (() => void) | null = null;
  private readonly abort = new AbortController();
  private readonly now: () => number;
  private loop: Promise<void> | null = null;

  constructor(private readonly options: LeaderOptions) {
    this.now = options.now ?? Date.now;
  }

  role(): TabRole {
    return this.roleValue;
  }

  start(): Promise<void> {
    this.loop ??= this.run();
    return this.loop;
  }

  /** Gives the lock to the next tab in the queue, unless ownership began less than 1000 ms ago. */
  stepDown(): boolean {
    if (this.roleValue !== 'owner' || !this.release) return false;
    if (this.now() - this.ownedSince < MIN_OWNERSHIP_MS) return false;
    this.release();
    return true;
  }

  stop(): void {
    this.stopped = true;
    this.abort.abort();
    this.release?.();
  }

  private async run(): Promise<void> {
    const lockName = this.options.lockName ?? DB_LOCK;
    this.becomeFollower(false);
    while (!this.stopped) {
      let outcome: Outcome;
      try {
        // Asking without waiting first tells a tab that will own the store from one that waits behind an owner.
        outcome = await this.options.locks.request(lockName, { ifAvailable: true }, (lock): Promise<Outcome> | Outcome =>
          lock ? this.own() : 'busy',
        );
        if (outcome === 'busy') {
          this.becomeFollower(true);
          outcome = await this.options.locks.request(lockName, { signal: this.abort.signal }, () => this.own());
        }
      } catch (error) {
        if (this.stopped) return;
        outcome = { ok: false, reason: 'error', error: error instanceof Error ? error.message : String(error) };
      }
      if (typeof outcome === 'string' || outcome.ok) continue;
      if (outcome.reason === 'no-opfs' || outcome.reason === 'fatal') return this.halt('failed', outcome.error);
      if (outcome.reason === 'evicted') return this.halt('evicted', outcome.error);
      await sleep(RETRY_MS);
    }
  }

  /** Runs while the lock is held; returning releases it. */
  private async own(): Promise<Outcome> {
    if (this.stopped) return 'stopped';
    const started = await this.options.startWorker();
    if (!started.ok) return started;
    if (this.stopped) {
      started.worker.close();
      return 'stopped';
    }
    const released = new Promise<void>((resolve) => (this.release = resolve));
    this.ownedSince = this.now();
    this.roleValue = 'owner';
    this.options.onOwner(started.worker);
    await released;
    this.release = null;
    // Become a follower before the worker closes, so that calls it abandons are sent to the next owner.
    this.becomeFollower(false);
    started.worker.close();
    return 'released';
  }

  private becomeFollower(ownerElsewhere: boolean): void {
    this.roleValue = 'follower';
    this.options.onFollower(ownerElsewhere);
  }

  private halt(reason: 'failed' | 'evicted', error: string): void {
    this.stopped = true;
    this.options.onStopped(reason, error);
  }
}
