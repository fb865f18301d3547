// Backups in Chromium for the benchmark: a workspace of pages and blobs written into the real store (data worker,
// OPFS), then built and restored there, each beside the same bytes handled in the page alone.
import { zipSync } from 'fflate';
import { sha256Hex } from '../../../src/model/blob-ref';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { indexState, pageState } from '../../../src/transfer/backup/testing/backup-fixture';
import { crc32 } from '../../../src/transfer/crc32';
import { readZip } from '../../../src/transfer/zip-reader';

const MB = 1024 * 1024;
const BLOB_SIZE = 4 * MB;

let handle: LocalStoreHandle | null = null;
const docs = new Map<string, Uint8Array>();
const blobs = new Map<string, Uint8Array>();
let archive: Blob | null = null;

async function opened(): Promise<LocalStoreHandle> {
  if (handle) return handle;
  const probed = await probeLocalStore();
  handle = probed.open();
  while (handle.startup().phase !== 'ready') {
    if (handle.startup().phase === 'failed') throw new Error('the store did not open');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return handle;
}

/** The bench workspace "b": pages (the first ones naming a blob each) and blobs of 4 MB; answers the bytes. */
export async function seed(pages: number, blobMb: number): Promise<number> {
  const { store } = await opened();
  const hashes: string[] = [];
  for (let b = 0; b < Math.ceil((blobMb * MB) / BLOB_SIZE); b++) {
    const data = new Uint8Array(BLOB_SIZE);
    for (let i = 0; i < data.length; i += 4096) data[i] = (b * 31 + i) & 0xff;
    crypto.getRandomValues(data.subarray(0, 65536));
    const ref = await store.putBlob(new Blob([data], { type: 'image/png' }));
    blobs.set(ref.hash, data);
    hashes.push(ref.hash);
  }
  const nodes: Record<string, { kind: string; title: string }> = {};
  for (let i = 0; i < pages; i++) {
    nodes[`p${i}`] = { kind: 'page', title: `Page ${i} about glaciers` };
    docs.set(`ws:b:page:p${i}`, pageState(`entry ${i} `.repeat(40), i < hashes.length ? [hashes[i]] : []));
  }
  docs.set('ws:b:index', indexState('Bench', nodes));
  for (const [name, state] of docs) await store.appendUpdates(name, [state]);
  await store.setMeta('workspaces', [{ id: 'b', name: 'Bench', createdAt: 1 }]);
  let bytes = 0;
  for (const data of [...docs.values(), ...blobs.values()]) bytes += data.length;
  return bytes;
}

/** exportBackup through the worker, beside fflate zipping plus SHA-256 of the same entries in the page. */
export async function build(): Promise<{ buildMs: number; zipMs: number; archiveBytes: number }> {
  const { store } = await opened();
  let t = performance.now();
  const result = (await store.exportBackup('b', { files: { mode: 'full' } })) as { kind: string; blob: Blob };
  const buildMs = performance.now() - t;
  if (result.kind !== 'backup') throw new Error('no archive: ' + result.kind);
  archive = result.blob;
  t = performance.now();
  const entries: Record<string, [Uint8Array, { level: 0 | 6 }]> = {};
  let n = 0;
  for (const state of docs.values()) entries[`docs/${n++}.bin`] = [state, { level: 6 }];
  for (const [hash, data] of blobs) entries[`blobs/${hash}`] = [data, { level: 0 }];
  zipSync(entries);
  for (const [data] of Object.values(entries)) await sha256Hex(data);
  return { buildMs, zipMs: performance.now() - t, archiveBytes: archive.size };
}

/** importBackup of the built archive as a copy, beside reading it, CRC-32 and SHA-256 of its entries in the page. */
export async function restore(): Promise<{ restoreMs: number; checkMs: number }> {
  const { store } = await opened();
  if (!archive) throw new Error('build first');
  let t = performance.now();
  await store.importBackup(archive, { mode: 'copy' });
  const restoreMs = performance.now() - t;
  t = performance.now();
  const files = readZip(new Uint8Array(await archive.arrayBuffer()), { maxEntries: 200000, maxUncompressedBytes: 2 ** 30 });
  for (const file of files) crc32(file.data);
  for (const file of files) await sha256Hex(file.data);
  return { restoreMs, checkMs: performance.now() - t };
}
