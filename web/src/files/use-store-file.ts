// Storing a plain file in the open workspace: its local store, then its upload queue while it syncs.
import { useMemo } from 'react';
import { useFiles, type FilesValue } from './files-context';
import { storeFile, type StoreFileDeps, type StoredFile } from './store-file';

export function workspaceFileDeps(files: Pick<FilesValue, 'store' | 'queue'>): StoreFileDeps {
  const queue = files.queue;
  return { putBlob: (blob) => files.store.putBlob(blob), ...(queue ? { enqueue: (hash: string) => queue.enqueue(hash) } : {}) };
}

/** `storeFile` for the open workspace; null where none is open. Plain only: a sealed file needs its page's key. */
export function useStoreFile(): ((file: Blob) => Promise<StoredFile>) | null {
  const files = useFiles();
  return useMemo(() => (files ? (file: Blob) => storeFile(workspaceFileDeps(files), file) : null), [files]);
}
