import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../store/memory/memory-store';
import { storeFile } from './store-file';
import type { BlobUploadQueue } from './upload-queue';
import { workspaceFileDeps } from './use-store-file';

describe("a workspace's file store", () => {
  it.each([
    ['queues the stored file for upload while the workspace syncs', true],
    ['only stores it locally when the workspace does not sync', false],
  ])('%s', async (_label, syncs) => {
    const store = new MemoryStore();
    const queued: string[] = [];
    const queue = syncs ? ({ enqueue: async (hash: string) => void queued.push(hash) } as unknown as BlobUploadQueue) : null;
    const stored = await storeFile(workspaceFileDeps({ store, queue }), new Blob(['a picture'], { type: 'image/png' }));
    expect(stored.src).toBe('blob:' + stored.hash);
    expect(await store.getBlob(stored.hash)).not.toBeNull();
    expect(queued).toEqual(syncs ? [stored.hash] : []);
  });
});
