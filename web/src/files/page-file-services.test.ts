import { describe, expect, it, vi } from 'vitest';
import { MemoryStore } from '../store/memory/memory-store';
import type { BlobView, FileStatus } from '../editor/core/editor-context';
import { BlobUploadError } from './blob-http';
import { localBlobSource, type BlobSource } from './blob-source';
import { BlobUrlCache } from './blob-url-cache';
import {
  createFileMemory,
  DECRYPT_FAILED,
  DOWNLOAD_FAILED,
  FILE_DAMAGED,
  FileOpenError,
  NOT_A_STORED_FILE,
  NOT_ON_SERVER,
  NOT_UPLOADED_YET,
  ONLY_SYNCED,
  pageFileServices,
  SAVE_FAILED,
  type FileServicesDeps,
} from './page-file-services';
import { BlobUploadQueue } from './upload-queue';

const W = 'w1';
const MP3 = new Uint8Array([0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 0, 0]);
const PDF = new TextEncoder().encode('%PDF-1.7\n...');
const MB = 1048576;

/** Lets changes, runs and answers settle. */
async function settle(queue?: BlobUploadQueue | null) {
  for (let i = 0; i < 6; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await queue?.idle();
  }
}

/** Held uploads: each waits until `release` is called (or fails with the given error). */
function heldUploads() {
  const held: Array<{ release(): void; fail(error: Error): void }> = [];
  const upload = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        held.push({ release: resolve, fail: reject });
      }),
  );
  return { upload, held };
}

/**
 * A syncing (or local) workspace over a memory store, a real upload queue and a server that is a set of hashes.
 * `upload` defaults to one that lands at once.
 */
async function setup(
  options: { syncs?: boolean; upload?: (hash: string) => Promise<void>; source?: (store: MemoryStore) => BlobSource; exists?: (hash: string) => Promise<boolean> } = {},
) {
  const syncs = options.syncs ?? true;
  const store = new MemoryStore();
  const server = new Set<string>();
  // The page's questions; the queue asks the server itself.
  const exists = vi.fn(options.exists ?? (async (hash: string) => server.has(hash)));
  const landed = options.upload ?? (async () => undefined);
  const queue = syncs
    ? new BlobUploadQueue({
        store,
        workspaceId: W,
        upload: async (hash) => {
          await landed(hash);
          server.add(hash);
        },
        exists: async (hash) => server.has(hash),
        isOwner: () => true,
        clock: { now: () => 1_000_000, setTimeout: () => 0, clearTimeout: () => undefined, random: () => 0.5 },
        lock: null,
        channel: null,
      })
    : null;
  const notify = vi.fn();
  const saved: Array<{ name: string; type: string; bytes: Uint8Array }> = [];
  const saveFile = vi.fn(async (blob: Blob, name: string) => void saved.push({ name, type: blob.type, bytes: new Uint8Array(await blob.arrayBuffer()) }));
  const openSyncSettings = vi.fn();
  const deps: FileServicesDeps = {
    workspaceId: W,
    syncs,
    store,
    source: options.source?.(store) ?? localBlobSource(store),
    queue,
    blobExists: syncs ? exists : null,
    uploadLimit: 10 * MB,
    notify,
    saveFile,
    openSyncSettings,
    createUrl: (blob) => `blob:play/${blob.type}`,
    cache: new BlobUrlCache(),
    memory: createFileMemory(),
  };
  const services = pageFileServices(deps);
  await settle(queue);
  const put = async (bytes: BlobPart, type = 'image/png') => (await store.putBlob(new Blob([bytes], { type }))).hash;
  /** Watches a file's status and keeps what arrives. */
  const watch = (src: string, server?: boolean) => {
    const seen: FileStatus[] = [];
    const stop = services.fileState(src, (status) => void seen.push(status), server === undefined ? undefined : { server });
    return { seen, last: () => seen[seen.length - 1], stop };
  };
  return { store, server, exists, queue, services, notify, saved, saveFile, openSyncSettings, put, watch };
}

const status = (fields: Partial<FileStatus>): FileStatus => ({ local: true, upload: { kind: 'none' }, onServer: null, canRemoveLocal: false, ...fields });

describe('file status', () => {
  it('asks no server in a local workspace', async () => {
    const { put, watch, exists } = await setup({ syncs: false });
    const hash = await put('x');
    const local = watch(`blob:${hash}`);
    const missing = watch(`blob:${'0'.repeat(64)}`);
    await settle();
    expect([local.last(), missing.last()]).toEqual([status({}), status({ local: false })]);
    expect(exists).not.toHaveBeenCalled();
  });

  it('follows a file from queued to uploaded and removable, asking the server once it has the file', async () => {
    const { upload, held } = heldUploads();
    const { put, watch, queue, exists } = await setup({ upload });
    const hash = await put('x');
    const w = watch(`blob:${hash}`);
    await queue!.enqueue(hash);
    await settle();
    expect(w.last()).toEqual(status({ upload: { kind: 'uploading' }, onServer: false }));
    held[0].release();
    await settle(queue);
    expect(w.last()).toEqual(status({ onServer: true, canRemoveLocal: true }));
    const calls = exists.mock.calls.length;
    // A second block of the same file: the yes is remembered.
    const again = watch(`blob:${hash}`);
    await settle();
    expect(again.last()).toEqual(status({ onServer: true, canRemoveLocal: true }));
    expect(exists.mock.calls.length).toBe(calls);
  });

  it('shares a question in flight and does not remember a no', async () => {
    let answer: (has: boolean) => void = () => undefined;
    const { watch, exists } = await setup({ exists: () => new Promise((resolve) => (answer = resolve)) });
    // Not on this device, so there is nothing to repair: only the status asks.
    const src = `blob:${'e'.repeat(64)}`;
    const a = watch(src);
    const b = watch(src);
    await settle();
    expect(exists).toHaveBeenCalledTimes(1);
    answer(false);
    await settle();
    expect([a.last(), b.last()]).toEqual([status({ local: false, onServer: false }), status({ local: false, onServer: false })]);
    watch(src);
    await settle();
    expect(exists).toHaveBeenCalledTimes(2);
  });

  it('skips the server when told, and gives null when the question fails', async () => {
    const { put, watch, exists } = await setup({ exists: async () => Promise.reject(new Error('Blob check failed (500)')) });
    const hash = await put('x');
    const quiet = watch(`blob:${hash}`, false);
    await settle();
    expect(exists).not.toHaveBeenCalled();
    expect(quiet.last()).toEqual(status({}));
    const asked = watch(`blob:${hash}`);
    await settle();
    expect(asked.last()).toEqual(status({ onServer: null }));
  });

  it.each([
    ['paused by a 403', new BlobUploadError('Upload failed (403)', 403), { kind: 'paused' }, "Uploads are paused: you can't add files to this workspace"],
    ['paused by a full quota', new BlobUploadError('Upload failed (507)', 507, 'QUOTA_EXCEEDED'), { kind: 'paused' }, 'Uploads are paused: storage full'],
    ['refused as too large', new BlobUploadError('Upload failed (413)', 413), { kind: 'failed' }, 'Too large for this server (limit 10 MB)'],
    ['refused as not an image', new BlobUploadError('Upload failed (415)', 415), { kind: 'failed' }, 'This server only accepts images'],
    ['retrying after a 503', new BlobUploadError('Upload failed (503)', 503), { kind: 'retrying', nextAt: 1_010_000 }, undefined],
    ['offline', new BlobUploadError('Failed to fetch', 0), { kind: 'offline' }, undefined],
  ])('tells the upload state and its text when %s', async (_name, failure, upload, message) => {
    const { put, watch, queue } = await setup({ upload: () => Promise.reject(failure) });
    const hash = await put('x');
    const w = watch(`blob:${hash}`, false);
    await queue!.enqueue(hash);
    await settle(queue);
    expect(w.last()).toEqual(status({ upload: upload as FileStatus['upload'], ...(message ? { uploadMessage: message } : {}) }));
  });

  it('puts a local file the server lacks and the queue does not know back on the queue, once per page', async () => {
    const landed = vi.fn(async () => undefined);
    // The page is told no each time (a server that loses what it takes), so nothing is remembered.
    const { put, watch, queue, server } = await setup({ upload: landed, exists: async () => false });
    const hash = await put('x');
    const w = watch(`blob:${hash}`);
    await settle(queue);
    expect(landed).toHaveBeenCalledTimes(1);
    expect(w.last()).toEqual(status({ onServer: false }));
    server.delete(hash);
    const again = watch(`blob:${hash}`);
    await settle(queue);
    expect(landed).toHaveBeenCalledTimes(1);
    expect(again.last()).toEqual(status({ onServer: false }));
  });

  it('tries the repair again when its question failed', async () => {
    let up = false;
    const { put, watch, queue } = await setup({
      exists: async () => {
        if (!up) throw new Error('Blob check failed (502)');
        return false;
      },
      upload: () => new Promise(() => undefined),
    });
    const hash = await put('x');
    watch(`blob:${hash}`);
    await settle();
    expect(await queue!.uploadState(hash)).toEqual({ kind: 'none' });
    up = true;
    const w = watch(`blob:${hash}`);
    await settle();
    expect(w.last()?.upload.kind).toBe('uploading');
  });

  it('delivers only the newest computation, and nothing after the watcher stops', async () => {
    const { put, watch, store, services } = await setup({ syncs: false });
    const hash = await put('x');
    const slow: Array<() => void> = [];
    const hasBlob = store.hasBlob.bind(store);
    let first = true;
    store.hasBlob = async (h) => {
      if (first) {
        first = false;
        await new Promise<void>((resolve) => slow.push(resolve));
        return false;
      }
      return hasBlob(h);
    };
    const w = watch(`blob:${hash}`);
    // A re-check (the file was opened elsewhere) overtakes the first, slow computation.
    await services.openFile(`blob:${hash}`, 'x.png', 'open');
    await settle();
    slow[0]();
    await settle();
    expect(w.seen).toEqual([status({})]);
    w.stop();
    await services.openFile(`blob:${hash}`, 'x.png', 'open');
    await settle();
    expect(w.seen).toHaveLength(1);
  });
});

describe('freeing a local copy', () => {
  it.each([
    ['an invalid reference', { syncs: true }, 'not-a-ref', NOT_A_STORED_FILE],
    ['a local workspace', { syncs: false }, 'valid', ONLY_SYNCED],
    ['a file the server lacks', { syncs: true }, 'valid', NOT_ON_SERVER],
  ])('refuses %s', async (_name, options, ref, message) => {
    const { put, services, store } = await setup({ syncs: options.syncs });
    const hash = await put('x');
    await expect(services.removeLocalFile(ref === 'valid' ? `blob:${hash}` : ref)).rejects.toThrow(message);
    expect(await store.hasBlob(hash)).toBe(true);
  });

  it('deletes nothing while the file is still uploading', async () => {
    const { upload, held } = heldUploads();
    const { put, services, store, queue } = await setup({ upload });
    const hash = await put('x');
    await queue!.enqueue(hash);
    await settle();
    await expect(services.removeLocalFile(`blob:${hash}`)).rejects.toThrow(NOT_UPLOADED_YET);
    expect(await store.hasBlob(hash)).toBe(true);
    held[0].release();
  });

  it('deletes an uploaded file and tells its watchers', async () => {
    const { put, services, store, queue, watch } = await setup();
    const hash = await put('x');
    await queue!.enqueue(hash);
    await settle(queue);
    const w = watch(`blob:${hash}`);
    await settle();
    expect(w.last()?.canRemoveLocal).toBe(true);
    await services.removeLocalFile(`blob:${hash}`);
    await settle();
    expect(await store.hasBlob(hash)).toBe(false);
    expect(w.last()).toEqual(status({ local: false, onServer: true }));
  });

  it('forgets a remembered yes first, so a file the server lost stays', async () => {
    const { put, services, store, queue, server, watch } = await setup();
    const hash = await put('x');
    await queue!.enqueue(hash);
    await settle(queue);
    watch(`blob:${hash}`);
    await settle();
    server.delete(hash);
    await expect(services.removeLocalFile(`blob:${hash}`)).rejects.toThrow(NOT_ON_SERVER);
    expect(await store.hasBlob(hash)).toBe(true);
  });
});

describe('opening an attachment', () => {
  it.each([
    ['an MP3 to play', MP3, 'play', { playUrl: 'blob:play/audio/mpeg', type: 'audio/mpeg' }, null],
    ['a PDF to play', PDF, 'play', undefined, 'report.pdf'],
    ['an MP3 to open', MP3, 'open', undefined, 'report.pdf'],
  ] as const)('%s', async (_name, bytes, mode, result, savedAs) => {
    const { put, services, saved } = await setup({ syncs: false });
    const hash = await put(bytes as BlobPart, 'application/pdf');
    expect(await services.openFile(`blob:${hash}`, 'report\u202e.pdf', mode)).toEqual(result);
    expect(saved).toEqual(savedAs ? [{ name: savedAs, type: 'application/octet-stream', bytes: new Uint8Array(bytes) }] : []);
  });

  it.each([
    ['an invalid reference', 'nope', async () => null, 'File missing', 'missing', false],
    ['a file nowhere', undefined, async () => null, 'File missing', 'missing', false],
    ['damaged bytes', undefined, async () => Promise.reject(new Error('The downloaded image does not match its hash')), FILE_DAMAGED, 'handled', true],
    ['a failed download', undefined, async () => Promise.reject(new Error('Blob download failed (502)')), DOWNLOAD_FAILED, 'handled', true],
  ] as Array<[string, string | undefined, BlobSource['load'], string, string, boolean]>)('fails for %s', async (_name, ref, load, message, code, shown) => {
    const { services, notify, saved } = await setup({ source: () => ({ retry: true, load }) });
    const error = await services.openFile(ref ?? `blob:${'a'.repeat(64)}`, 'a.pdf', 'open').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(FileOpenError);
    expect([(error as FileOpenError).message, (error as FileOpenError).code]).toEqual([message, code]);
    expect(notify.mock.calls).toEqual(shown ? [[message]] : []);
    expect(saved).toEqual([]);
  });

  it.each([
    ['nobody to open it', undefined],
    ['a failed opening', async () => Promise.reject(new Error('no key'))],
  ])('shows the decrypt failure for a sealed file with %s', async (_name, open) => {
    const source = (): BlobSource => ({ retry: true, load: async () => new Blob(['sealed']), ...(open ? { open } : {}) });
    const { services, notify } = await setup({ source });
    await expect(services.openFile(`eblob:${'a'.repeat(64)}`, 'a.pdf', 'open')).rejects.toThrow(DECRYPT_FAILED);
    expect(notify).toHaveBeenCalledWith(DECRYPT_FAILED);
  });

  it('saves the opened bytes of a sealed file, and shows a failed save', async () => {
    const source = (): BlobSource => ({ retry: true, load: async () => new Blob(['sealed']), open: async () => new Blob([PDF]) });
    const { services, saved, saveFile, notify } = await setup({ source });
    await services.openFile(`eblob:${'a'.repeat(64)}`, 'a.pdf', 'play');
    expect(saved).toEqual([{ name: 'a.pdf', type: 'application/octet-stream', bytes: PDF }]);
    saveFile.mockRejectedValueOnce(new Error('disk full'));
    await expect(services.openFile(`eblob:${'a'.repeat(64)}`, 'a.pdf', 'open')).rejects.toThrow(SAVE_FAILED);
    expect(notify).toHaveBeenCalledWith(SAVE_FAILED);
  });

  it('tells the status watchers that a fetched file is now local', async () => {
    const { hash } = await new MemoryStore().putBlob(new Blob([PDF]));
    // Fetched from "the server" and kept, as the syncing source does.
    const source = (store: MemoryStore): BlobSource => ({ retry: true, load: async () => (await store.putBlob(new Blob([PDF])), store.getBlob(hash)) });
    const { services, watch } = await setup({ source });
    const w = watch(`blob:${hash}`, false);
    await settle();
    expect(w.last()?.local).toBe(false);
    await services.openFile(`blob:${hash}`, 'a.pdf', 'open');
    await settle();
    expect(w.last()?.local).toBe(true);
  });
});

describe('display loads and the rest', () => {
  it('shows a local file missing at once, and loads it again on "Try again"', async () => {
    const { services, store } = await setup({ syncs: false });
    const hash = (await new MemoryStore().putBlob(new Blob(['x'], { type: 'image/png' }))).hash;
    const views: BlobView[] = [];
    const load = services.watchBlob(`blob:${hash}`, null, (view) => void views.push(view));
    await settle();
    expect(views).toEqual([{ status: 'loading' }, { status: 'missing' }]);
    await store.putBlob(new Blob(['x'], { type: 'image/png' }));
    load.retry();
    await settle();
    expect(views.slice(2).map((v) => v.status)).toEqual(['loading', 'ready']);
    // A ready file has nothing to retry.
    load.retry();
    expect(views).toHaveLength(4);
    load.stop();
  });

  it('tells a failed load as "error" in a syncing workspace', async () => {
    const { services } = await setup({ source: () => ({ retry: true, load: async () => Promise.reject(new Error('The downloaded image does not match its hash')) }) });
    const views: BlobView[] = [];
    const load = services.watchBlob(`blob:${'c'.repeat(64)}`, null, (view) => void views.push(view));
    await settle();
    expect(views).toEqual([{ status: 'loading' }, { status: 'error' }]);
    load.stop();
  });

  it('retries a refused upload, and opens the sync settings', async () => {
    let refuse = true;
    const { put, services, queue, openSyncSettings } = await setup({
      upload: async () => {
        if (refuse) throw new BlobUploadError('Upload failed (413)', 413);
      },
    });
    const hash = await put('x');
    await queue!.enqueue(hash);
    await settle(queue);
    expect(await queue!.uploadState(hash)).toMatchObject({ kind: 'failed' });
    refuse = false;
    services.retryUpload(`blob:${hash}`);
    await settle(queue);
    expect(await queue!.uploadState(hash)).toEqual({ kind: 'none' });
    services.openSyncSettings();
    expect(openSyncSettings).toHaveBeenCalledOnce();
  });

  it('rechecks a local file only in a syncing workspace', async () => {
    const { put, services, queue, exists } = await setup({ upload: () => new Promise(() => undefined) });
    const hash = await put('x');
    services.recheckIfLocal('d'.repeat(64));
    services.recheckIfLocal(hash);
    await settle();
    expect(await queue!.uploadState(hash)).toEqual({ kind: 'uploading' });
    expect(exists.mock.calls.map(([h]) => h)).toContain(hash);
    expect(exists.mock.calls.map(([h]) => h)).not.toContain('d'.repeat(64));
  });
});
