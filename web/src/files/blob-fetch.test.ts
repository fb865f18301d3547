import { describe, expect, it, vi } from 'vitest';
import { MemoryStore } from '../store/memory/memory-store';
import { SEALED_MIME, sha256Hex } from '../model/blob-ref';
import { WorkspaceRequestError } from '../session/errors';
import { BlobUploadError, createBlobApi, type ApiRequest } from './blob-http';
import { HASH_MISMATCH_TEXT, loadBlobWithFallback } from './blob-load';

const HASH = 'a'.repeat(64);
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 9, 9]);

/** A request double answering every call with `answer`, recording what was asked. */
function api(answer: (path: string, init: RequestInit) => Response | Promise<Response>) {
  const calls: { path: string; init: RequestInit }[] = [];
  const request: ApiRequest = async (path, init = {}) => {
    calls.push({ path, init });
    return answer(path, init);
  };
  return { calls, blobs: createBlobApi(request) };
}
const refusal = (status: number, code?: string) => () => Promise.reject(new WorkspaceRequestError('no', status, code));

/** A body that streams `chunk` for ever, counting what was pulled. */
function endless(chunk: Uint8Array) {
  const seen = { pulled: 0, cancelled: false };
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      seen.pulled += chunk.byteLength;
      controller.enqueue(chunk);
    },
    cancel() {
      seen.cancelled = true;
    },
  });
  return { body, seen };
}

describe('upload and exists calls', () => {
  it('puts the bytes with their type, marks sealed blobs and encodes the path', async () => {
    const { calls, blobs } = api(() => new Response(null, { status: 201 }));
    await blobs.uploadBlob('w/1', HASH, new Blob(['x'], { type: 'image/png' }));
    await blobs.uploadBlob('w1', HASH, new Blob(['x'], { type: SEALED_MIME }));
    await blobs.uploadBlob('w1', HASH, new Blob(['x']));
    expect(calls[0].path).toBe(`/api/v1/workspaces/w%2F1/blobs/${HASH}`);
    expect(calls.map((c) => [c.init.method, c.init.headers])).toEqual([
      ['PUT', { 'content-type': 'image/png' }],
      ['PUT', { 'content-type': SEALED_MIME, 'x-norvane-sealed': '1' }],
      ['PUT', { 'content-type': 'application/octet-stream' }],
    ]);
  });

  it.each([
    ['a refusal with a code', new WorkspaceRequestError('Storage full', 507, 'QUOTA_EXCEEDED'), new BlobUploadError('Upload failed (507)', 507, 'QUOTA_EXCEEDED')],
    ['a refusal without a code', new WorkspaceRequestError('x', 500), new BlobUploadError('Upload failed (500)', 500)],
    ['no answer', new WorkspaceRequestError('Failed to fetch', 0), new BlobUploadError('Failed to fetch', 0)],
  ])('turns %s into a BlobUploadError', async (_name, failure, expected) => {
    const { blobs } = api(() => Promise.reject(failure));
    const thrown = (await blobs.uploadBlob('w1', HASH, new Blob(['x'])).catch((e: BlobUploadError) => e)) as BlobUploadError;
    expect(thrown).toBeInstanceOf(BlobUploadError);
    expect([thrown.message, thrown.status, 'code' in thrown ? thrown.code : 'absent']).toEqual([expected.message, expected.status, expected.code ?? 'absent']);
  });

  it('asks with HEAD: 2xx true, 404 false, anything else fails', async () => {
    expect(await api(() => new Response(null)).blobs.blobExists('w1', HASH)).toBe(true);
    expect(await api(refusal(404)).blobs.blobExists('w1', HASH)).toBe(false);
    await expect(api(refusal(503)).blobs.blobExists('w1', HASH)).rejects.toThrow('Blob check failed (503)');
  });
});

describe('fetchBlob', () => {
  it.each([
    ['HTML sent as text/html', new TextEncoder().encode('<html><script>'), 'text/html', 'application/octet-stream'],
    ['a PNG sent as text/plain', PNG, 'text/plain', 'image/png'],
    ['an MP3 sent with no type', Uint8Array.from([0xff, 0xfb, 0x90]), '', 'audio/mpeg'],
    ['a sealed blob', Uint8Array.from([1, 2, 3]), SEALED_MIME + '; charset=binary', SEALED_MIME],
  ])('types %s by its bytes', async (_name, bytes, served, type) => {
    const { blobs } = api(() => new Response(bytes as Uint8Array<ArrayBuffer>, { headers: served ? { 'content-type': served } : {} }));
    const blob = await blobs.fetchBlob('w1', HASH);
    expect(blob?.type).toBe(type);
    expect(new Uint8Array(await blob!.arrayBuffer())).toEqual(bytes);
  });

  it('gives nothing for 404 and fails for another status', async () => {
    expect(await api(refusal(404)).blobs.fetchBlob('w1', HASH)).toBeNull();
    await expect(api(refusal(500)).blobs.fetchBlob('w1', HASH)).rejects.toThrow('Blob download failed (500)');
  });

  it('refuses a declared length of 52428865 without reading the body', async () => {
    const { body, seen } = endless(new Uint8Array(1024));
    const { blobs } = api(() => new Response(body, { headers: { 'content-length': '52428865' } }));
    await expect(blobs.fetchBlob('w1', HASH)).rejects.toThrow('too large');
    expect(seen.cancelled).toBe(true);
    expect(seen.pulled).toBeLessThan(1024 * 4);
  });

  it('aborts an endless body past the largest blob', async () => {
    const { body, seen } = endless(new Uint8Array(1048576));
    const { blobs } = api(() => new Response(body));
    await expect(blobs.fetchBlob('w1', HASH)).rejects.toThrow('too large');
    expect(seen.cancelled).toBe(true);
    expect(seen.pulled).toBeLessThan(52428864 + 4 * 1048576);
  });

  it('takes a body of exactly the largest sealed blob', async () => {
    const { blobs } = api(() => new Response(new Uint8Array(52428864), { headers: { 'content-type': SEALED_MIME } }));
    expect((await blobs.fetchBlob('w1', HASH))?.size).toBe(52428864);
  });
});

describe('loadBlobWithFallback', () => {
  it('gives the local copy without asking the server', async () => {
    const store = new MemoryStore();
    const ref = await store.putBlob(new Blob([PNG as Uint8Array<ArrayBuffer>], { type: 'image/png' }));
    const fetchBlob = vi.fn();
    expect((await loadBlobWithFallback(store, 'w1', ref.hash, fetchBlob))?.size).toBe(PNG.length);
    expect(fetchBlob).not.toHaveBeenCalled();
  });

  it('stores a download that matches its hash', async () => {
    const store = new MemoryStore();
    const hash = await sha256Hex(PNG);
    const loaded = await loadBlobWithFallback(store, 'w1', hash, async () => new Blob([PNG as Uint8Array<ArrayBuffer>], { type: 'image/png' }));
    expect(loaded?.type).toBe('image/png');
    expect((await store.getBlob(hash))?.type).toBe('image/png');
  });

  it('stores nothing when the download does not match its hash, or is missing', async () => {
    const store = new MemoryStore();
    const hash = await sha256Hex(PNG);
    const wrong = new Blob([Uint8Array.from([...PNG.subarray(0, 9), 0])]);
    await expect(loadBlobWithFallback(store, 'w1', hash, async () => wrong)).rejects.toThrow(HASH_MISMATCH_TEXT);
    expect(await loadBlobWithFallback(store, 'w1', hash, async () => null)).toBeNull();
    expect(await store.hasBlob(hash)).toBe(false);
  });
});
