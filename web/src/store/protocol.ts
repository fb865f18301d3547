// Messages between the page and the data worker, and the types the operations (./operations.ts) take and give.
//
// Page -> worker: WorkerRequest {id, op, args, key?}; id is the sender's, unique among its pending requests; key is
// the request's name across tabs (the store client's call id), so that a resent write runs once.
// Worker -> page: WorkerReply {id, result} or {id, error: message text}; WorkerEvent {event, ...} never has an id.
// loadDoc and loadDocParts replies transfer the buffers of their arrays; every other reply is copied.

/** The reply of the native `storage_connection` command, as the host returned it. */
export interface StorageConnection {
  url: string;
  secret: string;
  transport: string;
  mode: string;
}

/** Argument of `probe` and `init`. */
export interface StoreInit {
  /** The store id the owner expects; a marker holding another id means the storage was lost. */
  storeId?: string;
  mirror?: StorageConnection;
  /** Behave as if the origin-private file system were missing. */
  noopfs?: true;
}

export type ProbeResult = { ok: true; storeId?: string } | { ok: false; reason: string };

export type OpenFailureReason = 'no-opfs' | 'install-failed' | 'evicted' | 'fatal' | 'error';
export type OpenResult = { ok: true } | { ok: false; reason: OpenFailureReason; error: string };

export type StoreIdCheck = 'ok' | 'evicted' | 'transient';

export interface MirrorStatus {
  state: 'off' | 'on' | 'copying' | 'retrying' | 'stopped';
  error: string | null;
  problem: string | null;
  saveError: boolean;
}

export const MIRROR_OFF: MirrorStatus = { state: 'off', error: null, problem: null, saveError: false };

// Blob collection (the collector's scan, sweep and stats).
export type BlobGcScanResult = { status: 'ok'; toCheck: { hash: string; ws: string[] }[] } | { status: 'failed' };
export type BlobGcSweepResult = { status: 'ok'; deleted: number; freedBytes: number } | { status: 'stale' };
export interface BlobGcSweepArgs {
  confirmed: string[];
  freeNow?: boolean;
  /** Blobs that edits the page has not stored yet refer to: never deleted, whatever their marks say. */
  keep?: string[];
  /** Blobs whose documents were deleted for good: freed now when the scan found nothing else refers to them. */
  purge?: string[];
}
export interface BlobStats {
  count: number;
  bytes: number;
  unused: number;
  unusedBytes: number;
  nextDeleteAt: number | null;
}
export type Skipped = { status: 'skipped' };

// Search and link queries.
export interface SearchHit {
  pageId: string;
  blockId: string | null;
  title: string;
  snippet: string;
  ranges: [number, number][];
  score: number;
}
export interface Backlink {
  sourceId: string;
  blockId: string | null;
  kind: number;
  context: string;
}
export interface UnlinkedMention {
  sourceId: string;
  blockId: string;
  snippet: string;
  ranges: [number, number][];
}
export interface LinkEdge {
  source: string;
  target: string;
  kind: number;
  count: number;
}
export interface QueryLimit {
  limit?: number;
}
export interface SearchOptions extends QueryLimit {
  /** Searches of one lane (a field being typed into) supersede each other: a newer one cancels an older one. */
  lane?: string;
}

// Backups: the archive format belongs to the backup code; the store only moves documents and blobs.
export interface ExtraDoc {
  name: string;
  state: Uint8Array;
}
export interface ExportBackupOptions {
  extra?: ExtraDoc[];
  files?: unknown;
}
export interface ImportBackupOptions {
  mode: 'replace' | 'copy';
  localUserId?: string;
}
export interface ImportBackupResult {
  workspaceId: string;
  name: string;
}

/**
 * One request to the worker. `key`, when given, names the request across tabs and owners: a write already done
 * under that key is answered with its stored reply instead of running again.
 */
export interface WorkerRequest {
  id: number;
  op: string;
  args: unknown[];
  key?: string;
}

export type WorkerReply = { id: number; result: unknown } | { id: number; error: string };

export type WorkerEvent =
  | { event: 'restore'; rows: number; bytes: number }
  | { event: 'mirror'; status: MirrorStatus }
  | { event: 'links'; workspaceId: string; seq: number };

/** Text of every data operation while no store is open (before `init`, or after a failed one). */
export const NOT_OPEN_MESSAGE = 'database is not open';
/** A search that a newer search of its lane made stale; it answers nothing, not an empty list. */
export const SEARCH_CANCELLED = 'search cancelled';
export const isSearchCancelled = (error: unknown): boolean => error instanceof Error && error.message === SEARCH_CANCELLED;
/** Text of appends and imports once the browser has deleted the site's storage. */
export const EVICTED_MESSAGE = "The browser deleted this site's storage";

export function isWorkerEvent(message: unknown): message is WorkerEvent {
  return typeof message === 'object' && message !== null && 'event' in message;
}

const MAX_OP_SHOWN = 80;

/** An operation name as error texts show it: whatever a request sent, cut to a readable length. */
export function describeOp(op: unknown): string {
  const text = typeof op === 'string' ? op : typeof op;
  return text.length > MAX_OP_SHOWN ? text.slice(0, MAX_OP_SHOWN) + '…' : text;
}
