// The blob collector: deletes blobs that no document refers to any more, after a grace period that is shorter once
// the server is known to hold the file. A scan finds the unreferenced blobs and marks them; a sweep soon after it
// deletes the marked ones whose time has come. Everything the store writes between the two is re-read by the sweep,
// so a blob put back into a page in the meantime is kept.

import * as Y from 'yjs';
import { findBlobRefs } from '../../model/blob-ref';
import { WORKSPACE_DOCS_PREFIX, workspaceIdOf } from '../../model/doc-name';
import {
  BLOB_FAILED_PREFIX,
  BLOB_GC_LAST_RUN_KEY as LAST_RUN_KEY,
  BLOB_GC_MARKS_KEY as MARKS_KEY,
  BLOB_GC_SEEN_KEY as SEEN_KEY,
  BLOB_PENDING_PREFIX,
} from '../../model/names/meta-keys';
import type { BlobGcScanResult, BlobGcSweepArgs, BlobGcSweepResult, BlobStats } from '../protocol';

export const GRACE_UNCONFIRMED_MS = 2592000000; // 30 days
export const GRACE_CONFIRMED_MS = 604800000; // 7 days
export const SCAN_STALE_MS = 600000; // 10 minutes
const YIELD_EVERY_MS = 12;

export interface BlobMark {
  since: number;
  ws?: string[];
  server?: number;
}

/** What the collector reads and writes; the document store and the memory store each provide one. */
export interface CollectorSource {
  clock(): number;
  listDocs(prefix: string): string[];
  loadDoc(name: string): Uint8Array | null;
  getMeta(key: string): unknown;
  setMeta(key: string, value: unknown): void;
  /** Every `meta` row whose key starts with the prefix, values parsed; unreadable values are left out. */
  metaWithPrefix(prefix: string): [string, unknown][];
  listBlobs(): { hash: string; size: number }[];
  /** Deletes the blobs in one transaction. */
  deleteBlobs(hashes: string[]): void;
}


function plainObject(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function readMarks(source: CollectorSource): Map<string, BlobMark> {
  const marks = new Map<string, BlobMark>();
  for (const [hash, mark] of Object.entries(plainObject(source.getMeta(MARKS_KEY)))) {
    if (typeof mark === 'object' && mark !== null && typeof (mark as BlobMark).since === 'number') {
      marks.set(hash, mark as BlobMark);
    }
  }
  return marks;
}

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The references that live content of a document holds; deleted content is dropped by a fresh encode. */
function liveRefs(state: Uint8Array, found: Set<string>): Set<string> {
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, state);
    return findBlobRefs(Y.encodeStateAsUpdate(doc), found);
  } finally {
    doc.destroy();
  }
}

export class BlobCollector {
  private running: Promise<BlobGcScanResult> | null = null;
  private lastScan: number | null = null;
  // Documents written since a scan started; null while no scan has run.
  private touched: Set<string> | null = null;

  constructor(private readonly source: CollectorSource) {}

  scan(): Promise<BlobGcScanResult> {
    this.running ??= this.runScan().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async runScan(): Promise<BlobGcScanResult> {
    const { source } = this;
    this.lastScan = null;
    this.touched = new Set();
    const referenced = new Map<string, Set<string>>();
    let lastYield = Date.now();
    for (const name of source.listDocs(WORKSPACE_DOCS_PREFIX)) {
      try {
        const state = source.loadDoc(name);
        if (state) {
          const ws = workspaceIdOf(name);
          for (const hash of liveRefs(state, new Set())) {
            let set = referenced.get(hash);
            if (!set) referenced.set(hash, (set = new Set()));
            set.add(ws);
          }
        }
      } catch {
        return { status: 'failed' };
      }
      if (Date.now() - lastYield >= YIELD_EVERY_MS) {
        await yieldToEventLoop();
        lastYield = Date.now();
      }
    }

    const now = source.clock();
    const stored = source.listBlobs();
    const oldMarks = readMarks(source);
    const oldSeen = plainObject(source.getMeta(SEEN_KEY));
    const seen: [string, string[]][] = [];
    const marks: [string, BlobMark][] = [];
    for (const { hash } of stored) {
      const users = referenced.get(hash);
      if (users) {
        seen.push([hash, [...users].sort()]);
        continue;
      }
      const before = oldSeen[hash];
      const ws = Array.isArray(before) ? before.filter((w): w is string => typeof w === 'string') : [];
      marks.push([hash, oldMarks.get(hash) ?? (ws.length > 0 ? { since: now, ws } : { since: now })]);
    }
    const toCheck = marks.filter(([, mark]) => mark.server === undefined).map(([hash, mark]) => ({ hash, ws: mark.ws ?? [] }));

    source.setMeta(SEEN_KEY, Object.fromEntries(seen));
    source.setMeta(MARKS_KEY, Object.fromEntries(marks));
    source.setMeta(LAST_RUN_KEY, now);
    this.lastScan = now;
    return { status: 'ok', toCheck };
  }

  sweep({ confirmed, freeNow, keep, purge }: BlobGcSweepArgs): BlobGcSweepResult {
    const { source } = this;
    const now = source.clock();
    if (this.lastScan === null || now - this.lastScan >= SCAN_STALE_MS) return { status: 'stale' };

    const marks = readMarks(source);
    for (const hash of confirmed ?? []) {
      const mark = marks.get(hash);
      if (mark && mark.server === undefined) mark.server = now;
    }

    const touched = this.touched ?? new Set<string>();
    while (touched.size > 0) {
      const [name] = touched;
      touched.delete(name);
      let state: Uint8Array | null = null;
      try {
        state = source.loadDoc(name);
      } catch {
        // an unreadable document holds nothing it could show
      }
      if (state) for (const hash of findBlobRefs(state)) marks.delete(hash);
    }

    // The store cannot see edits still waiting in a page (queued, being written, or failing): the caller names
    // the blobs they refer to, and those stay like the ones waiting for upload.
    const waiting = this.blobsWaitingForUpload();
    for (const hash of keep ?? []) waiting.add(hash);
    const stored = new Map(source.listBlobs().map((b) => [b.hash, b.size]));
    const purged = new Set(purge ?? []);
    const doomed: string[] = [];
    let freedBytes = 0;
    for (const [hash, mark] of marks) {
      const size = stored.get(hash);
      if (size === undefined) {
        marks.delete(hash);
        continue;
      }
      if (waiting.has(hash)) continue;
      const age = now - mark.since;
      const due =
        purged.has(hash) || age >= GRACE_UNCONFIRMED_MS || (mark.server !== undefined && (age >= GRACE_CONFIRMED_MS || freeNow === true));
      if (due) {
        doomed.push(hash);
        freedBytes += size;
      }
    }
    if (doomed.length > 0) source.deleteBlobs(doomed);
    for (const hash of doomed) marks.delete(hash);
    source.setMeta(MARKS_KEY, Object.fromEntries(marks));
    this.touched = new Set();
    return { status: 'ok', deleted: doomed.length, freedBytes };
  }

  private blobsWaitingForUpload(): Set<string> {
    const waiting = new Set<string>();
    for (const [, value] of this.source.metaWithPrefix(BLOB_PENDING_PREFIX)) {
      if (Array.isArray(value)) for (const hash of value) if (typeof hash === 'string') waiting.add(hash);
    }
    for (const [, value] of this.source.metaWithPrefix(BLOB_FAILED_PREFIX)) {
      for (const hash of Object.keys(plainObject(value))) waiting.add(hash);
    }
    return waiting;
  }

  stats(): BlobStats {
    const stored = this.source.listBlobs();
    const sizes = new Map(stored.map((b) => [b.hash, b.size]));
    let unused = 0;
    let unusedBytes = 0;
    let nextDeleteAt: number | null = null;
    for (const [hash, mark] of readMarks(this.source)) {
      const size = sizes.get(hash);
      if (size === undefined) continue;
      unused += 1;
      unusedBytes += size;
      const at = mark.since + (mark.server !== undefined ? GRACE_CONFIRMED_MS : GRACE_UNCONFIRMED_MS);
      if (nextDeleteAt === null || at < nextDeleteAt) nextDeleteAt = at;
    }
    return {
      count: stored.length,
      bytes: stored.reduce((sum, b) => sum + b.size, 0),
      unused,
      unusedBytes,
      nextDeleteAt,
    };
  }

  /** Remembers a written document for the next sweep, once a scan has started. */
  touch(name: string): void {
    this.touched?.add(name);
  }

  /** A blob stored again is in use again. */
  clearMark(hash: string): void {
    const marks = plainObject(this.source.getMeta(MARKS_KEY));
    if (!Object.hasOwn(marks, hash)) return;
    const rest = Object.entries(marks).filter(([key]) => key !== hash);
    this.source.setMeta(MARKS_KEY, Object.fromEntries(rest));
  }
}
