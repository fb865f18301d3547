// The local store of a page that cannot keep one: documents, meta and blobs in maps, lost when the page closes.
// It answers every operation the persistent store does, with the same records; queries read the documents.
import * as Y from 'yjs';
import { checkBlobSize, isBlobHash, prepareBlob, type BlobRef } from '../../model/blob-ref';
import { parseDocName, workspacePrefix } from '../../model/doc-name';
import { WORKSPACES_KEY } from '../../model/names/meta-keys';
import { newId } from '../../model/new-id';
import { buildBackup, withExtraDocs, type BackupOptions } from '../../transfer/backup/build-backup';
import { planRestore } from '../../transfer/backup/plan-restore';
import { readBackup } from '../../transfer/backup/read-backup';
import { isSyncedWorkspace, staleMetaAfterReplace, SYNCED_REPLACE_REFUSED } from '../../transfer/backup/restore-rules';
import type { LocalStore } from '../client/local-store';
import type {
  BlobGcSweepArgs,
  ExportBackupOptions,
  ImportBackupOptions,
  ImportBackupResult,
  QueryLimit,
  SearchOptions,
} from '../protocol';
import { BlobCollector } from '../worker/blob-collector';
import { SearchLanes } from '../search/search-lanes';
import { backlinks, linkEdges, search, unlinkedMentions } from './memory-queries';

/** Stored updates of one document that are folded into its snapshot at once. */
export const FOLD_AT_UPDATES = 200;
/** Quiet time after a workspace's last page or index change before link listeners hear of it. */
export const LINK_NOTICE_MS = 50;

interface MemoryDoc {
  snapshot: { state: Uint8Array; seq: number } | null;
  updates: { seq: number; data: Uint8Array }[];
}

type LinkListener = (workspaceId: string, seq: number) => void;

function merge(parts: Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0].slice();
  return Y.mergeUpdates(parts);
}

function sortNames(names: Iterable<string>): string[] {
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export class MemoryStore implements LocalStore {
  readonly mode = 'memory' as const;
  private readonly docs = new Map<string, MemoryDoc>();
  private readonly meta = new Map<string, string>();
  private readonly blobs = new Map<string, { mime: string; bytes: Uint8Array }>();
  private readonly linkSeqs = new Map<string, number>();
  private readonly linkTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly linkListeners = new Set<LinkListener>();
  private readonly collector: BlobCollector;

  constructor(private readonly clock: () => number = Date.now) {
    this.collector = new BlobCollector({
      clock,
      listDocs: (prefix) => this.names(prefix),
      loadDoc: (name) => this.merged(name),
      getMeta: (key) => this.readMeta(key),
      setMeta: (key, value) => this.writeMeta(key, value),
      metaWithPrefix: (prefix) => {
        const entries: [string, unknown][] = [];
        for (const key of this.meta.keys()) {
          if (key.startsWith(prefix)) entries.push([key, this.readMeta(key)]);
        }
        return entries;
      },
      listBlobs: () => [...this.blobs].map(([hash, blob]) => ({ hash, size: blob.bytes.length })),
      deleteBlobs: (hashes) => {
        for (const hash of hashes) this.blobs.delete(hash);
      },
    });
  }

  onLinksChanged(listener: LinkListener): () => void {
    this.linkListeners.add(listener);
    return () => this.linkListeners.delete(listener);
  }

  // ---- documents

  private names(prefix: string): string[] {
    return sortNames([...this.docs.keys()].filter((name) => name.startsWith(prefix)));
  }

  private merged(name: string): Uint8Array | null {
    const doc = this.docs.get(name);
    if (!doc) return null;
    const parts = [...(doc.snapshot ? [doc.snapshot.state] : []), ...doc.updates.map((u) => u.data)];
    return parts.length ? merge(parts) : null;
  }

  async loadDoc(name: string): Promise<Uint8Array | null> {
    return this.merged(name);
  }

  async loadDocParts(name: string): Promise<Uint8Array[] | null> {
    const doc = this.docs.get(name);
    if (!doc) return null;
    const parts = [...(doc.snapshot ? [doc.snapshot.state] : []), ...doc.updates.map((u) => u.data)];
    return parts.length ? parts.map((part) => part.slice()) : null;
  }

  async appendUpdates(name: string, updates: Uint8Array[]): Promise<void> {
    parseDocName(name);
    const doc = this.docs.get(name) ?? { snapshot: null, updates: [] };
    let seq = doc.updates.at(-1)?.seq ?? doc.snapshot?.seq ?? 0;
    if (!updates.length) return;
    this.docs.set(name, doc);
    this.collector.touch(name);
    for (const update of updates) doc.updates.push({ seq: ++seq, data: update.slice() });
    this.bumpLinks(name);
    if (doc.updates.length >= FOLD_AT_UPDATES) {
      doc.snapshot = { state: this.merged(name)!, seq };
      doc.updates = [];
    }
  }

  async compactDoc(name: string, state: Uint8Array, seq: number): Promise<void> {
    const doc = this.docs.get(name) ?? { snapshot: null, updates: [] };
    this.docs.set(name, doc);
    this.collector.touch(name);
    doc.snapshot = { state: state.slice(), seq };
    doc.updates = doc.updates.filter((update) => update.seq > seq);
  }

  async deleteDoc(name: string): Promise<void> {
    this.docs.delete(name);
    this.bumpLinks(name);
  }

  async deleteDocs(names: string[]): Promise<void> {
    for (const name of names) await this.deleteDoc(name);
  }

  async listDocs(prefix: string): Promise<string[]> {
    return this.names(prefix);
  }

  // ---- meta

  private readMeta(key: string): unknown {
    const text = this.meta.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }

  private writeMeta(key: string, value: unknown): void {
    const text = JSON.stringify(value);
    if (typeof text !== 'string') throw new TypeError(`meta value for ${key} cannot be written as JSON`);
    this.meta.set(key, text);
  }

  async getMeta<T = unknown>(key: string): Promise<T | undefined> {
    return this.readMeta(key) as T | undefined;
  }

  async setMeta(key: string, value: unknown): Promise<void> {
    this.writeMeta(key, value);
  }

  // ---- blobs

  async putBlob(file: Blob): Promise<BlobRef> {
    const { ref, bytes } = await prepareBlob(file);
    if (!this.blobs.has(ref.hash)) this.blobs.set(ref.hash, { mime: ref.mime, bytes });
    this.collector.clearMark(ref.hash);
    return ref;
  }

  async getBlob(hash: string): Promise<Blob | null> {
    const blob = this.blobs.get(hash);
    return blob ? new Blob([blob.bytes as BlobPart], { type: blob.mime }) : null;
  }

  async hasBlob(hash: string): Promise<boolean> {
    return this.blobs.has(hash);
  }

  async deleteBlob(hash: string): Promise<void> {
    this.blobs.delete(hash);
  }

  async blobGcScan() {
    return this.collector.scan();
  }

  async blobGcSweep(args: BlobGcSweepArgs) {
    const keep = Array.isArray(args.keep) ? args.keep.filter(isBlobHash) : [];
    return this.collector.sweep({ confirmed: args.confirmed.filter(isBlobHash), freeNow: args.freeNow === true, keep });
  }

  async blobStats() {
    return this.collector.stats();
  }

  // ---- queries

  private readonly querySource = { listDocs: (prefix: string) => this.names(prefix), loadDoc: (name: string) => this.merged(name) };

  private readonly lanes = new SearchLanes();

  async search(workspaceId: string, query: string, options?: SearchOptions) {
    const run = () => search(this.querySource, workspaceId, query, options);
    return typeof options?.lane === 'string' ? this.lanes.run(options.lane, run) : run();
  }

  async searchStats() {
    return { pages: [...this.docs.keys()].filter((name) => /^ws:[^:]+:page:/.test(name)).length, pending: false };
  }

  async backlinks(workspaceId: string, targetId: string, options?: QueryLimit) {
    return backlinks(this.querySource, workspaceId, targetId, options);
  }

  async unlinkedMentions(workspaceId: string, pageId: string, options?: QueryLimit) {
    return unlinkedMentions(this.querySource, workspaceId, pageId, options);
  }

  async linkGraph(workspaceId: string) {
    return { edges: linkEdges(this.querySource, workspaceId), seq: this.linkSeqs.get(workspaceId) ?? 0 };
  }

  async linksSeq(workspaceId: string) {
    return this.linkSeqs.get(workspaceId) ?? 0;
  }

  private bumpLinks(name: string): void {
    let parsed;
    try {
      parsed = parseDocName(name);
    } catch {
      return;
    }
    if (parsed.kind !== 'page' && parsed.kind !== 'index') return;
    const workspaceId = parsed.workspaceId;
    this.linkSeqs.set(workspaceId, (this.linkSeqs.get(workspaceId) ?? 0) + 1);
    clearTimeout(this.linkTimers.get(workspaceId));
    this.linkTimers.set(
      workspaceId,
      setTimeout(() => {
        this.linkTimers.delete(workspaceId);
        const seq = this.linkSeqs.get(workspaceId) ?? 0;
        for (const listener of this.linkListeners) listener(workspaceId, seq);
      }, LINK_NOTICE_MS),
    );
  }

  // ---- backups

  async exportBackup(workspaceId: string, options: ExportBackupOptions = {}) {
    const stored = {
      listDocs: (prefix: string) => this.names(prefix),
      loadDoc: (name: string) => this.merged(name),
      getBlob: (hash: string) => {
        const blob = this.blobs.get(hash);
        return blob ? { mime: blob.mime, data: blob.bytes } : null;
      },
      blobInfo: (hash: string) => {
        const blob = this.blobs.get(hash);
        return blob ? { mime: blob.mime, size: blob.bytes.length } : null;
      },
      getMeta: (key: string) => this.readMeta(key),
    };
    return buildBackup(withExtraDocs(stored, options.extra ?? []), workspaceId, {
      files: options.files as BackupOptions['files'],
    });
  }

  async importBackup(file: Uint8Array | Blob, options: ImportBackupOptions): Promise<ImportBackupResult> {
    const mode = options?.mode;
    if (mode !== 'replace' && mode !== 'copy') throw new TypeError('import mode must be "replace" or "copy"');
    // Every check, hashes and limits included, runs before a map changes.
    const verified = await readBackup(file);
    const plan = planRestore(verified, mode, newId, options.localUserId);
    for (const blob of plan.blobs) checkBlobSize(blob.mime, blob.data.length);
    if (plan.replace && isSyncedWorkspace(this.readMeta(WORKSPACES_KEY), plan.workspaceId)) {
      throw new Error(SYNCED_REPLACE_REFUSED);
    }
    if (plan.replace) {
      for (const name of this.names(workspacePrefix(plan.workspaceId))) this.docs.delete(name);
      const stale = staleMetaAfterReplace(plan.workspaceId);
      for (const key of stale.keys) this.meta.delete(key);
      for (const key of [...this.meta.keys()]) {
        if (stale.prefixes.some((start) => key.startsWith(start))) this.meta.delete(key);
      }
    }
    for (const doc of plan.docs) {
      this.docs.set(doc.name, { snapshot: { state: doc.state.slice(), seq: 0 }, updates: [] });
      this.collector.touch(doc.name);
      this.bumpLinks(doc.name);
    }
    for (const blob of plan.blobs) {
      if (!this.blobs.has(blob.hash)) this.blobs.set(blob.hash, { mime: blob.mime, bytes: blob.data.slice() });
    }
    return { workspaceId: plan.workspaceId, name: plan.name };
  }
}
