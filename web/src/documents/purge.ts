// Deleting nodes for good: their documents leave the local store first, then the nodes leave the index, then the
// blobs that only those documents referred to are freed through the blob collector (a blob another document still
// names is never marked by its scan, one an unsaved edit names is kept by the sweep). The documents go in one store
// transaction: when it fails, nothing was deleted, the index is left as it was and the node is still in the trash.
import * as Y from 'yjs';
import { findBlobRefs } from '../model/blob-ref';
import { formatDocName, pageDocName, sealedDocName } from '../model/doc-name';
import type { BlobGcScanResult, BlobGcSweepArgs, BlobGcSweepResult, Skipped } from '../store/protocol';
import { sweepBlobs } from './blob-sweep';
import { ORIGIN_LOCAL } from './origins';
import { deleteNodes } from './tree-changes';
import { descendants, getNode } from './tree-queries';

type Maybe<T> = T | Promise<T>;

export interface PurgeStore {
  loadDoc(name: string): Maybe<Uint8Array | null>;
  /** All of the documents or, failing, none. */
  deleteDocs(names: string[]): Maybe<void>;
  blobGcScan(): Maybe<BlobGcScanResult | Skipped>;
  blobGcSweep(args: BlobGcSweepArgs): Maybe<BlobGcSweepResult | Skipped>;
}

/** The stored documents of the nodes and everything below them: pages and databases, with their sealed forms. */
export function purgeDocNames(index: Y.Doc, workspaceId: string, ids: readonly string[]): string[] {
  const names = new Set<string>();
  for (const id of ids) {
    const root = getNode(index, id);
    if (!root) continue;
    for (const node of [root, ...descendants(index, id)]) {
      const name =
        node.kind === 'page' ? pageDocName(workspaceId, node.id) : node.kind === 'database' ? formatDocName({ kind: 'db', workspaceId, id: node.id }) : null;
      if (name) names.add(name).add(sealedDocName(name));
    }
  }
  return [...names];
}

/** The blob references the live content of a stored document holds (deleted content is dropped by a fresh encode). */
function liveRefs(state: Uint8Array, found: Set<string>): void {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    findBlobRefs(Y.encodeStateAsUpdate(doc), found);
  } finally {
    doc.destroy();
  }
}

/**
 * Deletes the nodes for good. Throws, with the index untouched, when a document cannot be read or deleted; the
 * blob step afterwards is best effort (what it leaves, the collector's own grace period takes later).
 */
export async function purgeNodes(index: Y.Doc, workspaceId: string, ids: readonly string[], store: PurgeStore): Promise<void> {
  const names = purgeDocNames(index, workspaceId, ids);
  const refs = new Set<string>();
  for (const name of names) {
    const state = await store.loadDoc(name);
    if (state) liveRefs(state, refs);
  }
  await store.deleteDocs(names);
  // One index change for all of them: the screens redraw once, not once per node.
  index.transact(() => {
    for (const id of ids) if (getNode(index, id)) deleteNodes(index, id);
  }, ORIGIN_LOCAL);
  if (refs.size === 0) return;
  try {
    const scan = await store.blobGcScan();
    if (scan.status === "ok") await sweepBlobs(store, { confirmed: [], purge: [...refs] });
  } catch {
    // the collector's next run frees them after its grace period
  }
}
