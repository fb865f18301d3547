// Direct mode: the worker keeps no database of its own and runs its SQL on a session on the native store, with
// synchronous POSTs (the document store's handle is synchronous) to {url}/open, /run, /rows, /batch and /query.
//
// A transaction is queued and sent in as few requests as its reads allow: "begin" waits as the first record of the
// queue, statements with parameters join it (sent as one batch once it reaches 1048576 bytes), commit sends the
// queue as one batch. A statement without parameters, or a read, first sends the queue so that it runs in order.
// Rollback drops the queue and is only sent when part of the transaction has already reached the native side.
// Any failure empties the queue and ends the transaction (the native side rolls an open one back on failure).
// `commitWithRead` sends the queue, a closing read and the commit as one /query, a batch that answers rows: a
// transaction that reads only at its end is one request.
//
// A cancellable read (a search) is the one asynchronous request: POST {url}/read with a tag raised for every such
// read, so the worker stays free to hear the next keystroke's search, which stops it with POST {url}/cancel. The
// native endpoint answers a cancel at once, outside the queue the read waits in.

import { NativeSqlError, RecordWriter, checkReply, decodeOpen, decodeRows, directStatementBytes, encodeDirectBatch, encodeDirectSingle, type DirectStatement } from './codec';
import type { DbHandle, SqlRow, SqlValue } from '../store/worker/db-handle';
import { SEARCH_CANCELLED, type StorageConnection } from '../store/protocol';
import { baseUrl } from './transport';

export const DIRECT_QUEUE_BYTES = 1048576;

export interface SyncReply {
  status: number;
  body: Uint8Array;
}

/** One synchronous POST; throws when the request cannot be sent at all. */
export type SyncPost = (url: string, secret: string, body: Uint8Array) => SyncReply;

export const xhrPost: SyncPost = (url, secret, body) => {
  const xhr = new XMLHttpRequest();
  xhr.open('POST', url, false);
  xhr.responseType = 'arraybuffer';
  xhr.setRequestHeader('x-qb-secret', secret);
  xhr.setRequestHeader('content-type', 'application/octet-stream');
  xhr.send(body as unknown as XMLHttpRequestBodyInit);
  return { status: xhr.status, body: new Uint8Array((xhr.response as ArrayBuffer | null) ?? new ArrayBuffer(0)) };
};

/** One asynchronous POST, for the reads that a later request may cancel. */
export type AsyncPost = (url: string, secret: string, body: Uint8Array) => Promise<SyncReply>;

// The default cache mode keeps the preflight cache (see transport.ts); the native replies are never stored.
export const fetchPost: AsyncPost = async (url, secret, body) => {
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'x-qb-secret': secret, 'content-type': 'application/octet-stream' },
    body: body as unknown as BodyInit,
  });
  return { status: response.status, body: new Uint8Array(await response.arrayBuffer()) };
};

/** The native answer to a read that a cancel stopped. */
const READ_CANCELLED = 'read cancelled';

/** The first keyword: the letters among the 16 characters after white space and comments, lower-cased. */
export function firstKeyword(sql: string): string {
  let i = 0;
  for (;;) {
    while (i < sql.length && /\s/.test(sql[i]!)) i++;
    if (sql.startsWith('--', i)) {
      const end = sql.indexOf('\n', i);
      i = end < 0 ? sql.length : end + 1;
    } else if (sql.startsWith('/*', i)) {
      const end = sql.indexOf('*/', i + 2);
      i = end < 0 ? sql.length : end + 2;
    } else break;
  }
  return sql.slice(i, i + 16).replace(/[^A-Za-z]/g, '').toLowerCase();
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class DirectSession implements DbHandle {
  private queue: DirectStatement[] = [];
  private queueBytes = 0;
  private inTransaction = false;
  private sentPart = false;
  private readTag = 0;

  private constructor(
    private readonly url: string,
    private readonly secret: string,
    private readonly post: SyncPost,
    private readonly postAsync: AsyncPost,
    readonly sessionId: string,
    readonly storeId: string,
  ) {}

  static open(connection: StorageConnection, post: SyncPost = xhrPost, postAsync: AsyncPost = fetchPost): DirectSession {
    const url = baseUrl(connection);
    const reply = DirectSession.request(post, url, connection.secret, 'open', new Uint8Array(0));
    const { sessionId, storeId } = decodeOpen(reply);
    return new DirectSession(url, connection.secret, post, postAsync, sessionId, storeId);
  }

  private static request(post: SyncPost, url: string, secret: string, name: string, body: Uint8Array): Uint8Array {
    let reply: SyncReply;
    try {
      reply = post(`${url}/${name}`, secret, body);
    } catch (error) {
      throw new NativeSqlError(-1, `native ${name} failed: ${messageOf(error)}`);
    }
    if (reply.status !== 200) throw new NativeSqlError(-1, `native ${name} failed: HTTP ${reply.status}`);
    return reply.body;
  }

  private send(name: 'run' | 'rows' | 'batch' | 'query', body: Uint8Array): Uint8Array {
    const reply = DirectSession.request(this.post, this.url, this.secret, name, body);
    if (this.inTransaction) this.sentPart = true;
    return reply;
  }

  private statement(sql: string, values: readonly SqlValue[] | undefined): DirectStatement {
    return { hasParams: values !== undefined, sql, bind: values ?? [] };
  }

  private enqueue(statement: DirectStatement): void {
    this.queue.push(statement);
    this.queueBytes += directStatementBytes(statement);
  }

  private sendQueue(): void {
    if (this.queue.length === 0) return;
    const body = encodeDirectBatch(this.sessionId, this.queue);
    this.queue = [];
    this.queueBytes = 0;
    checkReply(this.send('batch', body));
  }

  private endTransaction(): void {
    this.queue = [];
    this.queueBytes = 0;
    this.inTransaction = false;
    this.sentPart = false;
  }

  /** Runs `body`; a failure ends the transaction on this side too and is rethrown. */
  private guarded<T>(body: () => T): T {
    try {
      return body();
    } catch (error) {
      this.endTransaction();
      throw error;
    }
  }

  run(sql: string, values?: readonly SqlValue[]): void {
    const statement = this.statement(sql, values);
    const word = firstKeyword(sql);
    this.guarded(() => {
      if (!this.inTransaction) {
        if (word.startsWith('begin')) {
          this.inTransaction = true;
          this.sentPart = false;
          this.enqueue(statement);
          return;
        }
        checkReply(this.send('run', encodeDirectSingle(this.sessionId, statement)));
        return;
      }
      if (statement.hasParams) {
        this.enqueue(statement);
        if (this.queueBytes >= DIRECT_QUEUE_BYTES) this.sendQueue();
        return;
      }
      if (word.startsWith('commit') || word.startsWith('end')) {
        this.enqueue(statement);
        this.sendQueue();
        this.endTransaction();
        return;
      }
      if (word.startsWith('rollback')) {
        const reached = this.sentPart;
        this.endTransaction();
        if (reached) checkReply(this.send('run', encodeDirectSingle(this.sessionId, statement)));
        return;
      }
      this.sendQueue();
      checkReply(this.send('run', encodeDirectSingle(this.sessionId, statement)));
    });
  }

  commitWithRead(sql: string, values: readonly SqlValue[]): SqlRow[] {
    return this.guarded(() => {
      if (!this.inTransaction) throw new Error('commitWithRead needs an open transaction');
      this.enqueue(this.statement(sql, values));
      this.enqueue(this.statement('COMMIT', undefined));
      const body = encodeDirectBatch(this.sessionId, this.queue);
      const rows = decodeRows(this.send('query', body));
      this.endTransaction();
      return rows;
    });
  }

  rows(sql: string, values?: readonly SqlValue[]): SqlRow[] {
    const statement = this.statement(sql, values);
    return this.guarded(() => {
      this.sendQueue();
      return decodeRows(this.send('rows', encodeDirectSingle(this.sessionId, statement)));
    });
  }

  async readCancellable(sql: string, values: readonly SqlValue[], signal: AbortSignal): Promise<SqlRow[]> {
    if (signal.aborted) throw new Error(SEARCH_CANCELLED);
    this.guarded(() => this.sendQueue());
    const tag = ++this.readTag;
    const tagged = (rest: Uint8Array) => new RecordWriter().u32(tag).raw(rest).finish();
    const body = tagged(encodeDirectSingle(this.sessionId, this.statement(sql, values)));
    const cancel = () => {
      // The read's own reply tells how it ended; a cancel that fails to arrive only lets it run to its end.
      this.postAsync(`${this.url}/cancel`, this.secret, tagged(new TextEncoder().encode(this.sessionId))).catch(() => {});
    };
    signal.addEventListener('abort', cancel, { once: true });
    let reply: SyncReply;
    try {
      reply = await this.postAsync(`${this.url}/read`, this.secret, body);
    } catch (error) {
      throw new NativeSqlError(-1, `native read failed: ${messageOf(error)}`);
    } finally {
      signal.removeEventListener('abort', cancel);
    }
    if (reply.status !== 200) throw new NativeSqlError(-1, `native read failed: HTTP ${reply.status}`);
    try {
      return decodeRows(reply.body);
    } catch (error) {
      if (error instanceof NativeSqlError && error.message === READ_CANCELLED) throw new Error(SEARCH_CANCELLED);
      throw error;
    }
  }
}
