// Removing a workspace from this device: its documents unwritten and deleted, its sync and upload bookkeeping, and
// its registry entry. Nothing of it stays to be written back or sent on.
import { discardDocManagers } from '../documents/doc-manager';
import type { MetaStore } from '../documents/store-port';
import type { WorkspaceRegistry } from '../documents/workspace-registry';
import { workspacePrefix } from '../model/doc-name';
import {
  BLOB_FAILED_PREFIX,
  BLOB_PENDING_PREFIX,
  LAST_WORKSPACE_KEY,
  SYNC_CURSOR_PREFIX,
  SYNC_DIRTY_PREFIX,
  SYNC_RETRY_PREFIX,
} from '../model/names/meta-keys';

export interface RemovalStore extends MetaStore {
  listDocs(prefix: string): Promise<string[]>;
  deleteDocs(names: string[]): Promise<unknown>;
}

const WORKSPACE_META = [SYNC_DIRTY_PREFIX, SYNC_CURSOR_PREFIX, SYNC_RETRY_PREFIX, BLOB_PENDING_PREFIX, BLOB_FAILED_PREFIX];

export async function removeLocalWorkspace(store: RemovalStore, registry: Pick<WorkspaceRegistry, 'removeWorkspaces'>, workspaceId: string): Promise<void> {
  discardDocManagers(workspaceId);
  const names = await store.listDocs(workspacePrefix(workspaceId));
  if (names.length > 0) await store.deleteDocs(names);
  for (const prefix of WORKSPACE_META) await store.setMeta(prefix + workspaceId, null);
  if ((await store.getMeta(LAST_WORKSPACE_KEY)) === workspaceId) await store.setMeta(LAST_WORKSPACE_KEY, null);
  // Last: while anything above fails, the workspace stays listed and can be removed again.
  await registry.removeWorkspaces([workspaceId]);
}
