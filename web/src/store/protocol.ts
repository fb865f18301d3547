// Messages between the page and the data worker, and the worker's operation list with argument and result types.
//
// Page -> worker: WorkerRequest {id, op, args}; id is the sender's, unique among its pending requests.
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
 * Every worker operation with its arguments and result. The worker dispatches through its own table keyed by these
 * names (worker/operations.ts); a name that is not in that table is refused.
 */
export interface WorkerOperations {
  probe: { args: [init?: StoreInit]; result: ProbeResult };
  init: { args: [init?: StoreInit]; result: OpenResult };
  check: { args: []; result: StoreIdCheck };
  flushMirror: { args: [timeoutMs?: number]; result: boolean };
  mirrorStatus: { args: []; result: MirrorStatus };
  loadDoc: { args: [name: string]; result: Uint8Array | null };
  loadDocParts: { args: [name: string]; result: Uint8Array[] | null };
  appendUpdates: { args: [name: string, updates: Uint8Array[]]; result: void };
  compactDoc: { args: [name: string, state: Uint8Array, seq: number]; result: void };
  compactPending: { args: []; result: number };
  markEvicted: { args: []; result: void };
  deleteDoc: { args: [name: string]; result: void };
  listDocs: { args: [prefix: string]; result: string[] };
  getMeta: { args: [key: string]; result: unknown };
  setMeta: { args: [key: string, value: unknown]; result: void };
  putBlob: { args: [hash: string, mime: string, bytes: Uint8Array]; result: void };
  getBlob: { args: [hash: string]; result: { mime: string; data: Uint8Array } | null };
  blobInfo: { args: [hash: string]; result: { mime: string; size: number } | null };
  hasBlob: { args: [hash: string]; result: boolean };
  deleteBlob: { args: [hash: string]; result: void };
  blobGcScan: { args: []; result: BlobGcScanResult | Skipped };
  blobGcSweep: { args: [args: BlobGcSweepArgs]; result: BlobGcSweepResult | Skipped };
  blobStats: { args: []; result: BlobStats };
  search: { args: [workspaceId: string, query: string, options?: QueryLimit]; result: SearchHit[] };
  searchStats: { args: []; result: { pages: number; pending: boolean } };
  backlinks: { args: [workspaceId: string, targetId: string, options?: QueryLimit]; result: Backlink[] };
  unlinkedMentions: { args: [workspaceId: string, pageId: string, options?: QueryLimit]; result: UnlinkedMention[] };
  linkGraph: { args: [workspaceId: string]; result: { edges: LinkEdge[]; seq: number } };
  linksSeq: { args: [workspaceId: string]; result: number };
  exportBackup: { args: [workspaceId: string, options?: ExportBackupOptions]; result: unknown };
  importBackup: { args: [file: Uint8Array | Blob, options: ImportBackupOptions]; result: ImportBackupResult };
  indexStart: { args: []; result: void };
  indexFlush: { args: []; result: void };
  indexStartAndWait: { args: []; result: void };
  indexHasCachedSession: { args: [workspaceId: string]; result: boolean };
}

export type WorkerOp = keyof WorkerOperations;
export type WorkerArgs<K extends WorkerOp> = WorkerOperations[K]['args'];
export type WorkerResult<K extends WorkerOp> = WorkerOperations[K]['result'];

/** The operations in the order the worker handles them; the first three work before the database is open. */
export const WORKER_OPS = [
  'probe',
  'init',
  'check',
  'flushMirror',
  'mirrorStatus',
  'loadDoc',
  'loadDocParts',
  'appendUpdates',
  'compactDoc',
  'compactPending',
  'markEvicted',
  'deleteDoc',
  'listDocs',
  'getMeta',
  'setMeta',
  'putBlob',
  'getBlob',
  'blobInfo',
  'hasBlob',
  'deleteBlob',
  'blobGcScan',
  'blobGcSweep',
  'blobStats',
  'search',
  'searchStats',
  'backlinks',
  'unlinkedMentions',
  'linkGraph',
  'linksSeq',
  'exportBackup',
  'importBackup',
  'indexStart',
  'indexFlush',
  'indexStartAndWait',
  'indexHasCachedSession',
] as const satisfies readonly WorkerOp[];

export interface WorkerRequest<K extends WorkerOp = WorkerOp> {
  id: number;
  op: K;
  args: WorkerArgs<K>;
}

export type WorkerReply = { id: number; result: unknown } | { id: number; error: string };

export type WorkerEvent =
  | { event: 'restore'; rows: number; bytes: number }
  | { event: 'mirror'; status: MirrorStatus }
  | { event: 'links'; workspaceId: string; seq: number };

/** Text of every data operation while no store is open (before `init`, or after a failed one). */
export const NOT_OPEN_MESSAGE = 'database is not open';
/** Text of appends and imports once the browser has deleted the site's storage. */
export const EVICTED_MESSAGE = "The browser deleted this site's storage";

export function isWorkerEvent(message: unknown): message is WorkerEvent {
  return typeof message === 'object' && message !== null && 'event' in message;
}
