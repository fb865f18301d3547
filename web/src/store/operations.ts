// The data worker's operations, written once. Each row gives the code the worker runs (on the worker itself, which
// works before the database is open, or on its document store) and its marks:
//   writes    changes the store: refused by the page once the browser deleted the storage, and run at most once
//             per request key on the worker side;
//   tabs      the page's store calls: a follower may ask the owner tab for it. Every other operation is the owner
//             tab's own business (opening, store checks, housekeeping) and is never served to another tab;
//   transfer  the reply hands its byte arrays over instead of copying them;
//   keyInCommit  a write whose effects and request key are one transaction: run again under a done key it fails
//             at the key, so where a read costs a request of its own (a direct session) the lookup before it is left
//             out and the key's refusal answers with the stored reply.
// The argument and reply types are those of the row's code. The worker's dispatch, the page's typed calls, the set
// of writes and the set of operations served to other tabs all come from this table.
//
// A request is dispatched by looking its op up in a Map built from these rows, never on an object, so names such as
// "constructor" or "__proto__" reach nothing.

import type { BlobGcSweepArgs, ExportBackupOptions, ImportBackupOptions, QueryLimit, SearchOptions, StoreInit } from './protocol';
import type { DataWorker } from './worker/data-worker';
import type { DocStore } from './worker/doc-store';

interface Marks {
  writes?: true;
  tabs?: true;
  transfer?: true;
  keyInCommit?: true;
}

interface WorkerRow<A extends unknown[], R, M extends Marks> {
  on: 'worker';
  run(worker: DataWorker, ...args: A): R;
  marks: M;
}

interface StoreRow<A extends unknown[], R, M extends Marks> {
  on: 'store';
  run(store: DocStore, ...args: A): R;
  marks: M;
}

const onWorker = <A extends unknown[], R, const M extends Marks = Marks>(
  run: (worker: DataWorker, ...args: A) => R,
  marks = {} as M,
): WorkerRow<A, R, M> => ({ on: 'worker', run, marks });

const onStore = <A extends unknown[], R, const M extends Marks = Marks>(
  run: (store: DocStore, ...args: A) => R,
  marks = {} as M,
): StoreRow<A, R, M> => ({ on: 'store', run, marks });

// In the order the worker handles them.
const TABLE = {
  probe: onWorker((w, init?: StoreInit) => w.probe(init)),
  init: onWorker((w, init?: StoreInit) => w.init(init)),
  check: onWorker((w) => w.check()),
  flushMirror: onWorker((w, timeoutMs?: number) => w.flushMirror(timeoutMs), { tabs: true }),
  mirrorStatus: onWorker((w) => w.mirrorStatus()),
  loadDoc: onStore((s, name: string) => s.loadDoc(name), { tabs: true, transfer: true }),
  loadDocParts: onStore((s, name: string) => s.loadDocParts(name), { tabs: true, transfer: true }),
  appendUpdates: onStore((s, name: string, updates: Uint8Array[]) => s.appendUpdates(name, updates), {
    writes: true,
    tabs: true,
    keyInCommit: true,
  }),
  compactDoc: onStore((s, name: string, state: Uint8Array, seq: number) => s.compactDoc(name, state, seq), {
    writes: true,
    tabs: true,
  }),
  compactPending: onStore((s) => s.compactPending(), { writes: true }),
  markEvicted: onStore((s) => s.markEvicted()),
  deleteDoc: onStore((s, name: string) => s.deleteDoc(name), { writes: true, tabs: true }),
  deleteDocs: onStore((s, names: string[]) => s.deleteDocs(names), { writes: true, tabs: true }),
  listDocs: onStore((s, prefix: string) => s.listDocs(prefix), { tabs: true }),
  getMeta: onStore((s, key: string) => s.getMeta(key), { tabs: true }),
  setMeta: onStore((s, key: string, value: unknown) => s.setMeta(key, value), { writes: true, tabs: true }),
  putBlob: onStore((s, hash: string, mime: string, bytes: Uint8Array) => s.putBlob(hash, mime, bytes), {
    writes: true,
    tabs: true,
  }),
  getBlob: onStore((s, hash: string) => s.getBlob(hash), { tabs: true }),
  blobInfo: onStore((s, hash: string) => s.blobInfo(hash)),
  hasBlob: onStore((s, hash: string) => s.hasBlob(hash), { tabs: true }),
  deleteBlob: onStore((s, hash: string) => s.deleteBlob(hash), { writes: true, tabs: true }),
  blobGcScan: onStore((s) => s.blobGcScan(), { tabs: true }),
  blobGcSweep: onStore((s, args: BlobGcSweepArgs) => s.blobGcSweep(args), { writes: true, tabs: true }),
  blobStats: onStore((s) => s.blobStats(), { tabs: true }),
  search: onStore((s, workspaceId: string, query: string, options?: SearchOptions) => s.indexer.search(workspaceId, query, options), {
    tabs: true,
  }),
  searchStats: onStore((s) => s.searchStats(), { tabs: true }),
  backlinks: onStore(
    (s, workspaceId: string, targetId: string, options?: QueryLimit) => s.indexer.backlinks(workspaceId, targetId, options),
    { tabs: true },
  ),
  unlinkedMentions: onStore(
    (s, workspaceId: string, pageId: string, options?: QueryLimit) => s.indexer.unlinkedMentions(workspaceId, pageId, options),
    { tabs: true },
  ),
  linkGraph: onStore((s, workspaceId: string) => s.indexer.linkGraph(workspaceId), { tabs: true }),
  linksSeq: onStore((s, workspaceId: string) => s.indexer.linksSeq(workspaceId), { tabs: true }),
  exportBackup: onStore((s, workspaceId: string, options?: ExportBackupOptions) => s.exportBackup(workspaceId, options), {
    tabs: true,
  }),
  importBackup: onStore((s, file: Uint8Array | Blob, options: ImportBackupOptions) => s.importBackup(file, options), {
    writes: true,
    tabs: true,
  }),
  // The first pass runs on after the reply.
  indexStart: onStore((s) => void s.indexer.start().catch(() => {})),
  indexFlush: onStore((s) => s.indexer.flush()),
  indexStartAndWait: onStore((s) => s.indexer.start()),
  indexHasCachedSession: onStore((s, workspaceId: string) => s.indexer.hasCachedIndex(workspaceId)),
};

type Table = typeof TABLE;

export type WorkerOp = keyof Table;
export type OpArgs<K extends WorkerOp> = Parameters<Table[K]['run']> extends [unknown, ...infer A] ? A : never;
export type OpResult<K extends WorkerOp> = Awaited<ReturnType<Table[K]['run']>>;
/** The operations another tab may ask the owner for: the page's store calls. */
export type TabOp = { [K in WorkerOp]: Table[K]['marks'] extends { tabs: true } ? K : never }[WorkerOp];

/** One row as the dispatch sees it: arguments come from a message, so they are checked by the code they reach. */
export type Operation =
  | { on: 'worker'; run(worker: DataWorker, ...args: unknown[]): unknown; marks: Marks }
  | { on: 'store'; run(store: DocStore, ...args: unknown[]): unknown; marks: Marks };

export const OPERATIONS: ReadonlyMap<string, Operation> = new Map<string, Operation>(Object.entries(TABLE));

const named = (mark: keyof Marks) => new Set([...OPERATIONS].filter(([, row]) => row.marks[mark]).map(([name]) => name));

/** Operations that change the store. */
export const WRITE_OPS: ReadonlySet<string> = named('writes');
/** Operations the owner tab serves to other tabs. */
export const TAB_OPS: ReadonlySet<string> = named('tabs');
