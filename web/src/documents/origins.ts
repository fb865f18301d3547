// Transaction origins attached to Yjs transactions on workspace documents. "storage" changes are already stored and
// are neither written nor shared again. "remote-tab" changes are already known to the other tabs, so they are not
// shared again, but they are written here too: the tab that made them may die before its own write lands.

export const ORIGIN_LOCAL = 'local';
export const ORIGIN_STORAGE = 'storage';
export const ORIGIN_REMOTE_TAB = 'remote-tab';
export const ORIGIN_REMOTE_SYNC = 'remote-sync';
export const ORIGIN_SEALED = 'sealed';
export const ORIGIN_REPAIR = 'repair';
/** Edits a destroyed manager could not write, applied again by the next manager of the workspace. */
export const ORIGIN_RECOVERED = 'recovered';

const remoteSources = new WeakSet<object>();

/** Makes `source` a remote origin for every document manager: a sync provider registers itself here. */
export function markRemoteOrigin(source: object): void {
  remoteSources.add(source);
}

/** Changes with this origin came from a remote source: written and shared, but never told as local edits. */
export function isMarkedRemoteOrigin(origin: unknown): boolean {
  return typeof origin === 'object' && origin !== null && remoteSources.has(origin);
}
