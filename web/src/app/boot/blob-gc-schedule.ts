// Device blob clean-up runs only in the tab that owns a lasting, healthy store: one tab collects, and a store in
// memory or one being lost has nothing to free.
import { useEffect, useMemo } from 'react';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { createBlobApi } from '../../files/blob-http';
import { startBlobGcScheduler } from '../../files/blob-gc';
import type { EvictionState, LocalStoreHandle } from '../../store/client/local-store';
import { useHandleState } from '../../workspaces/store-context';

export function useBlobGcSchedule(ctx: LocalStoreHandle, workspaces: WorkspaceRegistry, eviction: EvictionState): void {
  const role = useHandleState(ctx.role, ctx.onRoleChange);
  const api = useMemo(() => createBlobApi(), []);
  const runs = role === 'owner' && eviction === 'ok' && ctx.mode === 'persistent';
  useEffect(() => {
    if (!runs) return;
    return startBlobGcScheduler({
      store: ctx.store,
      workspaces: () => workspaces.listWorkspaces(),
      blobExists: (workspaceId, hash) => api.blobExists(workspaceId, hash),
    });
  }, [runs, ctx, workspaces, api]);
}
