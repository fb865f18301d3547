// A model of the native mirror for tests in Node: it decodes the requests the client sends, keeps store id, seq,
// staged values and applied statements the way the native operations do, and can be told to fail in chosen ways.

import { RecordReader, RecordWriter, type MirrorStatement, type MirrorValue } from '../codec';
import type { SqlValue } from '../../store/worker/db-handle';
import type { MirrorTransport } from '../transport';

export interface DecodedBatch {
  storeId: string;
  firstSeq: number;
  lastSeq: number;
  statements: MirrorStatement[];
}

function readValue(reader: RecordReader): MirrorValue {
  const tag = reader.u8();
  if (tag === 0) return null;
  if (tag === 1) return reader.i64();
  if (tag === 2) return reader.f64();
  if (tag === 3) return reader.text();
  if (tag === 4) return reader.bytes().slice();
  if (tag === 5) return { staged: reader.text() };
  throw new Error(`bad value tag ${tag}`);
}

export function decodeBatch(body: Uint8Array): DecodedBatch {
  const r = new RecordReader(body);
  const storeId = r.text();
  const firstSeq = r.i64();
  const lastSeq = r.i64();
  const count = r.u32();
  const statements: MirrorStatement[] = [];
  for (let i = 0; i < count; i++) {
    const sql = r.text();
    const list = new RecordReader(r.bytes());
    const n = list.u32();
    const bind: MirrorValue[] = [];
    for (let j = 0; j < n; j++) bind.push(readValue(list));
    statements.push({ sql, bind });
  }
  return { storeId, firstSeq, lastSeq, statements };
}

export const replyOk = () => new Uint8Array([0]);
export const replyError = (message: string, code = 1, index = -1) => new RecordWriter().u8(1).i32(code).text(message).i32(index).finish();
export const replyState = (storeId: string | null, seq: number) => new RecordWriter().u8(0).text(storeId ?? '').i64(seq).finish();

export function replyRows(rows: SqlValue[][]): Uint8Array {
  const w = new RecordWriter().u8(0).u32(rows.length ? rows[0]!.length : 0).u32(rows.length);
  for (const row of rows) {
    for (const v of row) {
      if (v === null) w.u8(0);
      else if (typeof v === 'number' && Number.isInteger(v)) w.u8(1).i64(v);
      else if (typeof v === 'number') w.u8(2).f64(v);
      else if (typeof v === 'string') w.u8(3).text(v);
      else if (v instanceof Uint8Array) w.u8(4).bytes(v);
      else w.u8(1).i64(v);
    }
  }
  return w.finish();
}

export interface Call {
  op: string;
  body: Uint8Array;
}

/** What the next call does instead of being served: a thrown transport failure, or served and then lost. */
export type Fault = { kind: 'unreachable' } | { kind: 'lost-reply' } | { kind: 'reply'; bytes: Uint8Array };

export class FakeNative implements MirrorTransport {
  storeId: string | null = null;
  seq = 0;
  staged = new Map<string, Uint8Array>();
  /** Every statement applied to the store, with staged values resolved. */
  applied: MirrorStatement[] = [];
  batches: DecodedBatch[] = [];
  copy: { storeId: string; statements: MirrorStatement[] } | null = null;
  calls: Call[] = [];
  faults: Fault[] = [];
  /** Fails every call while set, as an unreachable host does. */
  down = false;
  /** What `mread` serves: each table's rows, rowid first; pages of `readPage` rows. */
  tables = new Map<string, SqlValue[][]>();
  readPage = 2;

  async call(op: string, body: Uint8Array): Promise<Uint8Array> {
    this.calls.push({ op, body: body.slice() });
    if (this.down) throw new TypeError('Failed to fetch');
    const fault = this.faults.shift();
    if (fault?.kind === 'unreachable') throw new TypeError('Failed to fetch');
    if (fault?.kind === 'reply') return fault.bytes;
    const reply = this.serve(op, body);
    if (fault?.kind === 'lost-reply') throw new TypeError('Failed to fetch');
    return reply;
  }

  ops(): string[] {
    return this.calls.map((c) => c.op);
  }

  private resolve(batch: DecodedBatch): MirrorStatement[] | string {
    const out: MirrorStatement[] = [];
    for (const s of batch.statements) {
      const bind: MirrorValue[] = [];
      for (const v of s.bind) {
        if (v !== null && typeof v === 'object' && 'staged' in v) {
          const bytes = this.staged.get(v.staged);
          if (!bytes) return `staged value missing: ${v.staged}`;
          bind.push(bytes);
        } else bind.push(v);
      }
      out.push({ sql: s.sql, bind });
    }
    return out;
  }

  private serve(op: string, body: Uint8Array): Uint8Array {
    const r = new RecordReader(body);
    switch (op) {
      case 'mstate':
        this.staged.clear();
        return replyState(this.storeId, this.seq);
      case 'mstage': {
        const id = r.text();
        const offset = r.i64();
        const chunk = r.bytes();
        const old = offset === 0 ? new Uint8Array(0) : this.staged.get(id) ?? new Uint8Array(0);
        const next = new Uint8Array(Math.max(old.length, offset + chunk.length));
        next.set(old);
        next.set(chunk, offset);
        this.staged.set(id, next);
        return replyOk();
      }
      case 'mapply': {
        const batch = decodeBatch(body);
        if ((this.storeId === null && this.seq !== 0) || (this.storeId !== null && this.storeId !== batch.storeId)) return replyError('foreign store');
        if (batch.lastSeq <= this.seq) return replyOk();
        if (batch.firstSeq !== this.seq + 1) return replyError(`gap: expected ${this.seq + 1} got ${batch.firstSeq}`);
        const resolved = this.resolve(batch);
        if (typeof resolved === 'string') return replyError(resolved);
        this.batches.push(batch);
        this.applied.push(...resolved);
        this.storeId = batch.storeId;
        this.seq = batch.lastSeq;
        return replyOk();
      }
      case 'mread': {
        const table = r.text();
        const after = r.i64();
        if (!['meta', 'doc_snapshot', 'doc_update', 'blob'].includes(table)) return replyError('table not readable');
        const rows = (this.tables.get(table) ?? []).filter((row) => Number(row[0]) > after).slice(0, this.readPage);
        return replyRows(rows);
      }
      case 'mcbegin':
        this.copy = { storeId: r.text(), statements: [] };
        this.staged.clear();
        return replyOk();
      case 'mcapply': {
        if (!this.copy) return replyError('no copy open');
        const batch = decodeBatch(body);
        if (batch.storeId !== this.copy.storeId) return replyError('foreign store');
        const resolved = this.resolve(batch);
        if (typeof resolved === 'string') return replyError(resolved);
        this.copy.statements.push(...resolved);
        return replyOk();
      }
      case 'mccommit': {
        const id = r.text();
        const seq = r.i64();
        if (!this.copy) return replyError('no copy open');
        if (id !== this.copy.storeId) return replyError('foreign store');
        this.applied = this.copy.statements;
        this.storeId = id;
        this.seq = seq;
        this.copy = null;
        return replyState(this.storeId, this.seq);
      }
      default:
        return replyError('internal error');
    }
  }
}
