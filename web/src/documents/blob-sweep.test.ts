import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BlobGcSweepArgs } from '../store/protocol';
import { sweepBlobs } from './blob-sweep';
import { createDocManager } from './doc-manager';
import { FakeStore } from './testing/fake-store';

const HASH = 'ab'.repeat(32);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** What the sweep was asked to keep. */
async function kept(): Promise<string[]> {
  let seen: BlobGcSweepArgs | null = null;
  await sweepBlobs({ blobGcSweep: async (args) => ((seen = args), { status: 'stale' }) }, { confirmed: [HASH], freeNow: true });
  return seen!.keep ?? [];
}

describe('the blob sweep asked from the page', () => {
  it('keeps the blobs of edits queued, being written, failing or kept after their manager went, and no others', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = new FakeStore();
    let open!: () => void;
    store.gate = new Promise((resolve) => (open = resolve));
    const docs = createDocManager({ store, workspaceId: 'w1', createChannel: () => null, lifecycle: false });
    const { doc } = await docs.openPage('p1');
    expect(await kept()).toEqual([]);
    doc.transact(() => doc.getMap('image').set('src', `blob:${HASH}`), 'local');
    expect(await kept()).toEqual([HASH]);
    await vi.advanceTimersByTimeAsync(150);
    expect(store.appends).toHaveLength(1);
    expect(await kept()).toEqual([HASH]);
    store.failAppends = 1;
    open();
    store.gate = null;
    await vi.advanceTimersByTimeAsync(0);
    expect(await kept()).toEqual([HASH]);
    await vi.advanceTimersByTimeAsync(250);
    expect(await kept()).toEqual([]);
    store.failAppends = Infinity;
    doc.transact(() => doc.getMap('image').set('src', `blob:${HASH}`), 'local');
    docs.destroy();
    await vi.advanceTimersByTimeAsync(0);
    expect(await kept()).toEqual([HASH]);
  });
});
