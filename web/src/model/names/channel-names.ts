// Every BroadcastChannel name, declared once. Tabs of an older version may be open beside this one and listen on the
// same channels, so a name never changes.

/** The store's channel between the owner tab and its followers. */
export const DB_CHANNEL = 'quillbranch:db-rpc';
/** Followed by a workspace id: the channel that keeps that workspace's tabs in step. */
export const WORKSPACE_CHANNEL_PREFIX = 'quillbranch:ws:';
