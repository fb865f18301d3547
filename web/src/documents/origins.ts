// Transaction origins attached to Yjs transactions on workspace documents. "storage" and "remote-tab" changes are
// already stored and already known to the other tabs, so they are neither written nor shared again.

export const ORIGIN_LOCAL = 'local';
export const ORIGIN_STORAGE = 'storage';
export const ORIGIN_REMOTE_TAB = 'remote-tab';
export const ORIGIN_REMOTE_SYNC = 'remote-sync';
export const ORIGIN_SEALED = 'sealed';
export const ORIGIN_REPAIR = 'repair';
/** Edits a destroyed manager could not write, applied again by the next manager of the workspace. */
export const ORIGIN_RECOVERED = 'recovered';
