// Backup benchmark, run by bench/backup.sh in Node. Each figure stands beside a baseline of the same bytes in the
// same run:
// - building a backup of 2,000 pages and BENCH_BLOB_MB (500) of blobs from a store in maps, beside fflate zipping
//   the same entries plus SHA-256 of every one (time, MB/s, peak resident memory);
// - restoring it into the SQL store (read, verify, plan, one transaction), beside CRC-32 and SHA-256 of the entries
//   and one transaction inserting the same rows;
// - memory store search over 1,000 pages, beside a plain scan of the same texts.
import { it } from 'vitest';
// fflate is the web app's package; the bench folder has no node_modules of its own.
import { zipSync } from '../../web/node_modules/fflate/esm/index.mjs';
import { sha256Hex } from '../../web/src/model/blob-ref';
import { MemoryStore } from '../../web/src/store/memory/memory-store';
import { SearchIndexer } from '../../web/src/store/search/search-indexer';
import { extractPage } from '../../web/src/store/search/extract-page';
import { DocStore } from '../../web/src/store/worker/doc-store';
import { runMigrations } from '../../web/src/store/worker/migrations';
import { openMemoryDatabase } from '../../web/src/store/worker/sqlite';
import { backupCodec } from '../../web/src/transfer/backup/backup-codec';
import { buildBackup } from '../../web/src/transfer/backup/build-backup';
import { indexState, mapSource, pageState } from '../../web/src/transfer/backup/testing/backup-fixture';
import { crc32 } from '../../web/src/transfer/crc32';
import { readZip } from '../../web/src/transfer/zip-reader';

const PAGES = 2000;
const BLOB_MB = Number(process.env.BENCH_BLOB_MB ?? 500);
const BLOB_SIZE = 4 * 1024 * 1024;
const MB = 1024 * 1024;

function seconds(ms: number): string {
  return `${(ms / 1000).toFixed(2)} s`;
}

function rate(bytes: number, ms: number): string {
  return `${(bytes / MB / (ms / 1000)).toFixed(0)} MB/s`;
}

function rssMb(): number {
  return Math.round(process.memoryUsage().rss / MB);
}

async function workspace() {
  const source = mapSource();
  const nodes: Record<string, { kind: string; title: string }> = {};
  const blobCount = Math.ceil((BLOB_MB * MB) / BLOB_SIZE);
  const hashes: string[] = [];
  for (let b = 0; b < blobCount; b++) {
    const data = new Uint8Array(BLOB_SIZE);
    for (let i = 0; i < data.length; i += 4096) data[i] = (b * 31 + i) & 0xff;
    crypto.getRandomValues(data.subarray(0, 65536));
    const hash = await sha256Hex(data);
    source.blobs.set(hash, { mime: 'image/png', data });
    hashes.push(hash);
  }
  for (let i = 0; i < PAGES; i++) {
    nodes[`p${i}`] = { kind: 'page', title: `Page ${i} about glaciers` };
    source.docs.set(`ws:b:page:p${i}`, pageState(`entry ${i} `.repeat(40), i < hashes.length ? [hashes[i]] : []));
  }
  source.docs.set('ws:b:index', indexState('Bench', nodes));
  return source;
}

it('builds and restores a large backup', async () => {
  const source = await workspace();
  const dataBytes = [...source.docs.values()].reduce((s, d) => s + d.length, 0) + BLOB_MB * MB;
  const rssBefore = rssMb();
  let peak = rssBefore;
  const sample = setInterval(() => (peak = Math.max(peak, rssMb())), 20);
  let t = performance.now();
  const built = await buildBackup(source, 'b', { files: { mode: 'full' } });
  const buildMs = performance.now() - t;
  clearInterval(sample);
  if (built.kind !== 'backup') throw new Error('too large');
  const bytes = new Uint8Array(await built.blob.arrayBuffer());

  t = performance.now();
  const entries: Record<string, [Uint8Array, { level: 0 | 6 }]> = {};
  let n = 0;
  for (const [, state] of source.docs) entries[`docs/${n++}.bin`] = [state, { level: 6 }];
  for (const [hash, blob] of source.blobs) entries[`blobs/${hash}`] = [blob.data, { level: 0 }];
  zipSync(entries);
  for (const [data] of Object.values(entries)) await sha256Hex(data);
  const zipMs = performance.now() - t;

  console.log(
    `build: ${seconds(buildMs)} (${rate(dataBytes, buildMs)}), peak RSS ${peak} MB (from ${rssBefore} MB), archive ${Math.round(bytes.length / MB)} MB` +
      ` | fflate zip + SHA-256: ${seconds(zipMs)} (${rate(dataBytes, zipMs)})`,
  );

  const { handle } = await openMemoryDatabase();
  runMigrations(handle);
  const store = new DocStore(handle, () => Date.now(), { indexer: (s) => new SearchIndexer(s), backup: backupCodec });
  t = performance.now();
  await store.importBackup(bytes, { mode: 'replace' });
  const restoreMs = performance.now() - t;

  const files = readZip(bytes);
  t = performance.now();
  for (const file of files) crc32(file.data);
  for (const file of files) await sha256Hex(file.data);
  const { handle: bare } = await openMemoryDatabase();
  runMigrations(bare);
  bare.run('BEGIN IMMEDIATE');
  for (const [name, state] of source.docs) {
    bare.run('INSERT INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 0, 0)', [name, state]);
  }
  for (const [hash, blob] of source.blobs) {
    bare.run('INSERT INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, 0)', [hash, blob.mime, blob.data.length, blob.data]);
  }
  bare.run('COMMIT');
  const bareMs = performance.now() - t;
  console.log(`restore: ${seconds(restoreMs)} (${rate(dataBytes, restoreMs)}) | CRC-32 + SHA-256 + one transaction: ${seconds(bareMs)} (${rate(dataBytes, bareMs)})`);
}, 600000);

it('searches 1,000 pages in memory', async () => {
  const store = new MemoryStore();
  const nodes: Record<string, { kind: string; title: string }> = {};
  const states: Uint8Array[] = [];
  for (let i = 0; i < 1000; i++) {
    nodes[`p${i}`] = { kind: 'page', title: `Page ${i}` };
    const state = pageState(`notes on ridge ${i} and the glacier moraine `.repeat(5));
    states.push(state);
    await store.appendUpdates(`ws:m:page:p${i}`, [state]);
  }
  await store.appendUpdates('ws:m:index', [indexState('M', nodes)]);
  const runs = 5;
  let t = performance.now();
  for (let r = 0; r < runs; r++) await store.search('m', 'moraine');
  const searchMs = (performance.now() - t) / runs;
  t = performance.now();
  for (let r = 0; r < runs; r++) {
    let found = 0;
    for (const state of states) {
      if (extractPage(state).blocks.some((b) => b.text.includes('moraine'))) found++;
    }
    if (!found) throw new Error('nothing found');
  }
  const scanMs = (performance.now() - t) / runs;
  console.log(`memory search of 1,000 pages: ${searchMs.toFixed(0)} ms | plain scan: ${scanMs.toFixed(0)} ms`);
}, 600000);
