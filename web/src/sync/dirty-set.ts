// The documents of a workspace that hold local changes the server has not confirmed, kept in the store's meta so
// that they survive a reload and are shared by every tab of the store. Each tab keeps a copy in memory; every change
// of the stored list is a read-modify-write under one Web Lock, run one after the other, so two tabs marking
// different names at the same moment both end up stored.
import { browserLock, type WithLock } from '../documents/workspace-registry';
import { observable, type Observable } from '../documents/observable';
import { SYNC_DIRTY_LOCK_PREFIX } from '../model/names/lock-names';
import { SYNC_DIRTY_PREFIX } from '../model/names/meta-keys';
import type { MetaStore } from '../documents/store-port';

export interface DirtySet {
  /** Resolves once the stored list has been read into memory. */
  readonly ready: Promise<void>;
  names(): string[];
  has(name: string): boolean;
  mark(name: string): void;
  clear(name: string): void;
  readonly count: Observable<number>;
  /** Resolves when every queued write has finished. */
  settled(): Promise<void>;
}

function readList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((name): name is string => typeof name === 'string') : [];
}

export function createDirtySet(store: MetaStore, workspaceId: string, withLock: WithLock = browserLock): DirtySet {
  const key = SYNC_DIRTY_PREFIX + workspaceId;
  const lock = SYNC_DIRTY_LOCK_PREFIX + workspaceId;
  const memory = new Set<string>();
  const count = observable(0);
  let queue: Promise<void> = Promise.resolve();
  let outstanding = 0;

  function adopt(names: Iterable<string>): void {
    memory.clear();
    for (const name of names) memory.add(name);
    count.set(memory.size);
  }

  function write(name: string, present: boolean): void {
    outstanding++;
    const run = () =>
      withLock(lock, async () => {
        const stored = new Set(readList(await store.getMeta(key)));
        for (const held of memory) stored.add(held);
        if (present) stored.add(name);
        else stored.delete(name);
        await store.setMeta(key, [...stored]);
        return stored;
      });
    queue = queue
      .then(run)
      .then(
        (stored) => {
          // Only the last write of a run adopts the stored list: an earlier one would undo the later names here.
          if (--outstanding === 0) adopt(stored);
        },
        (error: unknown) => {
          outstanding--;
          console.error('Sync dirty list write failed', error);
        },
      );
  }

  const ready = (async () => {
    const stored = await withLock(lock, async () => readList(await store.getMeta(key)));
    if (outstanding === 0) adopt([...stored, ...memory]);
  })();

  return {
    ready,
    names: () => [...memory],
    has: (name) => memory.has(name),
    mark(name) {
      if (memory.has(name)) return;
      memory.add(name);
      count.set(memory.size);
      write(name, true);
    },
    clear(name) {
      if (!memory.has(name)) return;
      memory.delete(name);
      count.set(memory.size);
      write(name, false);
    },
    count,
    settled: () => queue,
  };
}
