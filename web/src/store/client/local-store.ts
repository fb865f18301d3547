// The page-side face of the local store: what the rest of the application calls (`LocalStore`) and the states the
// shell watches (`LocalStoreHandle`). The persistent store and the in-memory store both answer through these.
import type { OpArgs, OpResult, TabOp } from '../operations';
import type { MirrorStatus, StorageConnection } from '../protocol';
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

/**
 * The tab operations the page does not call as they are: the blob calls take and give browser Blobs, `getMeta` is
 * typed by its caller, and `flushMirror` belongs to the handle.
 */
export const NOT_FORWARDED = ['putBlob', 'getBlob', 'getMeta', 'flushMirror'] as const;

type Forwarded = Exclude<TabOp, (typeof NOT_FORWARDED)[number]>;

/** Every other tab operation, with the worker's arguments and reply. */
export type ForwardedCalls = { [K in Forwarded]: (...args: OpArgs<K>) => Promise<OpResult<K>> };

export interface LocalStore extends ForwardedCalls {
  readonly mode: StoreMode;
  readonly storeId?: string;
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  /** Checks the size and hashes the file here, then stores its bytes. */
  putBlob(file: Blob): Promise<BlobRef>;
  getBlob(hash: string): Promise<Blob | null>;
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
