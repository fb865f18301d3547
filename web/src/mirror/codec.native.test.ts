// Round trips through the real C++ decoder: random values and batches encoded here, decoded, bound and stored by the
// native store (served by its test program over HTTP), and read back with this side's reader.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { SqlValue } from '../store/worker/db-handle';
import { checkReply, decodeOpen, decodeRows, encodeBatch, encodeDirectSingle, encodeRead, type MirrorStatement } from './codec';
import { seededRandom as random } from '../testing/random';

const SERVER = process.env.NORVANE_MIRROR_SERVER ?? resolve(__dirname, '../../../build/tests/mirror/norvane_mirror_server');
const ORIGIN = 'http://127.0.0.1:1';

type Random = ReturnType<typeof random>;

const EDGE_INTS = [0, 1, -1, 2 ** 31 - 1, -(2 ** 31), 2 ** 32, Number.MAX_SAFE_INTEGER, Number.MIN_SAFE_INTEGER];
const EDGE_REALS = [0.1, -2.5, 1e308, -1e-308, 5e-324, Infinity, -Infinity, 2 ** 53, -(2 ** 60)];
const PIECES = ['', 'a', 'é', '✓', '😀', '\u0000', "'", '"', ';', '--', '\n', 'ß', '中文', '\u{10ffff}'];

function text(r: Random): string {
  let out = '';
  for (let i = r.int(8); i > 0; i--) out += r.pick(PIECES);
  return out;
}

function value(r: Random, nullable: boolean): SqlValue {
  switch (r.int(nullable ? 5 : 4)) {
    case 0:
      return r.next() < 0.4 ? r.pick(EDGE_INTS) : Math.floor((r.next() - 0.5) * 2 ** r.int(54));
    case 1: {
      const x = r.next() < 0.4 ? r.pick(EDGE_REALS) : (r.next() - 0.5) * 10 ** r.int(20);
      return Number.isSafeInteger(x) ? x + 0.5 : x;
    }
    case 2:
      return text(r);
    case 3:
      return new Uint8Array(r.int(4) === 0 ? 0 : r.int(300)).map(() => r.int(256));
    default:
      return null;
  }
}

interface Server {
  child: ChildProcess;
  connection: { url: string; secret: string };
}

// An endpoint serves the operations of one mode only: one server for the direct session, one for the mirror.
const servers: Record<'direct' | 'mirror', Server | null> = { direct: null, mirror: null };
let dataDir: string;

async function startServer(mode: 'direct' | 'mirror'): Promise<Server> {
  const child = spawn(SERVER, ['--data-dir', join(dataDir, mode), '--origin', ORIGIN, '--mode', mode], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise<string>((resolveLine) => {
    let out = '';
    child.stdout!.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolveLine(out.slice(0, out.indexOf('\n')));
    });
  });
  return { child, connection: JSON.parse(line) };
}

async function post(op: string, body: Uint8Array): Promise<Uint8Array> {
  const { connection } = ['open', 'run', 'rows', 'batch'].includes(op) ? servers.direct! : servers.mirror!;
  const response = await fetch(`${connection.url}/${op}`, {
    method: 'POST',
    headers: { origin: ORIGIN, 'x-qb-secret': connection.secret, 'content-type': 'application/octet-stream' },
    body: body as BodyInit,
  });
  expect(response.status).toBe(200);
  return new Uint8Array(await response.arrayBuffer());
}

describe.skipIf(!existsSync(SERVER))('the codec against the native decoder', () => {
  beforeAll(async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'norvane-codec-'));
    servers.direct = await startServer('direct');
    servers.mirror = await startServer('mirror');
  });
  afterAll(() => {
    for (const server of Object.values(servers)) server?.child.kill('SIGKILL');
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('gets random parameter lists back unchanged from a direct SELECT', async () => {
    const { sessionId } = decodeOpen(await post('open', new Uint8Array()));
    for (let seed = 1; seed <= 300; seed++) {
      const r = random(seed);
      const values = Array.from({ length: 1 + r.int(12) }, () => value(r, true));
      const sql = `SELECT ${values.map(() => '?').join(', ')}`;
      const rows = decodeRows(await post('rows', encodeDirectSingle(sessionId, { hasParams: true, sql, bind: values })));
      expect({ seed, rows }).toEqual({ seed, rows: [values] });
    }
  });

  it('gets random batches back unchanged through mapply and mread', async () => {
    // A new store takes the id of its first batch.
    const storeId = 'ab'.repeat(16);
    const sent: SqlValue[][] = [];
    let seq = 0;
    for (let seed = 1; seed <= 60; seed++) {
      const r = random(1000 + seed);
      const statements: MirrorStatement[] = [];
      const entries = 1 + r.int(3);
      for (let i = 0; i < 1 + r.int(6); i++) {
        // data has no type affinity, so it keeps whatever it is given; the integer columns get integers.
        const row = [`ws:w:page:${seed}-${i}-${text(r)}`, r.pick(EDGE_INTS), value(r, false), r.pick(EDGE_INTS)];
        statements.push({ sql: 'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', bind: row });
        sent.push(row);
      }
      checkReply(await post('mapply', encodeBatch({ storeId, firstSeq: seq + 1, lastSeq: seq + entries, statements })));
      seq += entries;
    }
    const read: SqlValue[][] = [];
    let after = 0;
    for (;;) {
      const page = decodeRows(await post('mread', encodeRead('doc_update', after, 4096)));
      if (page.length === 0) break;
      read.push(...page.map((row) => row.slice(1)));
      after = Number(page.at(-1)![0]);
    }
    expect(read).toEqual(sent);
  });
});
