// The sync connection of an open workspace: made while the workspace syncs and the signed-in user is the account
// the workspace belongs to on this device, destroyed when either stops (a 401 too) or the workspace closes.
import { createContext, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { getNativePlatform } from '../platform/load';
import { syncSocketUrl } from '../session/connection';
import { useSyncInfoRefresh, type SyncStatusSource } from '../session/use-session';
import type { LocalStoreHandle } from '../store/client/local-store';
import { fetchSyncTicket, listServerDocs } from '../sync/server-calls';
import { createSyncConnection, type SyncConnection } from '../sync/sync-connection';
import { browserSyncEnv } from '../sync/sync-env';
import { workspaceKeyring } from '../sync/sealed/workspace-keys';
import type { DocManager } from '../documents/doc-manager';
import type { LocalWorkspace } from '../documents/workspace-registry';

export const SyncContext = createContext<SyncConnection | null>(null);

/** The open workspace's sync connection, or null while it does not sync here. */
export function useSyncConnection(): SyncConnection | null {
  return useContext(SyncContext);
}

/** `syncEnabled` already holds only for the session's own account; `refreshAccess` hears membership changes. */
export function useWorkspaceSync(
  handle: LocalStoreHandle,
  docs: DocManager | null,
  info: LocalWorkspace | null,
  syncEnabled: boolean,
  viewer: boolean,
  refreshAccess: () => void,
): SyncConnection | null {
  const wanted = Boolean(docs && info && syncEnabled && info.accountId);
  const [connection, setConnection] = useState<SyncConnection | null>(null);
  const refresh = useRef(refreshAccess);
  refresh.current = refreshAccess;
  useEffect(() => {
    if (!wanted || !docs || !info) return;
    const keys = workspaceKeyring(info.accountId!, info.id);
    const sync = createSyncConnection({
      docs,
      store: handle.store,
      workspaceId: info.id,
      url: syncSocketUrl(),
      getTicket: fetchSyncTicket,
      listServerDocs: (since, cursor) => listServerDocs(info.id, since, cursor),
      isOwner: () => handle.role() === 'owner',
      onOwnerChange: (listener) => handle.onRoleChange(() => listener()),
      viewer,
      onMembershipChanged: () => refresh.current(),
      onAccessDenied: () => refresh.current(),
      env: browserSyncEnv(getNativePlatform()),
      sealedKeys: keys.keyring,
      isLocked: keys.isLocked,
    });
    setConnection(sync);
    return () => {
      setConnection(null);
      sync.destroy();
    };
  }, [wanted, docs, info?.id, viewer, handle]); // eslint-disable-line react-hooks/exhaustive-deps
  const source = useMemo<SyncStatusSource | null>(
    () => (connection ? { status: () => connection.status.get(), onStatus: (listener) => connection.status.subscribe(listener) } : null),
    [connection],
  );
  useSyncInfoRefresh(source);
  return connection;
}
