// The blob sweep as the page asks for it. A blob just added to a page is referred to only by edits that wait here
// (queued, being written, or failing) until their write lands; the store cannot see them, so the sweep is told to
// keep those blobs, even when asked to free space now.
import type { BlobGcSweepArgs, BlobGcSweepResult, Skipped } from '../store/protocol';
import { pendingBlobRefs } from './doc-manager';
import type { BlobSweepStore } from './store-port';

export async function sweepBlobs(store: BlobSweepStore, args: Omit<BlobGcSweepArgs, 'keep'>): Promise<BlobGcSweepResult | Skipped> {
  return store.blobGcSweep({ ...args, keep: [...pendingBlobRefs()] });
}
