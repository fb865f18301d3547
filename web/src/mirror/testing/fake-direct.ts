// A native store for direct sessions in Node: decodes the session records and runs them on a real in-memory SQLite,
// so the worker's migrations and document store can run over a direct session in tests.

import { RecordReader, RecordWriter, type DirectStatement } from '../codec';
import type { DbHandle, SqlValue } from '../../store/worker/db-handle';
import type { SyncPost, SyncReply } from '../direct-session';
import { replyError, replyOk, replyRows } from './fake-native';

export interface DirectRequest {
  name: string;
  statements: DirectStatement[];
}

function readStatement(r: RecordReader): DirectStatement {
  const hasParams = r.u8() === 1;
  const sql = r.text();
  const count = r.u32();
  const bind: SqlValue[] = [];
  for (let i = 0; i < count; i++) {
    const tag = r.u8();
    bind.push(tag === 0 ? null : tag === 1 ? r.i64() : tag === 2 ? r.f64() : tag === 3 ? r.text() : r.bytes().slice());
  }
  return { hasParams, sql, bind };
}

export class FakeDirect {
  requests: DirectRequest[] = [];
  sessions: string[] = [];
  /** Replaces the next reply: an exception (the send fails), an HTTP status, or bytes. */
  next: { throws: Error } | { status: number } | { bytes: Uint8Array } | null = null;

  constructor(
    readonly db: DbHandle,
    readonly storeId = 'd'.repeat(32),
  ) {}

  readonly post: SyncPost = (url, _secret, body) => this.serve(url.slice(url.lastIndexOf('/') + 1), body);

  /** The requests as short texts: "batch BEGIN IMMEDIATE | INSERT …", "rows SELECT …". */
  log(): string[] {
    return this.requests.map((r) => `${r.name}${r.statements.length ? ' ' + r.statements.map((s) => s.sql).join(' | ') : ''}`);
  }

  private serve(name: string, body: Uint8Array): SyncReply {
    const next = this.next;
    this.next = null;
    if (next && 'throws' in next) throw next.throws;
    if (next && 'status' in next) return { status: next.status, body: new Uint8Array() };
    if (next && 'bytes' in next) return { status: 200, body: next.bytes };
    if (name === 'open') {
      this.requests.push({ name, statements: [] });
      const id = `session-${this.sessions.length + 1}`;
      this.sessions.push(id);
      return { status: 200, body: new RecordWriter().u8(0).text(id).text(this.storeId).finish() };
    }
    const r = new RecordReader(body);
    const session = r.text();
    const many = name === 'batch' || name === 'query';
    const statements = many ? Array.from({ length: r.u32() }, () => readStatement(r)) : [readStatement(r)];
    const answersRows = name === 'rows' || name === 'query';
    this.requests.push({ name, statements });
    if (!this.sessions.includes(session)) return { status: 200, body: replyError('unknown session') };
    try {
      const rows: SqlValue[][] = [];
      for (const s of statements) {
        const bind = s.hasParams ? (s.bind as SqlValue[]) : undefined;
        if (answersRows) rows.push(...this.db.rows(s.sql, bind));
        else this.db.run(s.sql, bind);
      }
      return { status: 200, body: answersRows ? replyRows(rows) : replyOk() };
    } catch (error) {
      // The native side rolls an open transaction back on any failure.
      try {
        this.db.run('ROLLBACK');
      } catch {
        // no transaction was open
      }
      return { status: 200, body: replyError((error as Error).message) };
    }
  }
}
