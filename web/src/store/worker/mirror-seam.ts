// Where the native mirror plugs into the open sequence. The worker asks three things of it: the native store's state
// (asked at once, answered during the open), a mirrored session over the local database, and, inside our host, a
// direct session on the native store itself. The worker plugs in src/mirror's createNativeMirror; `mirrorUnavailable`
// serves tests that have no native side (it fails every mirror open with a MirrorStartError).

import type { MirrorStatus, StorageConnection, WorkerEvent } from '../protocol';
import type { DbHandle } from './db-handle';

/** The mirror could not start; the open fails as "fatal" with this message. */
export class MirrorStartError extends Error {
  override name = 'MirrorStartError';
}

/** The native store's answer to the state request, or the error it failed with (kept as a value). */
export type MirrorStateAnswer = { ok: true; value: unknown } | { ok: false; error: unknown };

export interface MirrorSession {
  /** Every write through this handle is also mirrored. */
  handle: DbHandle;
  flush(timeoutMs: number): Promise<boolean>;
  status(): MirrorStatus;
}

/** The native store reached directly (inside our host): what the worker needs of a direct session. */
export interface DirectStore {
  /** Statements run on the native store; serves as both the store's and the indexer's handle. */
  handle: DbHandle;
  storeId: string;
}

export interface MirrorStartInput {
  db: DbHandle;
  connection: StorageConnection;
  state: MirrorStateAnswer;
  post(event: WorkerEvent): void;
}

export interface MirrorSeam {
  requestState(connection: StorageConnection): Promise<unknown>;
  start(input: MirrorStartInput): Promise<MirrorSession>;
  openDirect(connection: StorageConnection): Promise<DirectStore>;
}

const NOT_BUILT = 'the native mirror is not available in this build';

export const mirrorUnavailable: MirrorSeam = {
  requestState: () => Promise.reject(new MirrorStartError(NOT_BUILT)),
  start: () => Promise.reject(new MirrorStartError(NOT_BUILT)),
  openDirect: () => Promise.reject(new MirrorStartError(NOT_BUILT)),
};
