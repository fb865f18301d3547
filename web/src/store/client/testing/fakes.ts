// In-process stand-ins for what tabs share in a browser: one lock manager, one broadcast bus and one disk, and a
// data worker that answers from that disk. Delivery is asynchronous as in a browser, so ordering bugs still show.
import type { TabChannel, TabMessage } from '../tab-message';
import type { WorkerLike } from '../worker-connection';

type LockCallback = (lock: Lock | null) => unknown;

export class FakeLocks {
  private readonly held = new Set<string>();
  private readonly queues = new Map<string, (() => void)[]>();

  request(name: string, options: LockOptions | LockCallback, callback?: LockCallback): Promise<unknown> {
    const cb = (typeof options === 'function' ? options : callback) as LockCallback;
    const opts = (typeof options === 'function' ? {} : options) as LockOptions;
    if (opts.ifAvailable && this.held.has(name)) return Promise.resolve().then(() => cb(null));
    return new Promise((resolve, reject) => {
      const grant = () => {
        this.held.add(name);
        const lock = { name, mode: 'exclusive' } as Lock;
        Promise.resolve()
          .then(() => cb(lock))
          .then(resolve, reject)
          .finally(() => {
            this.held.delete(name);
            this.queues.get(name)?.shift()?.();
          });
      };
      if (!this.held.has(name)) return grant();
      const queue = this.queues.get(name) ?? [];
      this.queues.set(name, queue);
      queue.push(grant);
      opts.signal?.addEventListener('abort', () => {
        const at = queue.indexOf(grant);
        if (at >= 0) queue.splice(at, 1);
        reject(new DOMException('aborted', 'AbortError'));
      });
    });
  }

  isHeld(name: string): boolean {
    return this.held.has(name);
  }

  asManager(): LockManager {
    return this as unknown as LockManager;
  }
}

export class FakeBus {
  readonly log: { from: number; message: TabMessage }[] = [];
  private readonly members = new Map<number, (message: TabMessage) => void>();
  private readonly muted = new Set<number>();
  private nextMember = 1;

  /** The member hears nothing and says nothing, as a tab whose page thread is stuck. */
  mute(member: number, muted = true): void {
    if (muted) this.muted.add(member);
    else this.muted.delete(member);
  }

  open(): TabChannel & { member: number } {
    const member = this.nextMember++;
    const listeners = new Set<(message: TabMessage) => void>();
    this.members.set(member, (message) => {
      for (const listener of [...listeners]) listener(message);
    });
    return {
      member,
      post: (message) => {
        if (this.muted.has(member)) return;
        const copy = structuredClone(message);
        this.log.push({ from: member, message: copy });
        for (const [other, deliver] of this.members) {
          if (other !== member) queueMicrotask(() => this.members.has(other) && !this.muted.has(other) && deliver(structuredClone(copy)));
        }
      },
      onMessage(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      close: () => {
        listeners.clear();
        this.members.delete(member);
      },
    };
  }

  /** Posts as a tab that is not one of the stores under test. */
  inject(message: TabMessage): void {
    for (const deliver of this.members.values()) queueMicrotask(() => deliver(structuredClone(message)));
  }

  count(t: TabMessage['t'], from?: number): number {
    return this.log.filter((entry) => entry.message.t === t && (from === undefined || entry.from === from)).length;
  }
}

/** The origin's storage as every worker sees it. */
export class FakeDisk {
  storeId = 'f'.repeat(32);
  evicted = false;
  meta = new Map<string, unknown>();
  docs = new Map<string, Uint8Array[]>();
  blobs = new Map<string, { mime: string; data: Uint8Array }>();
  runs: Record<string, number> = {};
  /** Every request a worker received, with its request key. */
  requests: { op: string; key?: string }[] = [];
  /** Milliseconds an operation takes, by name; getMeta of a key "slow:<ms>" takes that long too. */
  delays: Record<string, number> = {};
  initResult: unknown = { ok: true };
  probeResult: unknown = null;
  workers: FakeWorker[] = [];
}

export class FakeWorker implements WorkerLike {
  terminated = false;
  private readonly listeners = { message: new Set<(event: MessageEvent) => void>(), error: new Set<(event: Event) => void>() };

  constructor(private readonly disk: FakeDisk) {
    disk.workers.push(this);
  }

  addEventListener(type: 'message' | 'error', listener: (event: never) => void): void {
    (this.listeners[type] as Set<unknown>).add(listener);
  }

  terminate(): void {
    this.terminated = true;
  }

  /** Makes the worker report an error, as a crashed or unloadable script does. */
  crash(): void {
    for (const listener of this.listeners.error) listener(new Event('error'));
  }

  emit(event: unknown): void {
    for (const listener of this.listeners.message) listener({ data: event } as MessageEvent);
  }

  postMessage(message: unknown): void {
    const { id, op, args, key } = structuredClone(message) as { id: number; op: string; args: unknown[]; key?: string };
    this.disk.requests.push({ op, key });
    const slow = op === 'getMeta' && typeof args[0] === 'string' && args[0].startsWith('slow:') ? Number(args[0].slice(5)) : 0;
    const delay = slow || this.disk.delays[op] || 0;
    const answer = () => {
      if (this.terminated) return;
      let reply: unknown;
      try {
        reply = { id, result: this.run(op, args) };
      } catch (error) {
        reply = { id, error: (error as Error).message };
      }
      if (reply !== undefined && !this.terminated) this.emit(reply);
    };
    if (delay > 0) setTimeout(answer, delay);
    else queueMicrotask(answer);
  }

  private run(op: string, args: unknown[]): unknown {
    const disk = this.disk;
    disk.runs[op] = (disk.runs[op] ?? 0) + 1;
    switch (op) {
      case 'probe':
        return disk.probeResult ?? { ok: true, storeId: disk.storeId };
      case 'init':
        return disk.initResult;
      case 'check':
        return disk.evicted ? 'evicted' : 'ok';
      case 'markEvicted':
        return undefined;
      case 'getMeta':
        return disk.meta.get(args[0] as string);
      case 'setMeta':
        if (disk.evicted) throw new Error("The browser deleted this site's storage");
        disk.meta.set(args[0] as string, args[1]);
        return undefined;
      case 'appendUpdates': {
        const list = disk.docs.get(args[0] as string) ?? [];
        list.push(...(args[1] as Uint8Array[]));
        disk.docs.set(args[0] as string, list);
        return undefined;
      }
      case 'loadDocParts':
        return disk.docs.get(args[0] as string) ?? null;
      case 'putBlob':
        disk.blobs.set(args[0] as string, { mime: args[1] as string, data: args[2] as Uint8Array });
        return undefined;
      case 'getBlob':
        return disk.blobs.get(args[0] as string) ?? null;
      case 'flushMirror':
        return true;
      case 'fail':
        throw new Error(String(args[0]));
      default:
        throw new Error(`unknown operation ${op}`);
    }
  }
}
