// An export of the open workspace: its document manager's edits written first, then the exporter over the local
// store, each file read once (the size check and the archive share the read).
import * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { listNodes } from '../../documents/tree-queries';
import { kindPrefix, pageDocName } from '../../model/doc-name';
import type { NodeRecord } from '../../model/node-record';
import { exportToMarkdown, type ExportFilesMode, type ExportResult, type ExportScope, type ExportSource } from './export-markdown';

type BlobData = { mime: string; data: Uint8Array };

export interface ExportStore {
  listDocs(prefix: string): Promise<string[]>;
  loadDoc(name: string): Promise<Uint8Array | null>;
  getMeta(key: string): Promise<unknown>;
  getBlob(hash: string): Promise<Blob | null>;
}

export interface ExportWorkspaceInput {
  store: ExportStore;
  docs: Pick<DocManager, 'flush' | 'openIndex' | 'openPage' | 'openDatabase'>;
  workspaceId: string;
  synced: boolean;
  scope: ExportScope;
  /** Encrypted pages: which this device can open, and the reader of encrypted files. */
  e2ee?: { canOpen(node: NodeRecord): boolean; openSealedBlob?(hash: string): Promise<BlobData | null> };
  /** A synced workspace's files from its server. */
  fetchRemoteBlob?(hash: string): Promise<BlobData | null>;
  filesMode?: ExportFilesMode;
  onProgress?(progress: { done: number; total: number }): void;
}

export async function exportWorkspace(input: ExportWorkspaceInput): Promise<ExportResult> {
  await input.docs.flush();
  const cache = new Map<string, Promise<BlobData | null>>();
  const read = (hash: string) => {
    let found = cache.get(hash);
    if (!found) {
      found = input.store.getBlob(hash).then(async (blob) =>
        blob ? { mime: blob.type || 'application/octet-stream', data: new Uint8Array(await blob.arrayBuffer()) } : null,
      );
      cache.set(hash, found);
    }
    return found;
  };
  const source: ExportSource = {
    listDocs: (prefix) => input.store.listDocs(prefix),
    loadDoc: (name) => input.store.loadDoc(name),
    getMeta: (key) => input.store.getMeta(key),
    getBlob: read,
    blobInfo: async (hash) => {
      const blob = await read(hash);
      return blob ? { mime: blob.mime, size: blob.data.length } : null;
    },
    skipNode: (node) => node.encrypted === true && !input.e2ee?.canOpen(node),
  };
  if (input.synced && input.fetchRemoteBlob) source.fetchRemoteBlob = input.fetchRemoteBlob;
  if (input.e2ee?.openSealedBlob) source.openSealedBlob = input.e2ee.openSealedBlob;
  source.extraDocs = await openedEncrypted(input);
  return exportToMarkdown(source, input.workspaceId, input.scope, {
    filesMode: input.filesMode ?? 'auto',
    onProgress: input.onProgress,
  });
}

/** Encrypted pages and databases this device can open, read through the document manager that holds their keys. */
async function openedEncrypted(input: ExportWorkspaceInput): Promise<{ name: string; state: Uint8Array }[]> {
  const canOpen = input.e2ee?.canOpen;
  if (!canOpen) return [];
  const index = await input.docs.openIndex();
  const nodes = listNodes(index.doc).filter((node) => node.encrypted === true && canOpen(node));
  index.release();
  const out: { name: string; state: Uint8Array }[] = [];
  for (const node of nodes) {
    const database = node.kind === 'database';
    if (node.kind === 'folder') continue;
    const handle = database ? await input.docs.openDatabase(node.id) : await input.docs.openPage(node.id);
    const name = database ? kindPrefix(input.workspaceId, 'db') + node.id : pageDocName(input.workspaceId, node.id);
    out.push({ name, state: Y.encodeStateAsUpdate(handle.doc) });
    handle.release();
  }
  return out;
}
