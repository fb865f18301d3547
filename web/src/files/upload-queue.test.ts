import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { MemoryStore } from '../store/memory/memory-store';
import { BlobUploadError } from './blob-http';
import { BlobUploadQueue, uploadRetryDelay, type BlobUploadState, type ChannelLike, type UploadQueueOptions } from './upload-queue';

const W = 'w1';

/** Two ends of one broadcast channel; messages arrive on the other end only, a microtask later. */
function channelPair(): [ChannelLike, ChannelLike] {
  const make = (): ChannelLike & { other?: ChannelLike } => ({
    onmessage: null,
    postMessage(message) {
      const other = this.other!;
      queueMicrotask(() => other.onmessage?.({ data: structuredClone(message) }));
    },
    close() {},
  });
  const a = make();
  const b = make();
  a.other = b;
  b.other = a;
  return [a, b];
}

async function setup(options: Partial<UploadQueueOptions> & { now?: number; blobs?: number } = {}) {
  const store = new MemoryStore();
  const hashes: string[] = [];
  for (let i = 0; i < (options.blobs ?? 3); i++) hashes.push((await store.putBlob(new Blob([`file ${i}`], { type: 'image/png' }))).hash);
  let now = options.now ?? 1_000_000;
  const clock = { now: () => now, setTimeout: () => 0, clearTimeout: () => undefined, random: () => 0.5 };
  const upload = vi.fn(options.upload ?? (async () => undefined));
  const queue = new BlobUploadQueue({ store, workspaceId: W, isOwner: () => true, clock, lock: null, channel: null, ...options, upload });
  // The first run starts once the state is read; let it finish.
  await ticks();
  await queue.idle();
  return { store, hashes, queue, upload, advance: (ms: number) => (now += ms), meta: (key: string) => store.getMeta(`blob.${key}:${W}`) };
}

/** Lets messages, changes and settled uploads go through, without waiting for uploads still held. */
async function ticks(n = 10) {
  for (let i = 0; i < n; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

/** Settles every pending change and run. */
async function settle(queue: BlobUploadQueue) {
  for (let i = 0; i < 5; i++) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await queue.idle();
  }
}

describe('upload outcomes', () => {
  it.each([
    ['403', new BlobUploadError('Upload failed (403)', 403, 'FORBIDDEN'), { kind: 'paused', status: 403, code: 'FORBIDDEN' }],
    ['QUOTA_EXCEEDED', new BlobUploadError('Upload failed (507)', 507, 'QUOTA_EXCEEDED'), { kind: 'paused', status: 507, code: 'QUOTA_EXCEEDED' }],
    ['400', new BlobUploadError('Upload failed (400)', 400, 'HASH_MISMATCH'), { kind: 'failed', status: 400, code: 'HASH_MISMATCH' }],
    ['413', new BlobUploadError('Upload failed (413)', 413), { kind: 'failed', status: 413 }],
    ['415', new BlobUploadError('Upload failed (415)', 415), { kind: 'failed', status: 415 }],
    ['no answer', new BlobUploadError('Failed to fetch', 0), { kind: 'offline' }],
    ['an error without a status', new TypeError('network'), { kind: 'offline' }],
    ['429', new BlobUploadError('Upload failed (429)', 429), { kind: 'retrying', attempts: 1, nextAt: 1_010_000, status: 429 }],
    ['500', new BlobUploadError('Upload failed (500)', 500), { kind: 'retrying', attempts: 1, nextAt: 1_010_000, status: 500 }],
    ['503', new BlobUploadError('Upload failed (503)', 503), { kind: 'retrying', attempts: 1, nextAt: 1_010_000, status: 503 }],
    ['STORAGE_UNAVAILABLE', new BlobUploadError('Upload failed (503)', 503, 'STORAGE_UNAVAILABLE'), { kind: 'retrying', attempts: 1, nextAt: 1_010_000, status: 503, code: 'STORAGE_UNAVAILABLE' }],
  ] as [string, Error, BlobUploadState & { status?: number; code?: string }][])('%s', async (_name, failure, state) => {
    const { queue, hashes, meta } = await setup({ blobs: 1, upload: async () => Promise.reject(failure) });
    await queue.enqueue(hashes[0]);
    await settle(queue);
    expect(await queue.uploadState(hashes[0])).toEqual(state);
    expect(await meta('inflight')).toEqual([]);
    const pending = (await meta('pending')) as string[];
    expect(pending.includes(hashes[0])).toBe(state.kind !== 'failed');
    if (state.kind === 'failed') {
      const record = ((await meta('failed')) as Record<string, object>)[hashes[0]];
      expect(record).toEqual({ status: state.status, ...('code' in state ? { code: state.code } : {}), at: 1_000_000, mime: 'image/png', size: 6 });
      expect(queue.counts.get()).toEqual({ queued: 0, uploading: 0, retrying: 0, failed: 1 });
    }
    if (state.kind === 'paused') {
      expect(queue.paused.get()).toEqual({ status: state.status, code: state.code });
      expect(queue.counts.get()).toMatchObject({ queued: 1 });
    }
  });

  it('counts a network failure as no attempt and tries again at once; a 503 counts', async () => {
    const failures = [new BlobUploadError('down', 0), new BlobUploadError('down', 0), new BlobUploadError('x', 503)];
    const { queue, hashes, upload } = await setup({ blobs: 1, upload: async () => Promise.reject(failures.shift()) });
    await queue.enqueue(hashes[0]);
    await settle(queue);
    expect(await queue.uploadState(hashes[0])).toEqual({ kind: 'offline' });
    queue.poke();
    await settle(queue);
    queue.poke();
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(3);
    expect(await queue.uploadState(hashes[0])).toMatchObject({ kind: 'retrying', attempts: 1 });
    queue.poke();
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(3);
  });

  it('pauses on 403 until resumed, then uploads', async () => {
    let refuse = true;
    const { queue, hashes, upload } = await setup({ upload: async () => (refuse ? Promise.reject(new BlobUploadError('no', 403)) : undefined) });
    await queue.enqueue(hashes[0]);
    await settle(queue);
    await queue.enqueue(hashes[1]);
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(await queue.uploadState(hashes[1])).toEqual({ kind: 'paused', status: 403 });
    refuse = false;
    queue.resume();
    await settle(queue);
    expect(queue.paused.get()).toBeNull();
    expect(queue.pending.get()).toBe(0);
  });

  it('lists a refused file until retried, and retry puts it back', async () => {
    let refuse = true;
    const { queue, hashes, meta } = await setup({ blobs: 1, upload: async () => (refuse ? Promise.reject(new BlobUploadError('no', 413)) : undefined) });
    await queue.enqueue(hashes[0]);
    await settle(queue);
    expect(queue.failed.get()).toEqual([{ hash: hashes[0], status: 413, at: 1_000_000, mime: 'image/png', size: 6 }]);
    refuse = false;
    await queue.retry(hashes[0]);
    await settle(queue);
    expect([queue.failed.get(), await meta('failed'), queue.pending.get()]).toEqual([[], {}, 0]);
  });
});

describe('retry delays', () => {
  it.each([
    [1, 0, 8000], [1, 0.999999, 12000], [2, 0.5, 30000], [3, 0, 48000], [4, 0.5, 120000],
    [5, 0, 240000], [5, 0.999999, 360000], [6, 0, 240000], [6, 0.999999, 360000], [0, 0.5, 10000],
  ])('try %i with r = %f waits %i ms', (n, r, ms) => {
    expect(uploadRetryDelay(n, () => r)).toBe(ms);
  });

  it('keeps a retrying hash back until its wait has run out', async () => {
    const { queue, hashes, upload, advance } = await setup({ blobs: 1, upload: async () => Promise.reject(new BlobUploadError('x', 500)) });
    await queue.enqueue(hashes[0]);
    await settle(queue);
    advance(9999);
    queue.poke();
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(1);
    advance(1);
    queue.poke();
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(2);
    expect(await queue.uploadState(hashes[0])).toMatchObject({ attempts: 2, nextAt: 1_010_000 + 30000 });
  });
});

describe('upload states', () => {
  const H = (c: string) => c.repeat(64);
  it('are tested in order: failed, none, paused, uploading, offline, retrying, queued', async () => {
    const { queue, store } = await setup({ blobs: 0, upload: async () => Promise.reject(new BlobUploadError('no', 403)) });
    await store.setMeta(`blob.pending:${W}`, [H('b'), H('c'), H('d'), H('e'), H('f')]);
    await store.setMeta(`blob.failed:${W}`, { [H('a')]: { status: 415, at: 1, mime: 'x', size: 1 } });
    await store.setMeta(`blob.inflight:${W}`, [H('b')]);
    await store.setMeta(`blob.attempts:${W}`, { [H('b')]: { attempts: 1, nextAt: 5, status: 500 }, [H('c')]: { attempts: 2, nextAt: 0, status: 0 }, [H('d')]: { attempts: 3, nextAt: 9, status: 429 } });
    const states = async () => Promise.all(['a', 'b', 'c', 'd', 'e', '0'].map(async (c) => (await queue.uploadState(H(c))).kind));
    expect(await states()).toEqual(['failed', 'uploading', 'offline', 'retrying', 'queued', 'none']);
  });
});

describe('runs', () => {
  it('asks first and uploads only what the server lacks; a failed question uploads', async () => {
    const { queue, hashes, upload } = await setup({
      exists: async (hash) => (hash === hashesRef[0] ? true : Promise.reject(new Error('offline'))),
    });
    const hashesRef = hashes;
    await queue.enqueue(hashes[0]);
    await queue.enqueue(hashes[1]);
    await settle(queue);
    expect(upload.mock.calls.map(([hash]) => hash)).toEqual([hashes[1]]);
    expect(queue.pending.get()).toBe(0);
  });

  it('uploads a hash enqueued twice once', async () => {
    const { queue, hashes, upload, meta } = await setup();
    await Promise.all([queue.enqueue(hashes[0]), queue.enqueue(hashes[0])]);
    await settle(queue);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(await meta('pending')).toEqual([]);
  });

  it('drops a hash whose blob left the store', async () => {
    const { queue, upload } = await setup();
    await queue.enqueue('f'.repeat(64));
    await settle(queue);
    expect([upload.mock.calls.length, queue.pending.get()]).toEqual([0, 0]);
  });

  it('ends a pass after the uploads already started when the first one finds no server', async () => {
    const releases: (() => void)[] = [];
    const { queue, hashes, store, upload } = await setup({
      upload: (hash) => new Promise((resolve, reject) => releases.push(() => (hash === hashesRef[0] ? reject(new BlobUploadError('down', 0)) : resolve()))),
    });
    const hashesRef = hashes;
    await store.setMeta(`blob.pending:${W}`, hashes);
    queue.poke();
    await ticks();
    expect(upload).toHaveBeenCalledTimes(2);
    releases[0]();
    releases[1]();
    await ticks();
    expect(upload).toHaveBeenCalledTimes(2);
    expect(await queue.uploadState(hashes[2])).toEqual({ kind: 'queued' });
    expect(await queue.uploadState(hashes[1])).toEqual({ kind: 'none' });
  });

  it('runs one more pass for a poke that came mid-run', async () => {
    const releases: (() => void)[] = [];
    const { queue, hashes, upload } = await setup({ upload: () => new Promise<void>((resolve) => releases.push(resolve)) });
    await queue.enqueue(hashes[0]);
    await ticks();
    await queue.enqueue(hashes[1]);
    queue.poke();
    releases.shift()!();
    await ticks();
    expect(upload).toHaveBeenCalledTimes(2);
    releases.shift()!();
    await ticks();
    expect(queue.pending.get()).toBe(0);
  });

  it('clears in-flight entries a stopped tab left, on its first pass', async () => {
    const store = new MemoryStore();
    await store.setMeta(`blob.inflight:${W}`, ['e'.repeat(64)]);
    const queue = new BlobUploadQueue({ store, workspaceId: W, isOwner: () => true, upload: async () => undefined, lock: null, channel: null, rescanMs: 1e9 });
    await settle(queue);
    expect(await store.getMeta(`blob.inflight:${W}`)).toEqual([]);
    queue.destroy();
  });
});

describe('tabs', () => {
  it("carries a follower's enqueue to the owner, and the owner's pause back", async () => {
    const [ownerEnd, followerEnd] = channelPair();
    const { queue: owner, store, hashes, upload } = await setup({ channel: ownerEnd, upload: async () => Promise.reject(new BlobUploadError('no', 403)) });
    const follower = new BlobUploadQueue({ store, workspaceId: W, isOwner: () => false, upload: vi.fn(), lock: null, channel: followerEnd, rescanMs: 1e9 });
    await follower.enqueue(hashes[0]);
    await settle(owner);
    await settle(owner);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(follower.paused.get()).toEqual({ status: 403 });
    expect(await follower.uploadState(hashes[0])).toEqual({ kind: 'paused', status: 403 });
    follower.destroy();
    owner.destroy();
  });

  it.each([
    ['a string paused', { type: 'changed', paused: 'yes' }, null],
    ['a paused without a numeric status', { type: 'changed', paused: { status: '403' } }, null],
    ['a paused with a non-text code', { type: 'changed', paused: { status: 403, code: 7 } }, null],
    ['a valid paused', { type: 'changed', paused: { status: 403 } }, { status: 403 }],
  ])('a follower given %s', async (_name, message, paused) => {
    const [ownerEnd, followerEnd] = channelPair();
    const store = new MemoryStore();
    const follower = new BlobUploadQueue({ store, workspaceId: W, isOwner: () => false, upload: vi.fn(), lock: null, channel: followerEnd, rescanMs: 1e9 });
    ownerEnd.postMessage(message);
    await settle(follower);
    expect(follower.paused.get()).toEqual(paused);
    follower.destroy();
  });
});

describe('enqueueAll', () => {
  it('adds every blob the workspace documents name, eblob too, without uploading', async () => {
    const { queue, store, upload, meta } = await setup({ blobs: 0 });
    const doc = new Y.Doc();
    doc.getMap('m').set('a', 'blob:' + 'a'.repeat(64));
    doc.getMap('m').set('b', 'eblob:' + 'b'.repeat(64) + ' blob:' + 'a'.repeat(64));
    await store.appendUpdates(`ws:${W}:page:p1`, [Y.encodeStateAsUpdate(doc)]);
    const other = new Y.Doc();
    other.getMap('m').set('c', 'blob:' + 'c'.repeat(64));
    await store.appendUpdates(`ws:w2:page:p1`, [Y.encodeStateAsUpdate(other)]);
    expect(await queue.enqueueAll()).toBe(2);
    expect(await meta('pending')).toEqual(['a'.repeat(64), 'b'.repeat(64)]);
    expect(upload).not.toHaveBeenCalled();
  });
});
