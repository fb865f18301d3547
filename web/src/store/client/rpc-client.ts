// The calling side of the store for one tab. In the owning tab a call runs on the tab's own worker; in a follower
// it is posted once to the owner, whose acknowledgements keep it alive however long it runs. A call is stalled only
// when nothing at all is heard about it for 5000 ms: then the client reports "paused" and asks the owner to step
// down. Arguments travel once per owner; liveness is asked for with ids only. A call's id is also its request key
// in the worker, so a write that one owner committed is not run again by the next.
import type { OpArgs, OpResult, TabOp } from '../operations';
import type { WorkerConnection } from './worker-connection';
import { BackendClosedError } from './worker-connection';
import { newClientId, type TabChannel, type TabMessage } from './tab-message';

export const POLL_AFTER_MS = 1000;
export const STALL_MS = 5000;
const TICK_MS = 250;

export type ClientStatus = 'ok' | 'paused';

interface Call {
  id: string;
  op: string;
  args: unknown[];
  resolve(value: unknown): void;
  reject(error: Error): void;
  where: 'idle' | 'local' | 'remote';
  /** The last time the owner showed it has this call (posting counts as hearing). */
  heardAt: number;
  polledAt: number;
  stalled: boolean;
}

export interface RpcClientOptions {
  channel: TabChannel;
  storeId(): string | undefined;
  now?: () => number;
  clientId?: string;
}

export class StoreRpcClient {
  readonly clientId: string;
  private readonly calls = new Map<string, Call>();
  private nextNumber = 1;
  private route: { kind: 'hold' } | { kind: 'local'; worker: WorkerConnection } | { kind: 'remote' } = { kind: 'hold' };
  private statusValue: ClientStatus = 'ok';
  private readonly statusListeners = new Set<(status: ClientStatus) => void>();
  private timer: ReturnType<typeof setInterval> | null = null;
  private failure: string | null = null;
  private readonly now: () => number;

  constructor(private readonly options: RpcClientOptions) {
    this.now = options.now ?? Date.now;
    this.clientId = options.clientId ?? newClientId();
  }

  call<K extends TabOp>(op: K, args: OpArgs<K>): Promise<OpResult<K>> {
    if (this.failure !== null) return Promise.reject(new Error(this.failure));
    const id = `${this.clientId}:${this.nextNumber++}`;
    // Settled with what the worker's code for op returned.
    return new Promise<unknown>((resolve, reject) => {
      const now = this.now();
      const call: Call = { id, op, args, resolve, reject, where: 'idle', heardAt: now, polledAt: now, stalled: false };
      this.calls.set(id, call);
      this.dispatch(call);
    }) as Promise<OpResult<K>>;
  }

  status(): ClientStatus {
    return this.statusValue;
  }

  onStatusChange(listener: (status: ClientStatus) => void): () => void {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }

  /** This tab now owns the store: everything pending runs on its worker. */
  useLocal(worker: WorkerConnection): void {
    this.route = { kind: 'local', worker };
    for (const call of this.calls.values()) if (call.where !== 'local') this.dispatch(call);
    this.unstallAll();
  }

  /** Another tab owns the store (or will): calls go over the channel. */
  useRemote(): void {
    this.route = { kind: 'remote' };
    for (const call of this.calls.values()) if (call.where === 'idle') this.dispatch(call);
  }

  /** Settles every pending and later call with this message; the store cannot serve any more. */
  failAll(message: string): void {
    if (this.failure === null) this.failure = message;
    const calls = [...this.calls.values()];
    this.calls.clear();
    this.stopTimer();
    for (const call of calls) call.reject(new Error(message));
    this.setStatus('ok');
  }

  close(): void {
    this.failAll('store closed');
    this.statusListeners.clear();
  }

  handle(message: TabMessage): void {
    switch (message.t) {
      case 'res': {
        const call = this.calls.get(message.id);
        if (!call) return;
        if ('error' in message) this.settle(call, () => call.reject(new Error(message.error)));
        else this.settle(call, () => call.resolve(message.result));
        return;
      }
      case 'ack':
        this.heard(message.ids);
        for (const id of message.missing ?? []) this.resend(id);
        return;
      case 'owner':
        // A new owner never saw what was posted to the old one.
        for (const call of this.calls.values()) if (call.where === 'remote') this.resend(call.id);
        return;
    }
  }

  private dispatch(call: Call): void {
    const route = this.route;
    if (route.kind === 'local') this.runLocal(call, route.worker);
    else if (route.kind === 'remote') this.post(call);
    else call.where = 'idle';
  }

  private runLocal(call: Call, worker: WorkerConnection): void {
    call.where = 'local';
    call.stalled = false;
    worker.send(call.op, call.args, call.id).then(
      (result) => this.settle(call, () => call.resolve(result)),
      (error: unknown) => {
        if (!(error instanceof BackendClosedError)) {
          this.settle(call, () => call.reject(error instanceof Error ? error : new Error(String(error))));
          return;
        }
        // The worker went away under the call (ownership moved): keep it for whoever serves next.
        if (!this.calls.has(call.id)) return;
        call.where = 'idle';
        const route = this.route;
        if (route.kind === 'remote' || (route.kind === 'local' && route.worker !== worker)) this.dispatch(call);
      },
    );
  }

  private post(call: Call): void {
    call.where = 'remote';
    call.heardAt = call.polledAt = this.now();
    call.stalled = false;
    this.options.channel.post({ t: 'req', s: this.options.storeId(), id: call.id, op: call.op, args: call.args });
    this.startTimer();
  }

  private resend(id: string): void {
    const call = this.calls.get(id);
    if (call?.where === 'remote') this.post(call);
    this.refreshStatus();
  }

  private heard(ids: string[]): void {
    const now = this.now();
    for (const id of ids) {
      const call = this.calls.get(id);
      if (!call) continue;
      call.heardAt = now;
      call.stalled = false;
    }
    this.refreshStatus();
  }

  private settle(call: Call, finish: () => void): void {
    if (!this.calls.delete(call.id)) return;
    finish();
    // An answer shows the owner is alive: give the others a fresh 5 s before calling them stalled again.
    this.unstallAll();
    if (![...this.calls.values()].some((c) => c.where === 'remote')) this.stopTimer();
  }

  private unstallAll(): void {
    const now = this.now();
    for (const call of this.calls.values()) {
      if (!call.stalled) continue;
      call.stalled = false;
      call.heardAt = now;
    }
    this.setStatus('ok');
  }

  private tick(): void {
    const now = this.now();
    const poll: string[] = [];
    let newlyStalled = false;
    for (const call of this.calls.values()) {
      if (call.where !== 'remote') continue;
      const quiet = now - call.heardAt;
      if (quiet >= STALL_MS && !call.stalled) {
        call.stalled = true;
        newlyStalled = true;
      }
      if (quiet >= POLL_AFTER_MS && now - call.polledAt >= POLL_AFTER_MS) {
        call.polledAt = now;
        poll.push(call.id);
      }
    }
    const s = this.options.storeId();
    if (poll.length > 0) this.options.channel.post({ t: 'poll', s, ids: poll });
    if (newlyStalled) {
      this.setStatus('paused');
      this.options.channel.post({ t: 'stepdown', s });
    }
  }

  private refreshStatus(): void {
    if (![...this.calls.values()].some((call) => call.stalled)) this.setStatus('ok');
  }

  private setStatus(status: ClientStatus): void {
    if (status === this.statusValue) return;
    this.statusValue = status;
    for (const listener of [...this.statusListeners]) listener(status);
  }

  private startTimer(): void {
    this.timer ??= setInterval(() => this.tick(), TICK_MS);
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }
}
