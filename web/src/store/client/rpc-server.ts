// The serving side, active only while this tab owns the worker. Requests are idempotent by id: a repeated id gets
// the cached reply (kept 10000 ms) or, while it runs, an acknowledgement, never a second run; the id also travels
// to the worker as the request key, so a write the previous owner committed is not run again here. Only the page's
// store calls are served: opening the store, its checks and housekeeping are this tab's own.
import { TAB_OPS } from '../operations';
import { describeOp } from '../protocol';
import { BackendClosedError, type WorkerConnection } from './worker-connection';
import type { TabChannel, TabMessage, TabMessageOf } from './tab-message';

export const REPLY_CACHE_MS = 10000;
export const NOT_SERVED_PREFIX = 'Not served to other tabs: ';

export interface RpcServerOptions {
  channel: TabChannel;
  storeId(): string | undefined;
  now?: () => number;
}

export class StoreRpcServer {
  private worker: WorkerConnection | null = null;
  private readonly running = new Set<string>();
  private readonly cache = new Map<string, { reply: TabMessage; at: number }>();
  private readonly now: () => number;

  constructor(private readonly options: RpcServerOptions) {
    this.now = options.now ?? Date.now;
  }

  serve(worker: WorkerConnection): void {
    this.worker = worker;
    this.running.clear();
    this.cache.clear();
  }

  stop(): void {
    this.worker = null;
  }

  get serving(): boolean {
    return this.worker !== null;
  }

  handleRequest(message: TabMessageOf<'req'>): void {
    const worker = this.worker;
    if (!worker) return;
    const cached = this.cache.get(message.id);
    if (cached) {
      this.options.channel.post(cached.reply);
      return;
    }
    if (!TAB_OPS.has(message.op) || !Array.isArray(message.args)) {
      this.options.channel.post({ t: 'res', s: this.options.storeId(), id: message.id, error: NOT_SERVED_PREFIX + describeOp(message.op) });
      return;
    }
    this.ack([message.id]);
    if (this.running.has(message.id)) return;
    this.running.add(message.id);
    void this.run(worker, message);
  }

  handlePoll(message: TabMessageOf<'poll'>): void {
    if (!this.worker) return;
    const alive: string[] = [];
    const missing: string[] = [];
    for (const id of message.ids) {
      const cached = this.cache.get(id);
      if (cached) this.options.channel.post(cached.reply);
      else if (this.running.has(id)) alive.push(id);
      else missing.push(id);
    }
    if (alive.length > 0 || missing.length > 0) this.ack(alive, missing);
  }

  private ack(ids: string[], missing: string[] = []): void {
    const message: TabMessage = { t: 'ack', s: this.options.storeId(), ids };
    if (missing.length > 0) message.missing = missing;
    this.options.channel.post(message);
  }

  private async run(worker: WorkerConnection, message: TabMessageOf<'req'>): Promise<void> {
    const s = this.options.storeId();
    let reply: TabMessage;
    try {
      reply = { t: 'res', s, id: message.id, result: await worker.send(message.op, message.args, message.id) };
    } catch (error) {
      if (error instanceof BackendClosedError) {
        // Ownership is moving; the follower resends to the next owner.
        this.running.delete(message.id);
        return;
      }
      reply = { t: 'res', s, id: message.id, error: error instanceof Error ? error.message : String(error) };
    }
    this.running.delete(message.id);
    const now = this.now();
    for (const [id, entry] of this.cache) if (now - entry.at > REPLY_CACHE_MS) this.cache.delete(id);
    this.cache.set(message.id, { reply, at: now });
    this.options.channel.post(reply);
  }
}

