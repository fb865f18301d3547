// Every key of the local database's `meta` table (key -> JSON value), declared once. The native mirror keeps a copy
// of the table and older stores hold rows under each key, so none is ever renamed.

/** The last migration the database went through. */
export const SCHEMA_VERSION_KEY = 'schema_version';
/** The rule version of the search index the rows were made with. */
export const SEARCH_VERSION_KEY = 'search_version';
/** Followed by a workspace id: the index document's seq the search index reflects. */
export const SEARCH_SYNC_PREFIX = 'search_sync:';
/** The prefix of the mirror's own keys below. */
export const MIRROR_PREFIX = 'mirror_';
/** The id of the native store this local store mirrors into. */
export const MIRROR_STORE_KEY = 'mirror_store';
/** The last mirrored sequence number. */
export const MIRROR_SEQ_KEY = 'mirror_seq';
/** The blob collector's marks of unreferenced blobs. */
export const BLOB_GC_MARKS_KEY = 'blob.gc.marks';
/** The workspaces whose documents referenced each stored blob at the last scan. */
export const BLOB_GC_SEEN_KEY = 'blob.gc.seen';
export const BLOB_GC_LAST_RUN_KEY = 'blob.gc.lastRun';
/** Followed by a workspace id: blobs waiting in that workspace's upload queue. */
export const BLOB_PENDING_PREFIX = 'blob.pending:';
/** Followed by a workspace id: blobs whose upload failed, by hash. */
export const BLOB_FAILED_PREFIX = 'blob.failed:';
/** The local user of this device. */
export const LOCAL_USER_KEY = 'local_user';
/** The list of workspaces on this device. */
export const WORKSPACES_KEY = 'workspaces';
/** The workspace opened last, where the next start goes. */
export const LAST_WORKSPACE_KEY = 'last_workspace';

export function searchSyncKey(workspaceId: string): string {
  return SEARCH_SYNC_PREFIX + workspaceId;
}

/** Followed by a workspace id: the documents of that workspace not yet sent to its server. */
export const SYNC_DIRTY_PREFIX = 'sync.dirty:';
/** Followed by a workspace id: how far the workspace has read its server's changes. */
export const SYNC_CURSOR_PREFIX = 'sync.cursor:';
/** Followed by a workspace id: documents that failed several background passes in a row, and how often. */
export const SYNC_RETRY_PREFIX = 'sync.retry:';
/** Followed by a sealed document's name: that document's sealing state. */
export const E2EE_SEALED_PREFIX = 'e2ee_sealed:';
/** Followed by a workspace id: when its last backup was downloaded. */
export const LAST_BACKUP_PREFIX = 'last_backup:';
