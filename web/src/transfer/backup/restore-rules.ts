// What both stores do alike around a restore: the refusal to replace a synced workspace, and the per-workspace
// state a replace leaves behind as stale.
import { workspacePrefix } from '../../model/doc-name';
import { E2EE_SEALED_PREFIX, SYNC_CURSOR_PREFIX, SYNC_DIRTY_PREFIX, SYNC_RETRY_PREFIX } from '../../model/names/meta-keys';

export const SYNCED_REPLACE_REFUSED =
  "This workspace is synced with a server, so replacing it here would bring the server's pages back. Import the backup as a copy instead.";

/** Whether the device's workspace list marks this workspace as synced. */
export function isSyncedWorkspace(workspaces: unknown, workspaceId: string): boolean {
  return (
    Array.isArray(workspaces) &&
    workspaces.some((entry) => entry && typeof entry === 'object' && entry.id === workspaceId && entry.server === true)
  );
}

/** The meta keys a replace removes: exact keys, and prefixes of keys. */
export function staleMetaAfterReplace(workspaceId: string): { keys: string[]; prefixes: string[] } {
  return {
    keys: [SYNC_DIRTY_PREFIX + workspaceId, SYNC_CURSOR_PREFIX + workspaceId, SYNC_RETRY_PREFIX + workspaceId],
    prefixes: [E2EE_SEALED_PREFIX + workspacePrefix(workspaceId)],
  };
}
