// Transaction origins attached to Yjs transactions on workspace documents. "storage" changes are already stored and
// are neither written nor shared again. "remote-tab" changes are already known to the other tabs, so they are not
// shared again, but they are written here too: the tab that made them may die before its own write lands.
//
// Every origin but the local one is an object of its own, compared by identity: a read-only workspace lets these
// through, and a plain string such as "repair" coming from anywhere else must not pass for one of them.

function namedOrigin(name: string): object {
  return Object.freeze({ origin: name });
}

export const ORIGIN_LOCAL = 'local';
export const ORIGIN_STORAGE = namedOrigin('storage');
export const ORIGIN_REMOTE_TAB = namedOrigin('remote-tab');
export const ORIGIN_REMOTE_SYNC = namedOrigin('remote-sync');
export const ORIGIN_SEALED = namedOrigin('sealed');
export const ORIGIN_REPAIR = namedOrigin('repair');
/** Edits a destroyed manager could not write, applied again by the next manager of the workspace. */
export const ORIGIN_RECOVERED = namedOrigin('recovered');

const remoteSources = new WeakSet<object>();

/** Makes `source` a remote origin for every document manager: a sync provider registers itself here. */
export function markRemoteOrigin(source: object): void {
  remoteSources.add(source);
}

/** Changes with this origin came from a remote source: written and shared, but never told as local edits. */
export function isMarkedRemoteOrigin(origin: unknown): boolean {
  return typeof origin === 'object' && origin !== null && remoteSources.has(origin);
}

/** Changes that are not this person's edits: stored content, other tabs, the server, repairs, recovered edits. */
const NOT_EDITS = new Set<unknown>([ORIGIN_STORAGE, ORIGIN_REMOTE_TAB, ORIGIN_REMOTE_SYNC, ORIGIN_SEALED, ORIGIN_REPAIR, ORIGIN_RECOVERED]);

/** Whether a change of this origin may reach a read-only workspace. */
export function passesReadOnly(origin: unknown): boolean {
  return NOT_EDITS.has(origin) || isMarkedRemoteOrigin(origin);
}
