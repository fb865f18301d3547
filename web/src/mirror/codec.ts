// The mirror's byte records, the data worker's half (the native half reads and writes the very same bytes).
//
// Primitives, all multi-byte integers big-endian:
//   uint8    1 byte        status byte, value tag
//   int32    4 bytes       error code, statement index
//   uint32   4 bytes       lengths and counts (the top bit is never set)
//   int64    8 bytes       sequence numbers, row ids, offsets, integer values
//   float64  8 bytes       IEEE 754 double
//   text     4 + n bytes   uint32 length, then n bytes of UTF-8 (read leniently: bad sequences become U+FFFD)
//   bytes    4 + n bytes   uint32 length, then n raw bytes
//
// MirrorValue: uint8 tag, then 0 null | 1 int64 | 2 float64 | 3 text | 4 bytes | 5 text (stage id, requests only).
// BindList:    uint32 count, then count MirrorValues.
// MirrorStatement: sql (text), then its BindList wrapped as bytes.
// MirrorBatch: store_id (text), first_seq (int64), last_seq (int64), count (uint32), count MirrorStatements.
// MreadRequest: table (text), after_rowid (int64), max_bytes (uint32).
// MstageRequest: stage_id (text), offset (int64), chunk (bytes).
// McbeginRequest: store_id (text).   MccommitRequest: store_id (text), seq (int64).   mstate: empty body.
//
// MirrorReply: uint8 status; 0 then the result, 1 then code (int32), message (text), index (int32).
//   MstateReply: store_id (text, empty when none), seq (int64).
//   MreadReply:  columns (uint32), rows (uint32), rows x columns MirrorValues (tags 0 to 4).
//
// Direct session: a statement record is uint8 has_params (1 when parameters were given, even none), sql, BindList.
//   open: empty body; reply 0, session_id (text), store_id (text).
//   run / rows: session_id, one statement record; run replies the status byte, rows an MreadReply.
//   batch: session_id, uint32 count, count statement records; reply the status byte.
//
// The reader does not check lengths against the bytes present beyond what DataView itself refuses: a truncated
// reply fails with a RangeError, which the engine counts as any other failed attempt.

import type { SqlValue } from '../store/worker/db-handle';

/** An error frame of the native side, or a reply this side could not read. */
export class NativeSqlError extends Error {
  override name = 'NativeSqlError';
  constructor(
    readonly code: number,
    message: string,
    readonly index = -1,
  ) {
    super(message);
  }
}

/** A value uploaded before with `mstage`, named by its stage id. */
export interface StagedRef {
  staged: string;
}

export type MirrorValue = SqlValue | StagedRef;

export interface MirrorStatement {
  sql: string;
  bind: readonly MirrorValue[];
}

export interface MirrorBatch {
  storeId: string;
  firstSeq: number;
  lastSeq: number;
  statements: readonly MirrorStatement[];
}

export interface DirectStatement {
  /** Whether parameters were given at all; an empty list still counts as given. */
  hasParams: boolean;
  sql: string;
  bind: readonly MirrorValue[];
}

const utf8 = new TextEncoder();
const lenientUtf8 = new TextDecoder('utf-8', { fatal: false });
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

export class RecordWriter {
  private parts: Uint8Array[] = [];
  private size = 0;

  private fixed(width: number, write: (view: DataView) => void): this {
    const part = new Uint8Array(width);
    write(new DataView(part.buffer));
    return this.raw(part);
  }

  raw(bytes: Uint8Array): this {
    this.parts.push(bytes);
    this.size += bytes.byteLength;
    return this;
  }

  u8(value: number): this {
    return this.fixed(1, (v) => v.setUint8(0, value));
  }

  i32(value: number): this {
    return this.fixed(4, (v) => v.setInt32(0, value));
  }

  u32(value: number): this {
    return this.fixed(4, (v) => v.setUint32(0, value));
  }

  i64(value: number | bigint): this {
    const big = BigInt(value);
    if (big < INT64_MIN || big > INT64_MAX) throw new RangeError(`${big} does not fit a signed 64-bit integer`);
    return this.fixed(8, (v) => v.setBigInt64(0, big));
  }

  f64(value: number): this {
    return this.fixed(8, (v) => v.setFloat64(0, value));
  }

  bytes(value: Uint8Array): this {
    return this.u32(value.byteLength).raw(value);
  }

  text(value: string): this {
    return this.bytes(utf8.encode(value));
  }

  get length(): number {
    return this.size;
  }

  finish(): Uint8Array {
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const part of this.parts) {
      out.set(part, at);
      at += part.byteLength;
    }
    return out;
  }
}

export class RecordReader {
  private readonly view: DataView;
  position = 0;

  constructor(readonly data: Uint8Array) {
    this.view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  }

  get remaining(): number {
    return this.data.byteLength - this.position;
  }

  u8(): number {
    return this.view.getUint8(this.position++);
  }

  i32(): number {
    const value = this.view.getInt32(this.position);
    this.position += 4;
    return value;
  }

  u32(): number {
    const value = this.view.getUint32(this.position);
    this.position += 4;
    return value;
  }

  /** As a number; beyond the script's safe integers it is a NativeSqlError rather than a silently rounded value. */
  i64(): number {
    const big = this.view.getBigInt64(this.position);
    this.position += 8;
    if (big > BigInt(Number.MAX_SAFE_INTEGER) || big < BigInt(Number.MIN_SAFE_INTEGER)) {
      throw new NativeSqlError(-1, `integer ${big} lies outside the safe integer range of the script`);
    }
    return Number(big);
  }

  f64(): number {
    const value = this.view.getFloat64(this.position);
    this.position += 8;
    return value;
  }

  /** A view into the reply, not a copy. */
  bytes(): Uint8Array {
    const length = this.u32();
    if (length > this.remaining) throw new RangeError(`a length of ${length} runs past the end of the reply`);
    const out = this.data.subarray(this.position, this.position + length);
    this.position += length;
    return out;
  }

  text(): string {
    return lenientUtf8.decode(this.bytes());
  }
}

function isStaged(value: unknown): value is StagedRef {
  return typeof value === 'object' && value !== null && !(value instanceof Uint8Array) && typeof (value as StagedRef).staged === 'string';
}

function putValue(out: RecordWriter, value: MirrorValue): void {
  if (value === null) out.u8(0);
  else if (typeof value === 'number') {
    // -0 is a safe integer and goes as integer 0.
    if (Number.isSafeInteger(value)) out.u8(1).i64(value);
    else out.u8(2).f64(value);
  } else if (typeof value === 'bigint') out.u8(1).i64(value);
  else if (typeof value === 'string') out.u8(3).text(value);
  else if (value instanceof Uint8Array) out.u8(4).bytes(value);
  else if (isStaged(value)) out.u8(5).text(value.staged);
  else throw new TypeError(`a ${typeof value} cannot be sent to the native store`);
}

function putBindList(out: RecordWriter, values: readonly MirrorValue[]): void {
  out.u32(values.length);
  for (const value of values) putValue(out, value);
}

export function encodeBindList(values: readonly MirrorValue[]): Uint8Array {
  const out = new RecordWriter();
  putBindList(out, values);
  return out.finish();
}

export function encodeBatch(batch: MirrorBatch): Uint8Array {
  const out = new RecordWriter().text(batch.storeId).i64(batch.firstSeq).i64(batch.lastSeq).u32(batch.statements.length);
  for (const statement of batch.statements) out.text(statement.sql).bytes(encodeBindList(statement.bind));
  return out.finish();
}

export function encodeStage(id: string, offset: number, chunk: Uint8Array): Uint8Array {
  return new RecordWriter().text(id).i64(offset).bytes(chunk).finish();
}

export function encodeRead(table: string, afterRowid: number, maxBytes: number): Uint8Array {
  return new RecordWriter().text(table).i64(afterRowid).u32(maxBytes).finish();
}

export function encodeCopyBegin(storeId: string): Uint8Array {
  return new RecordWriter().text(storeId).finish();
}

export function encodeCopyCommit(storeId: string, seq: number): Uint8Array {
  return new RecordWriter().text(storeId).i64(seq).finish();
}

function putDirectStatement(out: RecordWriter, statement: DirectStatement): void {
  out.u8(statement.hasParams ? 1 : 0).text(statement.sql);
  putBindList(out, statement.bind);
}

/** The body of a direct `run` or `rows`. */
export function encodeDirectSingle(sessionId: string, statement: DirectStatement): Uint8Array {
  const out = new RecordWriter().text(sessionId);
  putDirectStatement(out, statement);
  return out.finish();
}

/** The body of a direct `batch`. */
export function encodeDirectBatch(sessionId: string, statements: readonly DirectStatement[]): Uint8Array {
  const out = new RecordWriter().text(sessionId).u32(statements.length);
  for (const statement of statements) putDirectStatement(out, statement);
  return out.finish();
}

/** The encoded size of one direct statement record, for cutting a long transaction's queue. */
export function directStatementBytes(statement: DirectStatement): number {
  const out = new RecordWriter();
  putDirectStatement(out, statement);
  return out.length;
}

function readErrorFrame(reader: RecordReader): { code: number; message: string } {
  const code = reader.i32();
  const message = reader.text();
  return { code, message };
}

/** Nothing on status 0; any other status throws the frame as a NativeSqlError with index -1. */
export function checkReply(bytes: Uint8Array): RecordReader {
  if (bytes.byteLength === 0) throw new NativeSqlError(-1, 'empty response');
  const reader = new RecordReader(bytes);
  if (reader.u8() === 0) return reader;
  const { code, message } = readErrorFrame(reader);
  throw new NativeSqlError(code, message);
}

export interface NativeStoreState {
  storeId: string | null;
  seq: number;
}

export function decodeStoreState(bytes: Uint8Array): NativeStoreState {
  const reader = checkReply(bytes);
  const storeId = reader.text();
  return { storeId: storeId === '' ? null : storeId, seq: reader.i64() };
}

export function decodeOpen(bytes: Uint8Array): { sessionId: string; storeId: string } {
  const reader = checkReply(bytes);
  return { sessionId: reader.text(), storeId: reader.text() };
}

function readRowValue(reader: RecordReader): SqlValue {
  const tag = reader.u8();
  switch (tag) {
    case 0:
      return null;
    case 1:
      return reader.i64();
    case 2:
      return reader.f64();
    case 3:
      return reader.text();
    case 4:
      return reader.bytes().slice();
    default:
      throw new NativeSqlError(-1, `bad value tag ${tag}`);
  }
}

/** Rows of an MreadReply, byte arrays copied; an error frame keeps its statement index when the frame carries one. */
export function decodeRows(bytes: Uint8Array): SqlValue[][] {
  if (bytes.byteLength === 0) throw new NativeSqlError(-1, 'empty response');
  const reader = new RecordReader(bytes);
  if (reader.u8() !== 0) {
    const { code, message } = readErrorFrame(reader);
    throw new NativeSqlError(code, message, reader.remaining >= 4 ? reader.i32() : -1);
  }
  const columns = reader.u32();
  const count = reader.u32();
  const rows: SqlValue[][] = [];
  for (let r = 0; r < count; r++) {
    const row: SqlValue[] = [];
    for (let c = 0; c < columns; c++) row.push(readRowValue(reader));
    rows.push(row);
  }
  return rows;
}
