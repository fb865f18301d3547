// Deleting nodes for good: their documents leave the local store first, then the nodes leave the index, then the
// blobs that only those documents referred to are freed through the blob collector (a blob another document still
// names is never marked by its scan, one an unsaved edit names is kept by the sweep). The documents go in one store
// transaction: when it fails, nothing was deleted, the index is left as it was and the node is still in the trash.
// A database takes the pages its document names along (rows without a node of their own, templates); a row deleted
// on its own leaves its database's rows and card orders.
import * as Y from 'yjs';
import { dropRowMaps } from '../databases/row-ops';
import { rowsMap, templatesMap } from '../databases/layout';
import { findBlobRefs } from '../model/blob-ref';
import { formatDocName, kindPrefix, pageDocName, sealedDocName } from '../model/doc-name';
import type { BlobGcScanResult, BlobGcSweepArgs, BlobGcSweepResult, Skipped } from '../store/protocol';
import { sweepBlobs } from './blob-sweep';
import type { DocHandle } from './doc-manager';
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

export interface PurgeOptions {
  /** The database's live document, to drop the rows deleted from under it. */
  openDatabase?: (id: string) => Promise<DocHandle>;
}

const withSealed = (names: Set<string>, name: string) => names.add(name).add(sealedDocName(name));

/** The stored documents of the nodes and everything below them: pages and databases, with their sealed forms. */
export function purgeDocNames(index: Y.Doc, workspaceId: string, ids: readonly string[]): string[] {
  const names = new Set<string>();
  for (const id of ids) {
    const root = getNode(index, id);
    if (!root) continue;
    for (const node of [root, ...descendants(index, id)]) {
      const name =
        node.kind === 'page' ? pageDocName(workspaceId, node.id) : node.kind === 'database' ? formatDocName({ kind: 'db', workspaceId, id: node.id }) : null;
      if (name) withSealed(names, name);
    }
  }
  return [...names];
}

/** The live content of a stored document (deleted content is dropped by a fresh encode). */
function readStored(state: Uint8Array, read: (doc: Y.Doc) => void): void {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    read(doc);
  } finally {
    doc.destroy();
  }
}

/** Rows deleted whose database stays, by database. */
function rowsLeaving(index: Y.Doc, ids: readonly string[]): Map<string, string[]> {
  const removed = new Set<string>();
  for (const id of ids) if (getNode(index, id)) for (const node of [{ id }, ...descendants(index, id)]) removed.add(node.id);
  const byDatabase = new Map<string, string[]>();
  for (const id of ids) {
    const parentId = getNode(index, id)?.parentId;
    if (!parentId || removed.has(parentId) || getNode(index, parentId)?.kind !== 'database') continue;
    byDatabase.set(parentId, [...(byDatabase.get(parentId) ?? []), id]);
  }
  return byDatabase;
}

/**
 * Deletes the nodes for good. Throws, with the index untouched, when a document cannot be read or deleted; the
 * steps afterwards (rows out of their databases, blobs) are best effort: the nodes are gone either way, and what the
 * blob step leaves the collector's own grace period takes later.
 */
export async function purgeNodes(index: Y.Doc, workspaceId: string, ids: readonly string[], store: PurgeStore, options: PurgeOptions = {}): Promise<void> {
  const names = new Set(purgeDocNames(index, workspaceId, ids));
  const databases = new Set([...names].filter((name) => name.startsWith(kindPrefix(workspaceId, 'db'))));
  const refs = new Set<string>();
  // The set grows while it is read: a database's stored document names more pages.
  for (const name of names) {
    const state = await store.loadDoc(name);
    if (!state) continue;
    readStored(state, (doc) => {
      findBlobRefs(Y.encodeStateAsUpdate(doc), refs);
      if (!databases.has(name)) return;
      for (const pageId of [...rowsMap(doc).keys(), ...templatesMap(doc).keys()]) withSealed(names, pageDocName(workspaceId, pageId));
    });
  }
  const rows = rowsLeaving(index, ids);
  await store.deleteDocs([...names]);
  // One index change for all of them: the screens redraw once, not once per node.
  index.transact(() => {
    for (const id of ids) if (getNode(index, id)) deleteNodes(index, id);
  }, ORIGIN_LOCAL);
  for (const [databaseId, rowIds] of rows) {
    if (!options.openDatabase) break;
    try {
      const handle = await options.openDatabase(databaseId);
      try {
        handle.doc.transact(() => dropRowMaps(handle.doc, rowIds), ORIGIN_LOCAL);
      } finally {
        handle.release();
      }
    } catch {
      // a database that cannot be opened keeps the entries; its rows read only the nodes that exist
    }
  }
  if (refs.size === 0) return;
  try {
    const scan = await store.blobGcScan();
    if (scan.status === 'ok') await sweepBlobs(store, { confirmed: [], purge: [...refs] });
  } catch {
    // the collector's next run frees them after its grace period
  }
}
