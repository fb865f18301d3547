// The worker's operation table: the one list of names a request may name, each with the code it runs. A request is
// dispatched by looking its op up in this Map, never on an object, so names such as "constructor" or "__proto__"
// reach nothing. To add an operation, add a row here (and its types in ../protocol.ts).

import type { WorkerOp } from '../protocol';
import type { DataWorker } from './data-worker';
import type { DocStore } from './doc-store';

type Args = readonly unknown[];

export type Operation =
  /** Works before the database is open. */
  | { kind: 'worker'; run(worker: DataWorker, args: Args): unknown }
  /** Waits for init and needs its document store. */
  | { kind: 'store'; run(store: DocStore, args: Args): unknown; transfer?: true };

const worker = (run: (worker: DataWorker, args: Args) => unknown): Operation => ({ kind: 'worker', run });
const store = (run: (store: DocStore, args: Args) => unknown): Operation => ({ kind: 'store', run });
/** Replies of these hand their byte arrays over instead of copying them. */
const storeTransfer = (run: (store: DocStore, args: Args) => unknown): Operation => ({ kind: 'store', run, transfer: true });

/* eslint-disable @typescript-eslint/no-explicit-any -- arguments are checked by the store methods themselves */
const ROWS: [WorkerOp, Operation][] = [
  ['probe', worker((w, [init]) => w.probe(init as any))],
  ['init', worker((w, [init]) => w.init(init as any))],
  ['check', worker((w) => w.check())],
  ['flushMirror', worker((w, [timeoutMs]) => w.flushMirror(timeoutMs as any))],
  ['mirrorStatus', worker((w) => w.mirrorStatus())],
  ['loadDoc', storeTransfer((s, [name]) => s.loadDoc(name as any))],
  ['loadDocParts', storeTransfer((s, [name]) => s.loadDocParts(name as any))],
  ['appendUpdates', store((s, [name, updates]) => s.appendUpdates(name as any, updates as any))],
  ['compactDoc', store((s, [name, state, seq]) => s.compactDoc(name as any, state as any, seq as any))],
  ['compactPending', store((s) => s.compactPending())],
  ['markEvicted', store((s) => s.markEvicted())],
  ['deleteDoc', store((s, [name]) => s.deleteDoc(name as any))],
  ['listDocs', store((s, [prefix]) => s.listDocs(prefix as any))],
  ['getMeta', store((s, [key]) => s.getMeta(key as any))],
  ['setMeta', store((s, [key, value]) => s.setMeta(key as any, value))],
  ['putBlob', store((s, [hash, mime, bytes]) => s.putBlob(hash as any, mime as any, bytes as any))],
  ['getBlob', store((s, [hash]) => s.getBlob(hash as any))],
  ['blobInfo', store((s, [hash]) => s.blobInfo(hash as any))],
  ['hasBlob', store((s, [hash]) => s.hasBlob(hash as any))],
  ['deleteBlob', store((s, [hash]) => s.deleteBlob(hash as any))],
  ['blobGcScan', store((s) => s.blobGcScan())],
  ['blobGcSweep', store((s, [args]) => s.blobGcSweep(args as any))],
  ['blobStats', store((s) => s.blobStats())],
  ['search', store((s, [ws, query, options]) => s.indexer.search(ws as any, query as any, options as any))],
  ['searchStats', store((s) => s.searchStats())],
  ['backlinks', store((s, [ws, target, options]) => s.indexer.backlinks(ws as any, target as any, options as any))],
  ['unlinkedMentions', store((s, [ws, page, options]) => s.indexer.unlinkedMentions(ws as any, page as any, options as any))],
  ['linkGraph', store((s, [ws]) => s.indexer.linkGraph(ws as any))],
  ['linksSeq', store((s, [ws]) => s.indexer.linksSeq(ws as any))],
  ['exportBackup', store((s, [ws, options]) => s.exportBackup(ws as any, options as any))],
  ['importBackup', store((s, [file, options]) => s.importBackup(file as any, options as any))],
  ['indexStart', store((s) => void s.indexer.start().catch(() => {}))],
  ['indexFlush', store((s) => s.indexer.flush())],
  ['indexStartAndWait', store((s) => s.indexer.start())],
  ['indexHasCachedSession', store((s, [ws]) => s.indexer.hasCachedIndex(ws as any))],
];
/* eslint-enable @typescript-eslint/no-explicit-any */

export const OPERATIONS: ReadonlyMap<string, Operation> = new Map(ROWS);
