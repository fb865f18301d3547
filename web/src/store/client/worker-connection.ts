// One data worker seen from the page: numbered requests, replies settled by id, unsolicited events passed on.
import type { OpArgs, OpResult, WorkerOp } from '../operations';
import { isWorkerEvent, type WorkerEvent, type WorkerReply, type WorkerRequest } from '../protocol';

/** The worker was closed on purpose; the tab layer retries the call elsewhere instead of failing it. */
export class BackendClosedError extends Error {
  constructor() {
    super('database backend closed');
    this.name = 'BackendClosedError';
  }
}

export const WORKER_CRASHED = 'database worker crashed';

export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  addEventListener(type: 'error', listener: (event: Event) => void): void;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

export class WorkerConnection {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private closed = false;

  constructor(
    private readonly worker: WorkerLike,
    private onEvent: (event: WorkerEvent) => void = () => {},
  ) {
    worker.addEventListener('message', (event) => this.receive(event.data));
    worker.addEventListener('error', () => this.rejectAll(() => new Error(WORKER_CRASHED)));
  }

  /** `key` names the request across tabs: a write already done under it is not run again. */
  call<K extends WorkerOp>(op: K, args: OpArgs<K>, key?: string): Promise<OpResult<K>> {
    // The reply is what the worker's code for op returned, structured-cloned.
    return this.send(op, args, key) as Promise<OpResult<K>>;
  }

  /** A request whose op and arguments came from elsewhere (another tab); the worker checks both. */
  send(op: string, args: unknown[], key?: string): Promise<unknown> {
    if (this.closed) return Promise.reject(new BackendClosedError());
    const id = this.nextId++;
    const request: WorkerRequest = key === undefined ? { id, op, args } : { id, op, args, key };
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage(request);
    });
  }

  /** Events go here from now on (the probe's worker changes hands when the store opens). */
  setEventHandler(onEvent: (event: WorkerEvent) => void): void {
    this.onEvent = onEvent;
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.worker.terminate();
    this.rejectAll(() => new BackendClosedError());
  }

  get isClosed(): boolean {
    return this.closed;
  }

  private receive(message: unknown): void {
    if (isWorkerEvent(message)) {
      this.onEvent(message);
      return;
    }
    const reply = message as WorkerReply;
    const call = this.pending.get(reply?.id);
    if (!call) return;
    this.pending.delete(reply.id);
    if ('error' in reply) call.reject(new Error(reply.error));
    else call.resolve(reply.result);
  }

  private rejectAll(makeError: () => Error): void {
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(makeError());
  }
}
