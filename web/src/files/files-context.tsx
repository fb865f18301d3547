// The open workspace's file services: where its files come from and, while it syncs, its upload queue. Created
// with the workspace and dropped with it (or when sync is switched off).
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { useStore } from '../workspaces/store-context';
import { useSyncConnection } from '../workspaces/workspace-sync';
import type { LocalStore, LocalStoreHandle } from '../store/client/local-store';
import { createBlobApi, type BlobApi } from './blob-http';
import { localBlobSource, syncingBlobSource, type BlobSource } from './blob-source';
import { retryWaitingBlobLoads } from './blob-watch';
import { pokeOnSync } from './sync-kick';
import { BlobUploadQueue } from './upload-queue';

export interface FilesValue {
  workspaceId: string;
  syncs: boolean;
  store: LocalStore;
  source: BlobSource;
  queue: BlobUploadQueue | null;
  api: BlobApi | null;
}

const FilesContext = createContext<FilesValue | null>(null);

export function useFiles(): FilesValue | null {
  return useContext(FilesContext);
}

export function createFilesValue(handle: LocalStoreHandle, workspaceId: string, syncs: boolean, api: BlobApi = createBlobApi()): FilesValue {
  const store = handle.store;
  if (!syncs) return { workspaceId, syncs, store, source: localBlobSource(store), queue: null, api: null };
  const queue = new BlobUploadQueue({
    store,
    workspaceId,
    storeId: handle.storeId,
    upload: (hash, blob) => api.uploadBlob(workspaceId, hash, blob),
    exists: (hash) => api.blobExists(workspaceId, hash),
    isOwner: () => handle.role() === 'owner',
    onOwnerChange: (listener) => handle.onRoleChange(() => listener()),
  });
  const source = syncingBlobSource({ store, workspaceId, fetchBlob: api.fetchBlob });
  return { workspaceId, syncs, store, source, queue, api };
}

export function FilesProvider({ workspaceId, syncs, children }: { workspaceId: string; syncs: boolean; children: ReactNode }) {
  const { ctx } = useStore();
  const sync = useSyncConnection();
  // The queue starts once the workspace's sync connection exists: without it (another account signed in, or signed
  // out) uploads would only be refused.
  const live = syncs && sync !== null;
  const [value, setValue] = useState<FilesValue | null>(null);
  useEffect(() => {
    const next = createFilesValue(ctx, workspaceId, live);
    setValue(next);
    // Back online: uploads go on, and waiting displays on screen try again.
    const online = () => {
      next.queue?.poke();
      if (next.syncs) retryWaitingBlobLoads();
    };
    window.addEventListener('online', online);
    return () => {
      window.removeEventListener('online', online);
      next.queue?.destroy();
    };
  }, [ctx, workspaceId, live]);
  // Children render at once; until the services exist, pages fall back to this device's copies.
  const current = value && value.workspaceId === workspaceId && value.syncs === live ? value : null;
  const queue = current?.queue ?? null;
  useEffect(
    () =>
      sync && queue
        ? pokeOnSync(sync.status, () => {
            queue.poke();
            retryWaitingBlobLoads();
          })
        : undefined,
    [sync, queue],
  );
  return <FilesContext.Provider value={current}>{children}</FilesContext.Provider>;
}
