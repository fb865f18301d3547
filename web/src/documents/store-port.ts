// The few local-store calls the documents area makes. The store client's `LocalStore` satisfies these; tests pass an
// in-memory fake.
import type { BlobGcSweepArgs, BlobGcSweepResult, Skipped } from '../store/protocol';

export interface DocumentStore {
  /** Known for the persistent store; tab messages of another store are ignored. */
  readonly storeId?: string;
  loadDoc(name: string): Promise<Uint8Array | null>;
  /** The stored parts unmerged (snapshot first); optional, loadDoc serves when it is missing or fails. */
  loadDocParts?(name: string): Promise<Uint8Array[] | null>;
  appendUpdates(name: string, updates: Uint8Array[]): Promise<void>;
}

export interface MetaStore {
  getMeta<T = unknown>(key: string): Promise<T | undefined>;
  setMeta(key: string, value: unknown): Promise<void>;
}

export interface BlobSweepStore {
  blobGcSweep(args: BlobGcSweepArgs): BlobGcSweepResult | Skipped | Promise<BlobGcSweepResult | Skipped>;
}
