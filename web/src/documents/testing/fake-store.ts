// An in-memory stand-in for the local store's document and meta calls, with switches for failures and slow writes.
import * as Y from 'yjs';
import type { DocumentStore, MetaStore } from '../store-port';

export class FakeStore implements DocumentStore, MetaStore {
  readonly docs = new Map<string, Uint8Array[]>();
  readonly meta = new Map<string, string>();
  /** Every appendUpdates call, in order. */
  readonly appends: { name: string; updates: Uint8Array[] }[] = [];
  /** The next n appends fail with "disk full". */
  failAppends = 0;
  failLoads = 0;
  /** When set, appends wait for this promise before settling. */
  gate: Promise<void> | null = null;
  loadDocParts?: (name: string) => Promise<Uint8Array[] | null>;

  constructor(readonly storeId?: string) {}

  withParts(): this {
    this.loadDocParts = async (name) => {
      const parts = this.docs.get(name);
      return parts && parts.length > 0 ? parts.slice() : null;
    };
    return this;
  }

  async loadDoc(name: string): Promise<Uint8Array | null> {
    if (this.failLoads > 0) {
      this.failLoads -= 1;
      throw new Error('load failed');
    }
    const parts = this.docs.get(name);
    return parts && parts.length > 0 ? Y.mergeUpdates(parts) : null;
  }

  async appendUpdates(name: string, updates: Uint8Array[]): Promise<void> {
    this.appends.push({ name, updates });
    if (this.gate) await this.gate;
    if (this.failAppends > 0) {
      this.failAppends -= 1;
      throw new Error('disk full');
    }
    this.docs.set(name, [...(this.docs.get(name) ?? []), ...updates]);
  }

  async getMeta<T>(key: string): Promise<T | undefined> {
    const text = this.meta.get(key);
    return text === undefined ? undefined : (JSON.parse(text) as T);
  }

  async setMeta(key: string, value: unknown): Promise<void> {
    this.meta.set(key, JSON.stringify(value));
  }

  /** The stored state of a document read back into a fresh Y.Doc. */
  stored(name: string): Y.Doc {
    const doc = new Y.Doc();
    for (const update of this.docs.get(name) ?? []) Y.applyUpdate(doc, update);
    return doc;
  }
}
