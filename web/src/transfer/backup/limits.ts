// The bounds every backup keeps, written or read: what the host accepts as one request body, and far more entries
// than a real workspace has, so a hostile archive cannot make a reader unpack without end.
export const BACKUP_MAX_ENTRIES = 200000;
export const BACKUP_MAX_BYTES = 1073741824;
/** Blob data an "auto" or "partial" backup holds unless the caller gives another limit. */
export const BACKUP_FILES_LIMIT = 524288000;
