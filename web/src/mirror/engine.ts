// The mirror engine: records every committed local write to the mirrored tables as one entry with the next mirror
// sequence number, and pumps the entries to the native store in batches, one request at a time.
//
// Why the batch in flight is kept: when a reply is lost the native side may have applied it. Resending the same
// first/last seq lets the native side recognise a batch it already holds; cutting a new, longer batch instead would
// start at a seq it has passed and be refused as a "gap".

import { NativeSqlError, checkReply, decodeStoreState, encodeBatch, encodeCopyBegin, encodeCopyCommit, encodeStage, type MirrorStatement, type MirrorValue } from './codec';
import { transaction, type DbHandle, type SqlValue } from '../store/worker/db-handle';
import { MIRROR_SEQ_KEY } from '../model/names/meta-keys';
import type { MirrorStatus } from '../store/protocol';
import { isMirrored, statementAllowed } from './statement-check';
import { COPY_DUE_KEY, MIRRORED_TABLES, isLocalOnlyMetaKey, insertSql } from './tables';
import type { MirrorTransport } from './transport';

export const BATCH_BUDGET = 1048576;
export const STAGE_THRESHOLD = 1048576;
export const STAGE_CHUNK = 1048576;
export const COPY_FLUSH = 1048576;

/** min(30000, 500 x 2^(n-1)) ms after n consecutive failures. */
export function retryDelay(failures: number): number {
  return Math.min(30000, 500 * 2 ** (failures - 1));
}

const MIRROR_SEQ_SQL = 'INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)';
const BEGIN = /^\s*begin\b/i;
const COMMIT = /^\s*(?:commit|end)\b/i;
const ROLLBACK = /^\s*rollback\b/i;
const PLAIN_INSERT = /^(\s*)INSERT\s+INTO\b/i;

const STAGED_MISSING = 'staged value missing: ';

export interface MirrorEntry {
  seq: number;
  statements: MirrorStatement[];
  committedAt: number;
  bytes: number;
  staged: Map<Uint8Array, string>;
}

export function estimateStatementBytes(statement: { sql: string; bind: readonly MirrorValue[] }): number {
  let bytes = statement.sql.length + 16;
  for (const value of statement.bind) {
    if (value instanceof Uint8Array) bytes += value.byteLength > STAGE_THRESHOLD ? 40 : value.byteLength + 5;
    else if (typeof value === 'string') bytes += 2 * value.length + 5;
    else bytes += 9;
  }
  return bytes;
}

export interface MirrorEngineOptions {
  plain: DbHandle;
  transport: MirrorTransport;
  storeId: string;
  seq: number;
  copy: boolean;
  onStatus?(status: MirrorStatus): void;
  /** Monotonic milliseconds for committedAt. */
  now?: () => number;
  /** Up to 6 characters of 0-9a-z for stage ids. */
  randomSuffix?: () => string;
}

/** The database the worker's document store uses while the engine runs: the plain one, with every write recorded. */
export type MirrorDb = DbHandle;

export interface MirrorEngine {
  db: MirrorDb;
  status(): MirrorStatus;
  flush(timeoutMs?: number): Promise<boolean>;
  /** Entries recorded and not yet acknowledged; for tests and the benchmark. */
  readonly queued: readonly MirrorEntry[];
}

function defaultSuffix(): string {
  const digits = '0123456789abcdefghijklmnopqrstuvwxyz';
  let out = '';
  for (const byte of crypto.getRandomValues(new Uint8Array(6))) out += digits[byte % 36];
  return out;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface Pending {
  entries: MirrorEntry[];
  /** The encoded batch once its values are staged; resent as it is until it is answered. */
  body: Uint8Array | null;
}

export function createMirrorEngine(options: MirrorEngineOptions): MirrorEngine {
  const { plain, transport, storeId, onStatus } = options;
  const now = options.now ?? (() => performance.now());
  const randomSuffix = options.randomSuffix ?? defaultSuffix;

  let seq = options.seq;
  let needsCopy = options.copy;
  let inTransaction = false;
  let recorded: MirrorStatement[] = [];
  const queue: MirrorEntry[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight = false;
  let stopped = false;
  let problem: string | null = null;
  let failures = 0;
  let lastError: string | null = null;
  const uploaded = new Set<string>();
  let stageCounter = 0;
  let waiters: (() => void)[] = [];
  let pending: Pending | null = null;
  let reported = '';

  const drained = () => queue.length === 0 && !needsCopy;

  function status(): MirrorStatus {
    return {
      state: stopped ? 'stopped' : failures > 0 ? 'retrying' : needsCopy ? 'copying' : 'on',
      error: stopped || failures > 0 ? lastError : null,
      problem: stopped ? problem : null,
      saveError: !stopped && failures >= 3,
    };
  }

  function report(): void {
    const current = status();
    const text = JSON.stringify(current);
    if (text === reported) return;
    reported = text;
    onStatus?.(current);
  }
  reported = JSON.stringify(status());

  function wake(): void {
    const woken = waiters;
    waiters = [];
    for (const resolve of woken) resolve();
  }

  function schedule(delay: number): void {
    if (timer || inFlight || stopped) return;
    timer = setTimeout(() => {
      timer = null;
      void pump();
    }, delay);
  }

  function record(statements: MirrorStatement[]): void {
    seq += 1;
    if (stopped) return; // never sent; the next start's decision deals with the mismatch
    if (needsCopy) {
      statements = statements.map((s) => ({ ...s, sql: s.sql.replace(PLAIN_INSERT, '$1INSERT OR REPLACE INTO') }));
    }
    const bytes = statements.reduce((sum, s) => sum + estimateStatementBytes(s), 0);
    queue.push({ seq, statements, committedAt: now(), bytes, staged: new Map() });
    // The write is committed: its batch starts at once rather than a timer's turn later, unless one is on its way.
    if (!timer && !inFlight && failures === 0) queueMicrotask(() => void pump());
    else schedule(0);
  }

  function checked(sql: string): void {
    if (!statementAllowed(sql)) throw new Error(`refused statement: the app's storage would not take "${sql.slice(0, 80)}"`);
  }

  const writeSeq = (next: number) => plain.run(MIRROR_SEQ_SQL, [MIRROR_SEQ_KEY, JSON.stringify(next)]);

  const db: MirrorDb = {
    run(sql, values) {
      if (BEGIN.test(sql)) {
        plain.run(sql, values);
        inTransaction = true;
        recorded = [];
        return;
      }
      if (COMMIT.test(sql)) {
        if (inTransaction && recorded.length > 0) {
          writeSeq(seq + 1);
          // A failed commit keeps the recorded statements until the caller rolls back.
          plain.run(sql, values);
          const statements = recorded;
          inTransaction = false;
          recorded = [];
          record(statements);
        } else {
          plain.run(sql, values);
          inTransaction = false;
          recorded = [];
        }
        return;
      }
      if (ROLLBACK.test(sql)) {
        try {
          plain.run(sql, values);
        } finally {
          inTransaction = false;
          recorded = [];
        }
        return;
      }
      if (!isMirrored(sql)) {
        plain.run(sql, values);
        return;
      }
      checked(sql);
      // The caller may hand these bytes on (a load's reply transfers its buffer); the entry keeps its own.
      const bind: SqlValue[] = values ? values.map((v) => (v instanceof Uint8Array ? v.slice() : v)) : [];
      if (inTransaction) {
        plain.run(sql, values);
        recorded.push({ sql, bind });
        return;
      }
      // A lone statement is its own transaction, with the position written beside it.
      transaction(plain, () => {
        plain.run(sql, values);
        writeSeq(seq + 1);
      });
      record([{ sql, bind }]);
    },
    rows: (sql, values) => plain.rows(sql, values),
  };

  const call = (op: string, body: Uint8Array) => transport.call(op, body);

  async function stage(value: Uint8Array, prefix: string, known: Map<Uint8Array, string> | null): Promise<string> {
    const reuse = known?.get(value);
    if (reuse && uploaded.has(reuse)) return reuse;
    const id = `${storeId.slice(0, 8)}-${prefix}-${stageCounter++}-${randomSuffix()}`;
    let offset = 0;
    do {
      checkReply(await call('mstage', encodeStage(id, offset, value.subarray(offset, offset + STAGE_CHUNK))));
      offset += STAGE_CHUNK;
    } while (offset < value.byteLength);
    if (known) {
      uploaded.add(id);
      known.set(value, id);
    }
    return id;
  }

  async function stagedStatement(statement: MirrorStatement, prefix: string, known: Map<Uint8Array, string> | null): Promise<MirrorStatement> {
    if (!statement.bind.some((v) => v instanceof Uint8Array && v.byteLength > STAGE_THRESHOLD)) return statement;
    const bind: MirrorValue[] = [];
    for (const value of statement.bind) {
      if (value instanceof Uint8Array && value.byteLength > STAGE_THRESHOLD) bind.push({ staged: await stage(value, prefix, known) });
      else bind.push(value);
    }
    return { sql: statement.sql, bind };
  }

  function forget(entries: readonly MirrorEntry[]): void {
    for (const entry of entries) for (const id of entry.staged.values()) uploaded.delete(id);
  }

  function cut(): Pending {
    const entries = [queue[0]!];
    let total = queue[0]!.bytes;
    for (let i = 1; i < queue.length && total + queue[i]!.bytes <= BATCH_BUDGET; i++) {
      total += queue[i]!.bytes;
      entries.push(queue[i]!);
    }
    return { entries, body: null };
  }

  async function sendBatch(): Promise<void> {
    pending ??= cut();
    const batch = pending;
    if (!batch.body) {
      const statements: MirrorStatement[] = [];
      for (const entry of batch.entries) {
        for (const statement of entry.statements) statements.push(await stagedStatement(statement, String(entry.seq), entry.staged));
      }
      batch.body = encodeBatch({ storeId, firstSeq: batch.entries[0]!.seq, lastSeq: batch.entries.at(-1)!.seq, statements });
    }
    try {
      checkReply(await call('mapply', batch.body));
    } catch (error) {
      if (error instanceof NativeSqlError && error.message.startsWith(STAGED_MISSING)) {
        // The native side lost the staged file (its staging folder is emptied at every start): upload again.
        const lost = error.message.slice(STAGED_MISSING.length);
        uploaded.delete(lost);
        batch.body = null;
      }
      throw error;
    }
    queue.splice(0, batch.entries.length);
    forget(batch.entries);
    pending = null;
  }

  async function fullCopy(): Promise<void> {
    const target = seq;
    checkReply(await call('mcbegin', encodeCopyBegin(storeId)));
    let statements: MirrorStatement[] = [];
    let bytes = 0;
    const send = async () => {
      if (statements.length === 0) return;
      checkReply(await call('mcapply', encodeBatch({ storeId, firstSeq: 0, lastSeq: 0, statements })));
      statements = [];
      bytes = 0;
    };
    for (const table of MIRRORED_TABLES) {
      const select = `SELECT rowid, ${table.columns.join(', ')} FROM ${table.name} WHERE rowid > ? ORDER BY rowid LIMIT ${table.copyPage}`;
      const insert = insertSql(table);
      let after = 0;
      for (;;) {
        const rows = plain.rows(select, [after]);
        if (rows.length === 0) break;
        for (const row of rows) {
          after = Number(row[0]);
          const values = row.slice(1);
          if (table.name === 'meta' && isLocalOnlyMetaKey(String(values[0]))) continue;
          const statement = await stagedStatement({ sql: insert, bind: values }, 'c', null);
          statements.push(statement);
          bytes += estimateStatementBytes({ sql: insert, bind: values });
          if (bytes >= COPY_FLUSH) await send();
        }
      }
    }
    await send();
    const committed = decodeStoreState(await call('mccommit', encodeCopyCommit(storeId, target)));
    if (committed.storeId !== storeId || committed.seq !== target) {
      throw new Error(`copy committed as ${committed.storeId}@${committed.seq}, expected ${storeId}@${target}`);
    }
    let held = 0;
    while (held < queue.length && queue[held]!.seq <= target) held++;
    forget(queue.splice(0, held));
    needsCopy = false;
    plain.run('DELETE FROM meta WHERE key = ?', [COPY_DUE_KEY]);
  }

  function stop(why: string): void {
    stopped = true;
    problem = why;
    if (timer) clearTimeout(timer);
    timer = null;
  }

  function classify(error: unknown): void {
    const message = messageOf(error);
    lastError = message;
    if (message.startsWith('gap')) stop('gap');
    else if (message.startsWith('foreign')) stop('foreign');
    else failures += 1;
  }

  async function pump(): Promise<void> {
    if (inFlight || stopped) return;
    if (drained()) {
      wake();
      return;
    }
    inFlight = true;
    try {
      if (needsCopy) {
        report();
        await fullCopy();
      } else {
        await sendBatch();
      }
      failures = 0;
      lastError = null;
    } catch (error) {
      classify(error);
    }
    inFlight = false;
    report();
    if (stopped || drained()) wake();
    else schedule(failures > 0 ? retryDelay(failures) : 0);
  }

  async function flush(timeoutMs = 5000): Promise<boolean> {
    if (stopped) return false;
    if (drained()) return true;
    if (timer) clearTimeout(timer);
    timer = null;
    let expired: ReturnType<typeof setTimeout> | undefined;
    const done = new Promise<void>((resolve) => {
      waiters.push(resolve);
      expired = setTimeout(resolve, timeoutMs);
    });
    void pump();
    await done;
    clearTimeout(expired);
    return !stopped && drained();
  }

  if (needsCopy) schedule(0);

  return {
    db,
    status,
    flush,
    get queued() {
      return queue;
    },
  };
}
