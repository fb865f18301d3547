// Browser checks of picture preparation (real decoding, canvas and encoders in the worker), and a second tab's view
// of the application's files: the upload queue's lists, local copies, and loads through a syncing source.
import { prepareImage, type WorkerPort } from '../../../src/files/prepare-image';
import { createBlobApi } from '../../../src/files/blob-http';
import { syncingBlobSource } from '../../../src/files/blob-source';
import { sha256Hex } from '../../../src/model/blob-ref';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { decodeDrawEncode, fetchStoreRun as pageFetchStoreRun, photoPng } from '../../../../bench/files/page';

async function picture(width: number, height: number, type: string, alpha = false): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d')!;
  // Stripes keep the encoders from squeezing the picture to nothing.
  for (let x = 0; x < width; x += 8) {
    context.fillStyle = `hsla(${(x * 7) % 360}, 70%, 50%, ${alpha ? 0.5 : 1})`;
    context.fillRect(x, 0, 8, height);
  }
  return canvas.convertToBlob({ type });
}

async function sizeOf(blob: Blob): Promise<[number, number]> {
  const bitmap = await createImageBitmap(blob);
  const size: [number, number] = [bitmap.width, bitmap.height];
  bitmap.close();
  return size;
}

/** The application's own image worker, as the page starts it. */
const imageWorker = (): WorkerPort =>
  new Worker(new URL('../../../src/files/image-worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerPort;

export interface Prepared {
  unchanged: boolean;
  type: string;
  width: number;
  height: number;
  workers: number;
  error?: string;
}

/** Prepares a made picture ("big-png", "gif", "svg", "junk") and tells what came out. */
export async function prepareCase(kind: string): Promise<Prepared> {
  let input: Blob;
  if (kind === 'big-png') input = await picture(4000, 3000, 'image/png');
  else if (kind === 'gif') {
    const bytes = new Uint8Array(10 * 1048576);
    bytes.set(Array.from('GIF89a', (c) => c.charCodeAt(0)));
    input = new Blob([bytes], { type: 'image/gif' });
  } else if (kind === 'svg') input = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'], { type: 'image/svg+xml' });
  else {
    const bytes = new Uint8Array(4096).fill(0x5a);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    input = new Blob([bytes], { type: 'image/png' });
  }
  let workers = 0;
  const createWorker = (): WorkerPort => {
    workers += 1;
    return imageWorker();
  };
  try {
    const out = await prepareImage(input, { createWorker });
    const [width, height] = kind === 'gif' ? [0, 0] : await sizeOf(out);
    return { unchanged: out === input, type: out.type, width, height, workers };
  } catch (error) {
    return { unchanged: false, type: '', width: 0, height: 0, workers, error: (error as Error).message };
  }
}

/**
 * A 100 × 100 PNG of one-pixel checks: tiny as a PNG, larger once lossily re-encoded, so preparation keeps it as
 * it is.
 */
export async function prepareSmallChecks(): Promise<Prepared & { inputBytes: number }> {
  const canvas = new OffscreenCanvas(100, 100);
  const context = canvas.getContext('2d')!;
  const pixels = context.createImageData(100, 100);
  for (let i = 0; i < 100 * 100; i++) {
    const on = ((i % 100) + Math.floor(i / 100)) % 2 === 0 ? 255 : 0;
    pixels.data.set([on, on, on, 255], i * 4);
  }
  context.putImageData(pixels, 0, 0);
  const input = await canvas.convertToBlob({ type: 'image/png' });
  let workers = 0;
  const createWorker = (): WorkerPort => {
    workers += 1;
    return imageWorker();
  };
  const out = await prepareImage(input, { createWorker });
  const [width, height] = await sizeOf(out);
  return { unchanged: out === input, type: out.type, width, height, workers, inputBytes: input.size };
}

// The application's own store, as a second tab of it sees it.
let handle: LocalStoreHandle | null = null;
async function store(): Promise<LocalStoreHandle['store']> {
  handle ??= (await probeLocalStore()).open();
  return handle.store;
}

/** The upload queue's stored lists. */
export async function queueMeta(workspaceId: string): Promise<{ pending: string[]; failed: string[]; inflight: string[] }> {
  const s = await store();
  return {
    pending: (await s.getMeta<string[]>('blob.pending:' + workspaceId)) ?? [],
    failed: Object.keys((await s.getMeta<Record<string, unknown>>('blob.failed:' + workspaceId)) ?? {}),
    inflight: (await s.getMeta<string[]>('blob.inflight:' + workspaceId)) ?? [],
  };
}

/** The local copy: its type and whether its bytes hash to its name; null when there is none. */
export async function localCopy(hash: string): Promise<{ type: string; size: number; checked: boolean } | null> {
  const blob = await (await store()).getBlob(hash);
  if (!blob) return null;
  return { type: blob.type, size: blob.size, checked: (await sha256Hex(new Uint8Array(await blob.arrayBuffer()))) === hash };
}

export async function freeLocalCopy(hash: string): Promise<void> {
  await (await store()).deleteBlob(hash);
}

/** Loads a file as a syncing workspace's displays do: the local copy, else fetched, checked and kept. */
export async function loadThroughSource(workspaceId: string, hash: string): Promise<string> {
  const s = await store();
  const source = syncingBlobSource({ store: s, workspaceId, fetchBlob: createBlobApi().fetchBlob });
  try {
    const blob = await source.load(hash);
    return blob ? 'loaded ' + blob.type : 'missing';
  } catch (error) {
    return 'error ' + (error as Error).message;
  }
}

export function closeStore(): void {
  handle?.close();
  handle = null;
}

// ---- benchmark helpers (bench/files/chromium.mjs; the figures themselves are in bench/files/page.ts)

/** One fetch-and-store of a server blob into the application's store, beside one GET plus one SHA-256. */
export async function fetchStoreRun(serverUrl: string, token: string, workspaceId: string, hash: string) {
  return pageFetchStoreRun(await store(), serverUrl, token, workspaceId, hash);
}

/** A 4000 × 3000 photo-like PNG prepared, beside decoding, drawing and encoding it on the page. */
export async function prepareRun() {
  const input = await photoPng();
  const startPrepare = performance.now();
  const out = await prepareImage(input, { createWorker: imageWorker });
  const prepareMs = performance.now() - startPrepare;
  const plain = await decodeDrawEncode(input);
  return { inputBytes: input.size, outType: out.type, outBytes: out.size, prepareMs, plainMs: plain.ms, plainBytes: plain.bytes };
}
