import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  NativeSqlError,
  checkReply,
  decodeOpen,
  decodeRows,
  decodeStoreState,
  encodeBatch,
  encodeBindList,
  encodeCopyBegin,
  encodeCopyCommit,
  encodeDirectBatch,
  encodeDirectSingle,
  encodeRead,
  encodeStage,
  type MirrorValue,
} from './codec';

// The same golden file the native codec is tested against: one set of bytes, two implementations.
type VectorValue = { null: true } | { int: string } | { real: number } | { text: string } | { blob: string } | { staged: string };
interface Vectors {
  requests: { name: string; record: string; value: any; hex: string; extraBytes?: true; decodeOnly?: true }[];
  clientEncode: { name: string; input: unknown[]; hex: string }[];
  replies: { name: string; record: string; value: any; hex: string }[];
  clientErrors: { name: string; reader: 'checkReply' | 'decodeRows'; hex: string; error: { code: number; message?: string; messageIncludes?: string; index?: number } }[];
}
const vectors: Vectors = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/vectors/mirror-codec.json'), 'utf8'));

const hexOf = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');
const bytesOf = (hex: string) => new Uint8Array(Buffer.from(hex, 'hex'));

function valueOf(v: VectorValue): MirrorValue {
  if ('null' in v) return null;
  if ('int' in v) {
    const big = BigInt(v.int);
    return big <= BigInt(Number.MAX_SAFE_INTEGER) && big >= BigInt(Number.MIN_SAFE_INTEGER) ? Number(big) : big;
  }
  if ('real' in v) return v.real;
  if ('text' in v) return v.text;
  if ('blob' in v) return bytesOf(v.blob);
  return { staged: v.staged };
}

const statementsOf = (list: { sql: string; values: VectorValue[] }[]) => list.map((s) => ({ sql: s.sql, bind: s.values.map(valueOf) }));
const directOf = (s: { hasParams: boolean; sql: string; values: VectorValue[] }) => ({ hasParams: s.hasParams, sql: s.sql, bind: s.values.map(valueOf) });

const encoders: Record<string, (v: any) => Uint8Array> = {
  MirrorBatch: (v) => encodeBatch({ storeId: v.storeId, firstSeq: v.firstSeq, lastSeq: v.lastSeq, statements: statementsOf(v.statements) }),
  MreadRequest: (v) => encodeRead(v.table, v.afterRowid, v.maxBytes),
  MstageRequest: (v) => encodeStage(v.stageId, v.offset, bytesOf(v.chunk)),
  McbeginRequest: (v) => encodeCopyBegin(v.storeId),
  MccommitRequest: (v) => encodeCopyCommit(v.storeId, v.seq),
  DirectSingle: (v) => encodeDirectSingle(v.sessionId, directOf(v.statement)),
  DirectBatch: (v) => encodeDirectBatch(v.sessionId, v.statements.map(directOf)),
};

const decoders: Record<string, (bytes: Uint8Array) => unknown> = {
  ok: (bytes) => (checkReply(bytes), {}),
  MstateReply: decodeStoreState,
  MreadReply: decodeRows,
  OpenReply: decodeOpen,
};

function expectedReply(record: string, value: any): unknown {
  if (record === 'MreadReply') return value.rows.map((row: VectorValue[]) => row.map(valueOf));
  return value;
}

function thrown(run: () => unknown): NativeSqlError {
  try {
    run();
  } catch (error) {
    return error as NativeSqlError;
  }
  throw new Error('expected a NativeSqlError');
}

describe('the web codec against the golden vectors', () => {
  const encodable = vectors.requests.filter((v) => !v.extraBytes && !v.decodeOnly);
  it.each(encodable.map((v) => [v.name, v] as const))('encodes %s to the golden bytes', (_, vector) => {
    expect(hexOf(encoders[vector.record]!(vector.value))).toBe(vector.hex);
  });

  it.each(vectors.clientEncode.map((v) => [v.name, v] as const))('encodeBindList: %s', (_, vector) => {
    const input = vector.input.map((x) =>
      x !== null && typeof x === 'object' && 'bytes' in x ? bytesOf((x as { bytes: string }).bytes) : (x as MirrorValue),
    );
    expect(hexOf(encodeBindList(input))).toBe(vector.hex);
  });

  const successes = vectors.replies.filter((v) => v.record !== 'error');
  it.each(successes.map((v) => [v.name, v] as const))('decodes %s', (_, vector) => {
    expect(decoders[vector.record]!(bytesOf(vector.hex))).toEqual(expectedReply(vector.record, vector.value));
  });

  const frames = vectors.replies.filter((v) => v.record === 'error');
  it.each(frames.map((v) => [v.name, v] as const))('throws %s as a NativeSqlError from every reader', (_, vector) => {
    for (const read of [checkReply, decodeStoreState, decodeOpen]) {
      const error = thrown(() => read(bytesOf(vector.hex)));
      expect(error).toBeInstanceOf(NativeSqlError);
      expect(error.name).toBe('NativeSqlError');
      expect([error.code, error.message, error.index]).toEqual([vector.value.code, vector.value.message, -1]);
    }
    const fromRows = thrown(() => decodeRows(bytesOf(vector.hex)));
    expect([fromRows.code, fromRows.message, fromRows.index]).toEqual([vector.value.code, vector.value.message, vector.value.index]);
  });

  it.each(vectors.clientErrors.map((v) => [v.name, v] as const))('reader errors: %s', (_, vector) => {
    const read = vector.reader === 'checkReply' ? checkReply : decodeRows;
    const error = thrown(() => read(bytesOf(vector.hex)));
    expect(error).toBeInstanceOf(NativeSqlError);
    expect(error.code).toBe(vector.error.code);
    if (vector.error.message !== undefined) expect(error.message).toBe(vector.error.message);
    if (vector.error.messageIncludes !== undefined) {
      expect(error.message).toContain(vector.error.messageIncludes);
      expect(error.message).toContain('outside the safe integer range');
    }
    if (vector.error.index !== undefined) expect(error.index).toBe(vector.error.index);
  });
});

describe('client values', () => {
  it.each([
    ['3 as integer 3', 3, '01' + '0000000000000003'],
    ['3.5 as a real', 3.5, '02' + '400c000000000000'],
    ['2^53 as a real, since it is not a safe integer', 2 ** 53, '02' + '4340000000000000'],
    ['-0 as integer 0', -0, '01' + '0000000000000000'],
    ['the empty string as a text of length 0', '', '03' + '00000000'],
    ['a bigint as an integer', -(2n ** 63n), '01' + '8000000000000000'],
  ] as const)('sends %s', (_, value, hex) => {
    expect(hexOf(encodeBindList([value]))).toBe('00000001' + hex);
  });

  it('refuses a value the native store has no tag for', () => {
    expect(() => encodeBindList([true as unknown as MirrorValue])).toThrow('a boolean cannot be sent to the native store');
  });

  it('copies byte arrays out of a row instead of handing out views of the reply', () => {
    const reply = bytesOf('00' + '00000001' + '00000001' + '04' + '00000002' + 'abcd');
    const [[blob]] = decodeRows(reply) as [[Uint8Array]];
    reply[reply.length - 1] = 0;
    expect(hexOf(blob)).toBe('abcd');
  });
});
