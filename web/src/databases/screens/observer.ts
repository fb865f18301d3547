// One live snapshot and one combined undo per database document, shared by every screen that shows it (the
// database page, inline blocks, daily tasks) and counted: the last one to let go stops watching. Screens listen to
// the whole snapshot, or to one row, which is told only when a transaction re-read that row.
import type * as Y from 'yjs';
import type { DatabaseSnapshot } from '../snapshot';
import { CombinedUndo, createDatabaseUndo } from '../undo';
import { createRowSource, watchDatabase, type DatabaseChange, type DatabaseWatch, type RowSource } from '../watch';

export interface DatabaseObserver {
  snapshot(): DatabaseSnapshot;
  /** Version keys: each rises when its part of the snapshot was read again. */
  readonly versions: DatabaseWatch['versions'];
  subscribe(listener: (change: DatabaseChange) => void): () => void;
  subscribeRow(rowId: string, listener: () => void): () => void;
}

interface Entry {
  source: RowSource;
  watch: DatabaseWatch;
  undo: CombinedUndo;
  dbUndo: Y.UndoManager;
  observer: DatabaseObserver;
  refs: number;
  stop: () => void;
}

const entries = new Map<Y.Doc, Entry>();

function open(dbDoc: Y.Doc, indexDoc: Y.Doc, dbId: string, indexUndo: Y.UndoManager): Entry {
  const source = createRowSource(indexDoc, dbId);
  const watch = watchDatabase(dbDoc, source);
  const dbUndo = createDatabaseUndo(dbDoc);
  const undo = new CombinedUndo([dbUndo, indexUndo]);
  const rowListeners = new Map<string, Set<() => void>>();
  const stop = watch.subscribe((change) => {
    for (const id of change.rowIds) for (const listener of rowListeners.get(id) ?? []) listener();
  });
  const observer: DatabaseObserver = {
    snapshot: () => watch.snapshot,
    versions: watch.versions,
    subscribe: (listener) => watch.subscribe(listener),
    subscribeRow(rowId, listener) {
      let set = rowListeners.get(rowId);
      if (!set) rowListeners.set(rowId, (set = new Set()));
      set.add(listener);
      return () => {
        set.delete(listener);
        if (set.size === 0) rowListeners.delete(rowId);
      };
    },
  };
  return { source, watch, undo, dbUndo, observer, refs: 0, stop };
}

export interface AcquiredDatabase {
  observer: DatabaseObserver;
  undo: CombinedUndo;
  release: () => void;
}

/** The shared observer and undo of a database document; call `release` once when done. */
export function acquireDatabase(dbDoc: Y.Doc, indexDoc: Y.Doc, dbId: string, indexUndo: Y.UndoManager): AcquiredDatabase {
  let entry = entries.get(dbDoc);
  if (!entry) {
    entry = open(dbDoc, indexDoc, dbId, indexUndo);
    entries.set(dbDoc, entry);
  }
  entry.refs += 1;
  const held = entry;
  let released = false;
  return {
    observer: held.observer,
    undo: held.undo,
    release() {
      if (released) return;
      released = true;
      held.refs -= 1;
      if (held.refs > 0) return;
      entries.delete(dbDoc);
      held.stop();
      held.watch.destroy();
      held.source.destroy();
      held.undo.destroy();
      held.dbUndo.destroy();
    },
  };
}
