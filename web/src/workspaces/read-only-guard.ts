// Refuses this person's edits on the documents of a read-only workspace. Yjs announces a transaction before it runs
// its body, outside the body's try: a refusal there has to take the half-opened transaction down itself, or the
// document keeps it as its current transaction and every later change on it goes astray.
import type * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import { passesReadOnly } from '../documents/origins';

export class ReadOnlyWorkspaceError extends Error {
  override readonly name = 'ReadOnlyWorkspaceError';
  constructor() {
    super('This workspace is read-only until you sign in again');
  }
}

interface OpenTransactions {
  _transaction: Y.Transaction | null;
  _transactionCleanups: Y.Transaction[];
}

const guarded = new WeakMap<Y.Doc, number>();
/** Documents whose shared types are being looked up right now. */
const reading = new WeakMap<Y.Doc, number>();

/**
 * Looking a shared type up for the first time (`getArray`, `getXmlFragment`) runs an empty insert in a transaction
 * of origin null. It changes nothing, and a reader must not fail on it, so those pass.
 */
function letLookupsThrough(doc: Y.Doc): void {
  if (reading.has(doc)) return;
  reading.set(doc, 0);
  const get = doc.get.bind(doc) as (...args: unknown[]) => unknown;
  (doc as unknown as { get: (...args: unknown[]) => unknown }).get = (...args) => {
    reading.set(doc, (reading.get(doc) ?? 0) + 1);
    try {
      return get(...args);
    } finally {
      reading.set(doc, (reading.get(doc) ?? 1) - 1);
    }
  };
}

/** Whether edits of `doc` are refused now; writes nobody asked for (the visit record) are skipped on it. */
export function isReadOnlyGuarded(doc: Y.Doc): boolean {
  return (guarded.get(doc) ?? 0) > 0;
}

export function installReadOnlyGuard(doc: Y.Doc): () => void {
  letLookupsThrough(doc);
  const refuse = (transaction: Y.Transaction) => {
    if (passesReadOnly(transaction.origin) || (reading.get(doc) ?? 0) > 0) return;
    const open = doc as unknown as OpenTransactions;
    if (open._transaction === transaction) open._transaction = null;
    const at = open._transactionCleanups.lastIndexOf(transaction);
    if (at >= 0) open._transactionCleanups.splice(at, 1);
    throw new ReadOnlyWorkspaceError();
  };
  doc.on('beforeTransaction', refuse);
  guarded.set(doc, (guarded.get(doc) ?? 0) + 1);
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    doc.off('beforeTransaction', refuse);
    guarded.set(doc, (guarded.get(doc) ?? 1) - 1);
  };
}

/**
 * Guards every document the manager holds or opens from now on, but `writable` (the viewer's own user document:
 * favourites, pins and recent pages stay theirs).
 */
export function guardManager(docs: DocManager, writable: string | null): () => void {
  const removers: Array<() => void> = [];
  const stopOpen = docs.onOpen((name, doc) => {
    if (name !== writable) removers.push(installReadOnlyGuard(doc));
  });
  return () => {
    stopOpen();
    removers.splice(0).forEach((remove) => remove());
  };
}
