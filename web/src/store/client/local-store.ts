// The page-side face of the local store: what the rest of the application calls (`LocalStore`) and the states the
// shell watches (`LocalStoreHandle`). The persistent store and the in-memory store both answer through these.
import type {
  Backlink,
  BlobGcScanResult,
  BlobGcSweepArgs,
  BlobGcSweepResult,
  BlobStats,
  ExportBackupOptions,
  ImportBackupOptions,
  ImportBackupResult,
  LinkEdge,
  MirrorStatus,
  QueryLimit,
  SearchHit,
  Skipped,
  StorageConnection,
  UnlinkedMention,
} from '../protocol';
import type { BlobRef } from '../../model/blob-ref';

export type StoreMode = 'persistent' | 'memory';
export type TabRole = 'pending' | 'follower' | 'owner';
export type EvictionState = 'ok' | 'evicted' | 'owner-gone';
export type CallStatus = 'ok' | 'paused';

export type StoreStartup =
  | { phase: 'starting' }
  | { phase: 'restoring'; rows: number; bytes: number }
  | { phase: 'ready' }
  | { phase: 'failed'; error: string };

export interface LocalStore {
  readonly mode: StoreMode;
  readonly storeId?: string;
  loadDoc(name: string): Promise<Uint8Array | null>;
  loadDocParts(name: string): Promise<Uint8Array[] | null>;
  appendUpdates(name: string, updates: Uint8Array[]): Promise<void>;
  compactDoc(name: string, state: Uint8Array, seq: number): Promise<void>;
  deleteDoc(name: string): Promise<void>;
  listDocs(prefix: string): Promise<string[]>;
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
  putBlob(file: Blob): Promise<BlobRef>;
  getBlob(hash: string): Promise<Blob | null>;
  hasBlob(hash: string): Promise<boolean>;
  deleteBlob(hash: string): Promise<void>;
  search(workspaceId: string, query: string, options?: QueryLimit): Promise<SearchHit[]>;
  searchStats(): Promise<{ pages: number; pending: boolean }>;
  backlinks(workspaceId: string, targetId: string, options?: QueryLimit): Promise<Backlink[]>;
  unlinkedMentions(workspaceId: string, pageId: string, options?: QueryLimit): Promise<UnlinkedMention[]>;
  linkGraph(workspaceId: string): Promise<{ edges: LinkEdge[]; seq: number }>;
  linksSeq(workspaceId: string): Promise<number>;
  blobGcScan(): Promise<BlobGcScanResult | Skipped>;
  blobGcSweep(args: BlobGcSweepArgs): Promise<BlobGcSweepResult | Skipped>;
  blobStats(): Promise<BlobStats>;
  exportBackup(workspaceId: string, options?: ExportBackupOptions): Promise<unknown>;
  importBackup(file: Uint8Array | Blob, options: ImportBackupOptions): Promise<ImportBackupResult>;
}

type Unsubscribe = () => void;

export interface LocalStoreHandle {
  store: LocalStore;
  mode: StoreMode;
  storeId?: string;
  fallbackReason?: string;
  role(): TabRole;
  onRoleChange(listener: (role: TabRole) => void): Unsubscribe;
  paused(): boolean;
  onPausedChange(listener: (paused: boolean) => void): Unsubscribe;
  eviction(): EvictionState;
  onEvictionChange(listener: (state: EvictionState) => void): Unsubscribe;
  checkEviction(): Promise<void>;
  startup(): StoreStartup;
  onStartupChange(listener: (startup: StoreStartup) => void): Unsubscribe;
  mirror(): MirrorStatus | null;
  onMirrorChange(listener: (status: MirrorStatus | null) => void): Unsubscribe;
  onLinksChanged(listener: (workspaceId: string, seq: number) => void): Unsubscribe;
  flushMirror(timeoutMs?: number): Promise<boolean>;
  close(): void;
}

export interface OpenOptions {
  /** Let another store's eviction mark this tab evicted too (a Chromium profile shares one storage bucket). */
  adoptForeignEvicted?: boolean;
  /** Announce this tab on the tab channel so that evicted tabs answer. */
  hello?: boolean;
}

export interface ProbedStore {
  persistent: boolean;
  reason?: string;
  storeId?: string;
  open(options?: OpenOptions): LocalStoreHandle;
  discard(): void;
}

export type { StorageConnection, MirrorStatus };
