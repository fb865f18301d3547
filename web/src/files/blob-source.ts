// Where a workspace's files come from: a local workspace has only this device's copies; a syncing one falls back
// to the server (checked against the hash, then kept) and can open sealed files with the workspace keyring.
import { loadBlobWithFallback, type BlobStorePort } from './blob-load';

export interface BlobSource {
  /** Failed loads are tried again later (the file may still reach the server). */
  readonly retry: boolean;
  load(hash: string): Promise<Blob | null>;
  /** Opens a sealed file; absent when there is nobody to open it for. */
  open?: (blob: Blob) => Promise<Blob>;
}

export function localBlobSource(store: Pick<BlobStorePort, 'getBlob'>): BlobSource {
  return { retry: false, load: (hash) => store.getBlob(hash) };
}

export function syncingBlobSource(options: {
  store: BlobStorePort;
  workspaceId: string;
  fetchBlob: (workspaceId: string, hash: string) => Promise<Blob | null>;
  open?: (blob: Blob) => Promise<Blob>;
}): BlobSource {
  const { store, workspaceId, fetchBlob, open } = options;
  return {
    retry: true,
    load: (hash) => loadBlobWithFallback(store, workspaceId, hash, fetchBlob),
    ...(open ? { open } : {}),
  };
}
