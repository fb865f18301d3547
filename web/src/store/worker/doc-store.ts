// The document store: documents, `meta` values and blobs in the local database.
//
// A document is at most one `doc_snapshot` row plus the `doc_update` rows appended after it (seq above the
// snapshot's). Its sequence number is the larger of the snapshot's seq and the highest update seq. Appends number
// updates on from there; compaction folds the updates into a new snapshot. Every multi-statement write is one
// "BEGIN IMMEDIATE" ... "COMMIT" transaction, which is what the mirror groups into one entry.

import * as Y from 'yjs';
import { checkBlobSize, isBlobHash, sha256Hex } from '../../model/blob-ref';
import { workspacePrefix } from '../../model/doc-name';
import { WORKSPACES_KEY } from '../../model/names/meta-keys';
import { newId } from '../../model/new-id';
import { isSyncedWorkspace, staleMetaAfterReplace, SYNCED_REPLACE_REFUSED } from '../../transfer/backup/restore-rules';
import {
  EVICTED_MESSAGE,
  type BlobGcScanResult,
  type BlobGcSweepArgs,
  type BlobGcSweepResult,
  type BlobStats,
  type ExportBackupOptions,
  type ExtraDoc,
  type ImportBackupOptions,
  type ImportBackupResult,
  type Skipped,
} from '../protocol';
import { BlobCollector } from './blob-collector';
import { commitReading, transaction, type DbHandle, type SqlValue } from './db-handle';
import { createQuietIndexer, type DocIndexer, type IndexerFactory, type StoredUpdates } from './indexer';

export const COMPACT_UPDATE_COUNT = 200;
export const COMPACT_BYTES = 524288;
/** How long a done request's key is kept: far longer than any hand-over between owner tabs. */
export const REQUEST_KEY_KEEP_MS = 600000;
const REQUEST_KEY_PRUNE_EVERY_MS = 60000;

export interface StoredDoc {
  snapshot: { state: Uint8Array; seq: number } | null;
  updates: { seq: number; data: Uint8Array }[];
}

/** What the backup builder reads. */
export interface BackupSource {
  listDocs(prefix: string): string[];
  loadDoc(name: string): Uint8Array | null;
  getBlob(hash: string): { mime: string; data: Uint8Array } | null;
  blobInfo(hash: string): { mime: string; size: number } | null;
  getMeta(key: string): unknown;
}

export interface RestorePlan {
  workspaceId: string;
  name: string;
  docs: { name: string; state: Uint8Array }[];
  blobs: { hash: string; mime: string; data: Uint8Array }[];
  replace: boolean;
}

/** The backup archive format, plugged in by the backup code. */
export interface BackupCodec {
  buildBackup(source: BackupSource, workspaceId: string, options: { files?: unknown }): Promise<unknown>;
  readBackup(bytes: Uint8Array): Promise<unknown> | unknown;
  planRestore(verified: unknown, mode: 'replace' | 'copy', newId: () => string, localUserId?: string): RestorePlan;
}

export interface DocStoreOptions {
  onLinksChanged?(workspaceId: string, seq: number): void;
  /** A stored snapshot could not be read; it is kept as it is. Told once per snapshot. */
  onSnapshotDamaged?(name: string, seq: number): void;
  indexer?: IndexerFactory;
  backup?: BackupCodec;
}

export interface MergedForm {
  state: Uint8Array | null;
  /** The snapshot could not be read and is not in the state. */
  snapshotDamaged: boolean;
}

/**
 * Yjs's merge of the snapshot followed by the updates. A snapshot that cannot be read is passed over: the state is
 * the merge of the updates alone, or null when there are none.
 */
export function mergeStoredForm(snapshot: Uint8Array | null, updates: Uint8Array[], snapshotKnownGood = false): MergedForm {
  if (snapshot === null && updates.length === 0) return { state: null, snapshotDamaged: false };
  if (snapshot !== null) {
    try {
      // A lone update comes back from mergeUpdates unread; walk its structs so that damage shows here.
      if (updates.length === 0 && !snapshotKnownGood) Y.parseUpdateMeta(snapshot);
      return { state: Y.mergeUpdates([snapshot, ...updates]), snapshotDamaged: false };
    } catch {
      if (updates.length === 0) return { state: null, snapshotDamaged: true };
      return { state: Y.mergeUpdates(updates), snapshotDamaged: true };
    }
  }
  return { state: Y.mergeUpdates(updates), snapshotDamaged: false };
}

export function mergeStored(snapshot: Uint8Array | null, updates: Uint8Array[], snapshotKnownGood = false): Uint8Array | null {
  return mergeStoredForm(snapshot, updates, snapshotKnownGood).state;
}

function requireText(value: unknown, what: string): string {
  if (typeof value !== 'string') throw new TypeError(`${what} must be text`);
  return value;
}

function requireName(value: unknown): string {
  const name = requireText(value, 'document name');
  if (name.length === 0) throw new TypeError('document name must not be empty');
  return name;
}

function requireBytes(value: unknown, what: string): Uint8Array {
  if (!(value instanceof Uint8Array)) throw new TypeError(`${what} must be bytes`);
  return value;
}

function requireSeq(value: unknown): number {
  if (typeof value !== 'number' || !Number.isSafeInteger(value) || value < 0) {
    throw new TypeError('seq must be a whole number of 0 or more');
  }
  return value;
}

function requireHash(value: unknown): string {
  if (!isBlobHash(value)) throw new TypeError('blob hash must be 64 lower-case hex digits');
  return value;
}

/** An update numbered one past the document's seq (the larger of its last update's and its snapshot's). */
const APPEND_NEXT_SQL =
  'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?1, max(coalesce((SELECT max(seq) FROM doc_update WHERE name = ?1), 0), ' +
  'coalesce((SELECT seq FROM doc_snapshot WHERE name = ?1), 0)) + 1, ?2, ?3)';

// Exact prefix test: LIKE would read "_" in ids as a wildcard and "%" as anything.
const NAME_HAS_PREFIX = 'substr(name, 1, length(?1)) = ?1';

export class DocStore {
  private evicted = false;
  private readonly evictedEdits = new Map<string, Uint8Array>();
  private readonly compactQueue = new Set<string>();
  // Snapshots this store wrote from its own merges, or already read, by name -> seq and whether they merged: a load
  // of a lone good snapshot skips walking it again (about 17 ms for a page of 5000 blocks), and a damaged one is
  // never written over by a compaction.
  private readonly readSnapshots = new Map<string, { seq: number; good: boolean }>();
  // The request key of the keyed write now starting; the write takes it before its first await (see runOnce).
  private startingRequest: string | null = null;
  private requestKeysPrunedAt = 0;
  readonly collector: BlobCollector;
  readonly indexer: DocIndexer;

  constructor(
    private readonly db: DbHandle,
    private readonly clock: () => number = Date.now,
    private readonly options: DocStoreOptions = {},
    private readonly indexDb: DbHandle = db,
  ) {
    this.collector = new BlobCollector({
      clock,
      listDocs: (prefix) => this.listDocs(prefix),
      loadDoc: (name) => this.loadDoc(name),
      getMeta: (key) => this.getMeta(key),
      setMeta: (key, value) => this.setMeta(key, value),
      metaWithPrefix: (prefix) => this.metaWithPrefix(prefix),
      listBlobs: () => this.db.rows('SELECT hash, size FROM blob').map(([hash, size]) => ({
        hash: String(hash),
        size: Number(size),
      })),
      deleteBlobs: (hashes) =>
        transaction(this.db, () => {
          for (const hash of hashes) this.db.run('DELETE FROM blob WHERE hash = ?', [hash]);
        }),
    });
    const factory = options.indexer ?? (() => createQuietIndexer());
    this.indexer = factory({
      db: indexDb,
      clock,
      loadDoc: (name) => this.loadDoc(name),
      readDocParts: (name) => this.readDocParts(name),
      readUpdatesAfter: (name, afterSeq) => this.readUpdatesAfter(name, afterSeq),
      onLinksChanged: (workspaceId, seq) => options.onLinksChanged?.(workspaceId, seq),
    });
  }

  get isEvicted(): boolean {
    return this.evicted;
  }

  // ---- request keys
  //
  // A follower's write can reach two owners: the first commits it and closes before replying, and the follower
  // sends it again to the next one. The write's request key is stored in the write's own transaction, with its
  // reply, and looked up before running, so the second owner answers from there. Keys are written through the
  // plain handle: they describe this database alone and are never mirrored.
  //
  // The keyed writes (appends, snapshots, deletes, meta, blobs, imports) take the key at their start. Sweeps and
  // pending compactions take none: run again, they find nothing more to do.

  /**
   * Runs `run` at most once per request key; a key already done answers with the reply stored beside it. A write
   * whose key is in its one transaction (`keyInCommit`) is not looked up first where reads cost a round trip: its
   * key refuses the repeat.
   */
  async runOnce<T>(key: string, run: () => T | Promise<T>, keyInCommit = false): Promise<T> {
    if (!(keyInCommit && this.db.commitWithRead)) {
      const done = this.doneRequest(key);
      if (done) return done.reply as T;
    }
    let pending: T | Promise<T>;
    // Set only while the write starts: another request may run while this one awaits.
    this.startingRequest = key;
    try {
      pending = run();
    } catch (error) {
      pending = Promise.reject(error);
    } finally {
      this.startingRequest = null;
    }
    try {
      return await pending;
    } catch (error) {
      // A worker of another tab committed the same request first, and the key refused this one's transaction.
      const again = this.doneRequest(key);
      if (again) return again.reply as T;
      throw error;
    }
  }

  private takeRequest(): string | null {
    const key = this.startingRequest;
    this.startingRequest = null;
    return key;
  }

  private doneRequest(key: string): { reply: unknown } | null {
    const row = this.indexDb.rows('SELECT reply FROM request_key WHERE key = ?', [key])[0];
    if (!row) return null;
    return { reply: row[0] === null ? undefined : JSON.parse(String(row[0])) };
  }

  /** `transaction`, with the request key (when any) written inside it. */
  private commit<T>(body: () => T, request: string | null = null, reply?: unknown): T {
    return transaction(this.db, () => {
      const result = body();
      if (request !== null) this.recordRequest(request, reply);
      return result;
    });
  }

  private recordRequest(key: string, reply: unknown): void {
    const now = this.clock();
    if (now - this.requestKeysPrunedAt >= REQUEST_KEY_PRUNE_EVERY_MS) {
      this.indexDb.run('DELETE FROM request_key WHERE created_at < ?', [now - REQUEST_KEY_KEEP_MS]);
      this.requestKeysPrunedAt = now;
    }
    const text = reply === undefined ? null : JSON.stringify(reply);
    this.indexDb.run('INSERT INTO request_key (key, reply, created_at) VALUES (?, ?, ?)', [key, text, now]);
  }

  /** One statement, or, under a request key, that statement and the key in one transaction. */
  private writeOne(sql: string, values: SqlValue[], request: string | null): void {
    if (request === null) this.db.run(sql, values);
    else this.commit(() => this.db.run(sql, values), request);
  }

  // ---- reading the stored form

  readStored(name: string): StoredDoc {
    const snap = this.db.rows('SELECT state, seq FROM doc_snapshot WHERE name = ?', [name])[0];
    const snapshot = snap ? { state: snap[0] as Uint8Array, seq: Number(snap[1]) } : null;
    const updates = this.db
      .rows('SELECT seq, data FROM doc_update WHERE name = ? AND seq > ? ORDER BY seq', [name, snapshot?.seq ?? -1])
      .map(([seq, data]) => ({ seq: Number(seq), data: data as Uint8Array }));
    return { snapshot, updates };
  }

  private readDocParts(name: string): { seq: number; data: Uint8Array }[] | null {
    const { snapshot, updates } = this.readStored(name);
    const parts = snapshot ? [{ seq: snapshot.seq, data: snapshot.state }, ...updates] : updates;
    return parts.length > 0 ? parts : null;
  }

  private readUpdatesAfter(name: string, afterSeq: number): StoredUpdates {
    const snap = this.db.rows('SELECT seq FROM doc_snapshot WHERE name = ?', [name])[0];
    const updates = this.db
      .rows('SELECT seq, data FROM doc_update WHERE name = ? AND seq > ? ORDER BY seq', [name, afterSeq])
      .map(([seq, data]) => ({ seq: Number(seq), data: data as Uint8Array }));
    return { snapSeq: snap ? Number(snap[0]) : 0, updates };
  }

  // ---- documents

  loadDoc(nameArg: string): Uint8Array | null {
    const name = requireName(nameArg);
    const { snapshot, updates } = this.readStored(name);
    const known = snapshot && this.readSnapshots.get(name);
    const knownGood = Boolean(known && known.seq === snapshot!.seq && known.good);
    const form = mergeStoredForm(snapshot?.state ?? null, updates.map((u) => u.data), knownGood);
    const merged = form.state;
    // Only a lone snapshot is walked whole, so only then is it known good.
    if (snapshot && (form.snapshotDamaged || updates.length === 0)) this.noteSnapshot(name, snapshot.seq, form.snapshotDamaged);
    if (!this.evicted && merged && !form.snapshotDamaged && updates.length > 0 && merged.byteLength >= COMPACT_BYTES) {
      const seq = updates[updates.length - 1].seq;
      try {
        this.writeSnapshot(name, merged, seq);
        this.readSnapshots.set(name, { seq, good: true });
      } catch {
        // the load still answers; the next load tries again
      }
    }
    if (!this.evicted) return merged;
    const edits = this.evictedEdits.get(name);
    if (!edits) return merged;
    const result = merged ? Y.mergeUpdates([merged, edits]) : edits;
    // The reply transfers its buffer; the edits must stay readable in this worker.
    return result.buffer === edits.buffer ? edits.slice() : result;
  }

  loadDocParts(nameArg: string): Uint8Array[] | null {
    const name = requireName(nameArg);
    const { snapshot, updates } = this.readStored(name);
    const parts = snapshot ? [snapshot.state, ...updates.map((u) => u.data)] : updates.map((u) => u.data);
    if (!this.evicted) {
      const bytes = parts.reduce((sum, p) => sum + p.byteLength, 0);
      if (updates.length > 0 && bytes >= COMPACT_BYTES) this.compactQueue.add(name);
      return parts.length > 0 ? parts : null;
    }
    const edits = this.evictedEdits.get(name);
    if (edits) parts.push(edits.slice());
    return parts.length > 0 ? parts : null;
  }

  /** Folds a document's updates into its snapshot; false when there was nothing to fold. */
  compact(name: string): boolean {
    const changed = transaction(this.db, () => {
      const { snapshot, updates } = this.readStored(name);
      if (updates.length === 0) return false;
      const form = mergeStoredForm(snapshot?.state ?? null, updates.map((u) => u.data));
      if (snapshot && form.snapshotDamaged) this.noteSnapshot(name, snapshot.seq, true);
      // Folding the updates alone over a snapshot that did not merge would destroy it.
      if (!form.state || form.snapshotDamaged) return false;
      this.putSnapshotRows(name, form.state, updates[updates.length - 1].seq);
      this.readSnapshots.set(name, { seq: updates[updates.length - 1].seq, good: true });
      return true;
    });
    if (changed) this.collector.touch(name);
    return changed;
  }

  compactPending(): number {
    if (this.evicted) return 0;
    let count = 0;
    for (const name of [...this.compactQueue]) {
      this.compactQueue.delete(name);
      try {
        if (this.compact(name)) count += 1;
      } catch {
        // a document that cannot be compacted now stays as it is
      }
    }
    return count;
  }

  markEvicted(): void {
    this.evicted = true;
  }

  appendUpdates(nameArg: string, updatesArg: Uint8Array[]): void {
    const request = this.takeRequest();
    const name = requireName(nameArg);
    if (!Array.isArray(updatesArg)) throw new TypeError('updates must be a list of bytes');
    const updates = updatesArg.map((u, i) => requireBytes(u, `update ${i}`));
    if (updates.length === 0) return;
    if (this.evicted) {
      const held = this.evictedEdits.get(name);
      this.evictedEdits.set(name, Y.mergeUpdates(held ? [held, ...updates] : updates));
      throw new Error(EVICTED_MESSAGE);
    }
    const now = this.clock();
    const { seqBefore, stored } = this.db.commitWithRead
      ? this.appendNumberedByStore(name, updates, now, request)
      : this.commit(() => {
          const [max, snapSeq, count] = this.db.rows(
            'SELECT (SELECT max(seq) FROM doc_update WHERE name = ?1), (SELECT seq FROM doc_snapshot WHERE name = ?1), ' +
              '(SELECT count(*) FROM doc_update WHERE name = ?1)',
            [name],
          )[0];
          const before = Math.max(Number(max ?? 0), Number(snapSeq ?? 0));
          updates.forEach((data, i) => {
            this.db.run('INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', [
              name,
              before + i + 1,
              data,
              now,
            ]);
          });
          return { seqBefore: before, stored: Number(count) + updates.length };
        }, request);
    this.collector.touch(name);
    try {
      this.indexer.notify(name, { seqBefore, seqAfter: seqBefore + updates.length, updates });
    } catch {
      // indexing catches up at its next pass; the append itself is committed
    }
    if (stored >= COMPACT_UPDATE_COUNT) {
      this.compactQueue.delete(name);
      try {
        this.compact(name);
      } catch {
        // the appended updates are committed; compaction is only housekeeping
      }
    }
  }

  // On a direct session each read inside a transaction is a request of its own: here the inserts number themselves
  // and the last seq and the count are read with the commit, so the append is one request.
  private appendNumberedByStore(name: string, updates: Uint8Array[], now: number, request: string | null): { seqBefore: number; stored: number } {
    const rows = commitReading(
      this.db,
      () => {
        for (const data of updates) this.db.run(APPEND_NEXT_SQL, [name, data, now]);
        if (request !== null) this.recordRequest(request, undefined);
      },
      'SELECT max(seq), count(*) FROM doc_update WHERE name = ?',
      [name],
    );
    const [last, count] = rows[0]!;
    return { seqBefore: Number(last) - updates.length, stored: Number(count) };
  }

  compactDoc(nameArg: string, stateArg: Uint8Array, seqArg: number): void {
    const request = this.takeRequest();
    const name = requireName(nameArg);
    const state = requireBytes(stateArg, 'state');
    const seq = requireSeq(seqArg);
    this.commit(() => {
      const stored = this.db.rows('SELECT seq FROM doc_snapshot WHERE name = ?', [name])[0];
      const storedSeq = stored ? Number(stored[0]) : null;
      // A snapshot at a higher seq holds edits that the updates after the given seq no longer carry.
      if (storedSeq !== null && seq < storedSeq) throw new Error(`seq ${seq} is below the stored snapshot's seq ${storedSeq} for ${name}`);
      const known = this.readSnapshots.get(name);
      if (known && !known.good && known.seq === storedSeq) throw new Error(`the stored snapshot of ${name} cannot be read; it is kept as it is`);
      this.putSnapshotRows(name, state, seq);
    }, request);
    this.readSnapshots.delete(name);
    this.collector.touch(name);
    this.compactQueue.delete(name);
  }

  /** Remembers how a stored snapshot read, and tells of damage once per snapshot. */
  private noteSnapshot(name: string, seq: number, damaged: boolean): void {
    const known = this.readSnapshots.get(name);
    if (known && known.seq === seq && known.good === !damaged) return;
    this.readSnapshots.set(name, { seq, good: !damaged });
    if (!damaged) return;
    if (this.options.onSnapshotDamaged) this.options.onSnapshotDamaged(name, seq);
    else console.warn(`the stored snapshot of ${name} at seq ${seq} cannot be read; it is kept as it is`);
  }

  private writeSnapshot(name: string, state: Uint8Array, seq: number): void {
    transaction(this.db, () => this.putSnapshotRows(name, state, seq));
    this.collector.touch(name);
  }

  private putSnapshotRows(name: string, state: Uint8Array, seq: number): void {
    this.db.run('INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, ?, ?)', [
      name,
      state,
      seq,
      this.clock(),
    ]);
    this.db.run('DELETE FROM doc_update WHERE name = ? AND seq <= ?', [name, seq]);
  }

  deleteDoc(nameArg: string): void {
    this.deleteDocs([nameArg]);
  }

  /** Deletes the documents in one transaction: all of them or, when it fails, none. */
  deleteDocs(namesArg: string[]): void {
    const request = this.takeRequest();
    if (!Array.isArray(namesArg)) throw new TypeError('names must be a list');
    const names = namesArg.map(requireName);
    this.commit(() => {
      for (const name of names) {
        this.db.run('DELETE FROM doc_snapshot WHERE name = ?', [name]);
        this.db.run('DELETE FROM doc_update WHERE name = ?', [name]);
      }
    }, request);
    for (const name of names) {
      this.evictedEdits.delete(name);
      this.compactQueue.delete(name);
      this.readSnapshots.delete(name);
      this.indexer.docDeleted(name);
    }
  }

  listDocs(prefixArg: string): string[] {
    const prefix = requireText(prefixArg, 'prefix');
    const names = this.db
      .rows(
        `SELECT name FROM doc_snapshot WHERE ${NAME_HAS_PREFIX} UNION SELECT name FROM doc_update WHERE ${NAME_HAS_PREFIX} ORDER BY name`,
        [prefix],
      )
      .map(([name]) => String(name));
    if (!this.evicted) return names;
    const all = new Set(names);
    for (const name of this.evictedEdits.keys()) if (name.startsWith(prefix)) all.add(name);
    return [...all].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }

  // ---- meta

  getMeta(keyArg: string): unknown {
    const key = requireText(keyArg, 'meta key');
    const row = this.db.rows('SELECT value FROM meta WHERE key = ?', [key])[0];
    return row ? JSON.parse(String(row[0])) : undefined;
  }

  setMeta(keyArg: string, value: unknown): void {
    const request = this.takeRequest();
    const key = requireText(keyArg, 'meta key');
    const text = JSON.stringify(value);
    if (typeof text !== 'string') throw new TypeError(`meta value for ${key} cannot be written as JSON`);
    this.writeOne('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', [key, text], request);
  }

  private metaWithPrefix(prefix: string): [string, unknown][] {
    const entries: [string, unknown][] = [];
    for (const [key, value] of this.db.rows('SELECT key, value FROM meta WHERE substr(key, 1, length(?1)) = ?1', [
      prefix,
    ])) {
      try {
        entries.push([String(key), JSON.parse(String(value))]);
      } catch {
        // a value that cannot be read contributes nothing
      }
    }
    return entries;
  }

  // ---- blobs

  /** Stores a blob after checking its limit and that the hash is the SHA-256 of the bytes. */
  async putBlob(hashArg: string, mimeArg: string, bytesArg: Uint8Array): Promise<void> {
    const request = this.takeRequest();
    const { hash, mime, bytes } = await checkedBlob(hashArg, mimeArg, bytesArg);
    this.insertBlob(hash, mime, bytes, request);
  }

  private insertBlob(hash: string, mime: string, bytes: Uint8Array, request: string | null = null): void {
    this.writeOne(
      'INSERT OR IGNORE INTO blob (hash, mime, size, data, created_at) VALUES (?, ?, ?, ?, ?)',
      [hash, mime, bytes.byteLength, bytes, this.clock()],
      request,
    );
    this.collector.clearMark(hash);
  }

  getBlob(hashArg: string): { mime: string; data: Uint8Array } | null {
    const row = this.db.rows('SELECT mime, data FROM blob WHERE hash = ?', [requireText(hashArg, 'blob hash')])[0];
    return row ? { mime: String(row[0]), data: row[1] as Uint8Array } : null;
  }

  blobInfo(hashArg: string): { mime: string; size: number } | null {
    const row = this.db.rows('SELECT mime, size FROM blob WHERE hash = ?', [requireText(hashArg, 'blob hash')])[0];
    return row ? { mime: String(row[0]), size: Number(row[1]) } : null;
  }

  hasBlob(hashArg: string): boolean {
    return this.db.rows('SELECT 1 FROM blob WHERE hash = ?', [requireText(hashArg, 'blob hash')]).length > 0;
  }

  deleteBlob(hashArg: string): void {
    const request = this.takeRequest();
    this.writeOne('DELETE FROM blob WHERE hash = ?', [requireText(hashArg, 'blob hash')], request);
  }

  blobGcScan(): Promise<BlobGcScanResult | Skipped> | Skipped {
    return this.evicted ? { status: 'skipped' } : this.collector.scan();
  }

  blobGcSweep(args: BlobGcSweepArgs): BlobGcSweepResult | Skipped {
    if (this.evicted) return { status: 'skipped' };
    const confirmed = args?.confirmed;
    if (!Array.isArray(confirmed)) throw new TypeError('confirmed must be a list of blob hashes');
    const keep = Array.isArray(args.keep) ? args.keep.filter(isBlobHash) : [];
    const purge = Array.isArray(args.purge) ? args.purge.filter(isBlobHash) : [];
    return this.collector.sweep({ confirmed: confirmed.filter(isBlobHash), freeNow: args.freeNow === true, keep, purge });
  }

  blobStats(): BlobStats {
    return this.collector.stats();
  }

  // ---- search (the indexer answers)

  searchStats(): { pages: number; pending: boolean } {
    const [count] = this.indexDb.rows('SELECT count(*) FROM search_state WHERE trashed = 0')[0];
    return { pages: Number(count), pending: this.indexer.pending };
  }

  // ---- backups

  async exportBackup(workspaceIdArg: string, options: ExportBackupOptions = {}): Promise<unknown> {
    const workspaceId = requireText(workspaceIdArg, 'workspace id');
    return this.backupCodec().buildBackup(this.backupSource(options.extra ?? []), workspaceId, {
      files: options.files,
    });
  }

  private backupSource(extra: ExtraDoc[]): BackupSource {
    const extraByName = new Map<string, Uint8Array[]>();
    for (const { name, state } of extra) {
      extraByName.set(requireName(name), [...(extraByName.get(name) ?? []), requireBytes(state, 'extra state')]);
    }
    return {
      listDocs: (prefix) => {
        const names = new Set(this.listDocs(prefix));
        for (const name of extraByName.keys()) if (name.startsWith(prefix)) names.add(name);
        return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
      },
      loadDoc: (name) => {
        const stored = this.loadDoc(name);
        const more = extraByName.get(name);
        if (!more) return stored;
        try {
          return Y.mergeUpdates(stored ? [stored, ...more] : more);
        } catch {
          return Y.mergeUpdates(more);
        }
      },
      getBlob: (hash) => this.getBlob(hash),
      blobInfo: (hash) => this.blobInfo(hash),
      getMeta: (key) => this.getMeta(key),
    };
  }

  async importBackup(file: Uint8Array | Blob, options: ImportBackupOptions): Promise<ImportBackupResult> {
    const request = this.takeRequest();
    if (this.evicted) throw new Error(EVICTED_MESSAGE);
    const mode = options?.mode;
    if (mode !== 'replace' && mode !== 'copy') throw new TypeError('import mode must be "replace" or "copy"');
    const codec = this.backupCodec();
    const bytes = file instanceof Uint8Array ? file : new Uint8Array(await file.arrayBuffer());
    const verified = await codec.readBackup(bytes);
    const plan = codec.planRestore(verified, mode, newId, options.localUserId);
    if (plan.replace && isSyncedWorkspace(this.getMeta(WORKSPACES_KEY), plan.workspaceId)) {
      throw new Error(SYNCED_REPLACE_REFUSED);
    }
    if (this.evicted) throw new Error(EVICTED_MESSAGE);
    // Hash and size checks need awaiting, so they happen before the transaction opens.
    const blobs = await Promise.all(plan.blobs.map((b) => checkedBlob(b.hash, b.mime, b.data)));
    const now = this.clock();
    const result: ImportBackupResult = { workspaceId: plan.workspaceId, name: plan.name };
    this.commit(() => {
      if (plan.replace) this.deleteWorkspaceRows(plan.workspaceId);
      for (const doc of plan.docs) {
        this.db.run('INSERT OR REPLACE INTO doc_snapshot (name, state, seq, updated_at) VALUES (?, ?, 0, ?)', [
          doc.name,
          doc.state,
          now,
        ]);
        this.readSnapshots.delete(doc.name);
        this.collector.touch(doc.name);
      }
      for (const blob of blobs) this.insertBlob(blob.hash, blob.mime, blob.bytes);
    }, request, result);
    this.indexer.workspaceRestored(plan.workspaceId);
    return result;
  }

  private deleteWorkspaceRows(workspaceId: string): void {
    const prefix: SqlValue[] = [workspacePrefix(workspaceId)];
    for (const name of [...this.readSnapshots.keys()]) {
      if (name.startsWith(workspacePrefix(workspaceId))) this.readSnapshots.delete(name);
    }
    this.db.run(`DELETE FROM doc_snapshot WHERE ${NAME_HAS_PREFIX}`, prefix);
    this.db.run(`DELETE FROM doc_update WHERE ${NAME_HAS_PREFIX}`, prefix);
    // The search tables are never mirrored: they go through the plain handle, inside the same transaction.
    this.indexDb.run('DELETE FROM search_fts WHERE workspace_id = ?', [workspaceId]);
    this.indexDb.run('DELETE FROM search_state WHERE workspace_id = ?', [workspaceId]);
    this.indexDb.run('DELETE FROM page_link WHERE workspace_id = ?', [workspaceId]);
    const stale = staleMetaAfterReplace(workspaceId);
    for (const key of stale.keys) this.db.run('DELETE FROM meta WHERE key = ?', [key]);
    for (const start of stale.prefixes) this.db.run('DELETE FROM meta WHERE substr(key, 1, length(?1)) = ?1', [start]);
  }

  private backupCodec(): BackupCodec {
    if (!this.options.backup) throw new Error('Backups are not available in this build');
    return this.options.backup;
  }
}

async function checkedBlob(
  hashArg: unknown,
  mimeArg: unknown,
  bytesArg: unknown,
): Promise<{ hash: string; mime: string; bytes: Uint8Array }> {
  const hash = requireHash(hashArg);
  const mime = requireText(mimeArg, 'mime type');
  const bytes = requireBytes(bytesArg, 'blob bytes');
  checkBlobSize(mime, bytes.byteLength);
  if ((await sha256Hex(bytes)) !== hash) throw new Error('blob hash does not match its content');
  return { hash, mime, bytes };
}
