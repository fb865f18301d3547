// Every Web Lock name, declared once. Tabs of an older version may be open beside this one and take the same locks,
// so a name never changes.

/** Held by the tab that owns the store and runs the one data worker. */
export const DB_LOCK = 'quillbranch:db';
/** Held while the store-id marker is read or created, so two tabs probing at once make one id. */
export const STORE_ID_LOCK = 'quillbranch:store-id';
/** Held while the local user and the workspace list are read and written. */
export const IDENTITY_LOCK = 'quillbranch:identity';
/** Per database, followed by its id: held while unique ids are given, so two tabs never give one number twice. */
export const NUMBERING_LOCK_PREFIX = 'quillbranch:numbering:';
/** Per workspace, followed by its id: held while the list of documents not yet sent to the server is rewritten. */
export const SYNC_DIRTY_LOCK_PREFIX = 'quillbranch:sync-dirty:';
