// Page-side figures of bench/files.sh, shared by the Chromium harness and the host's bundled probe.
import { createBlobApi } from '../../web/src/files/blob-http';
import { loadBlobWithFallback, type BlobStorePort } from '../../web/src/files/blob-load';
import { WorkspaceRequestError } from '../../web/src/session/errors';

/** JS heap peak over a run, sampled every 10 ms (where the engine tells it; blob bytes outside the heap not counted). */
export async function withPeak<T>(run: () => Promise<T>): Promise<{ ms: number; peakMb: number | null; value: T }> {
  const heap = () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? null;
  const base = heap();
  let peak = base ?? 0;
  const timer = setInterval(() => (peak = Math.max(peak, heap() ?? 0)), 10);
  const start = performance.now();
  try {
    const value = await run();
    const ms = performance.now() - start;
    peak = Math.max(peak, heap() ?? 0);
    return { ms, peakMb: base === null ? null : (peak - base) / 1048576, value };
  } finally {
    clearInterval(timer);
  }
}

const hex = (bytes: ArrayBuffer) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');

/** One fetch-and-store of a server blob into `store` (after freeing it there), beside one GET plus one SHA-256. */
export async function fetchStoreRun(
  store: BlobStorePort & { deleteBlob(hash: string): Promise<void> },
  serverUrl: string,
  token: string,
  workspaceId: string,
  hash: string,
) {
  const request = async (path: string, init: RequestInit = {}) => {
    const res = await fetch(serverUrl + path, { ...init, credentials: 'omit', headers: { ...(init.headers as Record<string, string>), authorization: 'Bearer ' + token } });
    if (!res.ok) throw new WorkspaceRequestError(`Request failed (${res.status})`, res.status);
    return res;
  };
  await store.deleteBlob(hash);
  const stored = await withPeak(() => loadBlobWithFallback(store, workspaceId, hash, createBlobApi(request).fetchBlob));
  if (!stored.value) throw new Error('nothing fetched');
  const plain = await withPeak(async () => hex(await crypto.subtle.digest('SHA-256', await (await request(`/api/v1/workspaces/${workspaceId}/blobs/${hash}`)).arrayBuffer())));
  if (plain.value !== hash) throw new Error('the plain GET gave other bytes');
  return { storeMs: stored.ms, storePeakMb: stored.peakMb, plainMs: plain.ms, plainPeakMb: plain.peakMb };
}

/** A 4000 × 3000 photo-like PNG: stripes with a little grain, which a PNG cannot squeeze away. */
export async function photoPng(seed = 1): Promise<Blob> {
  const canvas = new OffscreenCanvas(4000, 3000);
  const context = canvas.getContext('2d')!;
  for (let x = 0; x < 4000; x += 8) {
    context.fillStyle = `hsl(${(x * 7 + seed * 41) % 360}, 70%, 50%)`;
    context.fillRect(x, 0, 8, 3000);
  }
  const pixels = context.getImageData(0, 0, 4000, 3000);
  let r = seed;
  for (let i = 0; i < pixels.data.length; i += 4) {
    r = (Math.imul(r, 1103515245) + 12345) >>> 0;
    pixels.data[i] ^= r >>> 30;
  }
  context.putImageData(pixels, 0, 0);
  return canvas.convertToBlob({ type: 'image/png' });
}

/** What preparation does, on the page and without a worker: decode, draw at 2400 × 1800, encode (WebP, else JPEG). */
export async function decodeDrawEncode(input: Blob): Promise<{ ms: number; type: string; bytes: number }> {
  const start = performance.now();
  const bitmap = await createImageBitmap(input);
  const target = new OffscreenCanvas(2400, 1800);
  target.getContext('2d')!.drawImage(bitmap, 0, 0, 2400, 1800);
  bitmap.close();
  let out = await target.convertToBlob({ type: 'image/webp', quality: 0.85 });
  if (out.type !== 'image/webp') out = await target.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
  return { ms: performance.now() - start, type: out.type, bytes: out.size };
}
