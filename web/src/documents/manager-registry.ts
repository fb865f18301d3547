// The lifetime of this page's document managers, held in one place. A workspace's manager is shared by every
// screen that acquired it; when the last one releases it, it is parked, so the next screen of that workspace takes
// it with its documents loaded instead of loading everything again (the start resolution and a new workspace park
// theirs the same way). A parked manager nobody takes in time is destroyed. Edits whose write failed after their
// manager was destroyed are not dropped: they wait here, per store and workspace, for the next manager of that
// workspace (which applies them again) or for the close hook's flush (which tries them once more).
//
// Managers are known here only by what the registry does with them, so the document manager can keep its failed
// writes here without the two modules importing each other.
import * as Y from 'yjs';
import type { DocumentStore } from './store-port';

/** How long a parked manager waits for its next screen. */
export const PARK_MS = 10000;

export interface HeldManager {
  destroy(): void;
}

export interface ManagerOptions {
  store: DocumentStore;
  workspaceId: string;
}

interface Shared {
  manager: HeldManager;
  users: number;
}

interface Parked {
  manager: HeldManager;
  timer: ReturnType<typeof setTimeout>;
}

type ByName = Map<string, Uint8Array[]>;

const shared = new Map<string, Shared>();
const parked = new Map<string, Parked>();
const kept = new Map<DocumentStore, Map<string, ByName>>();

/**
 * The workspace's manager for one more user: the one already shared, else the parked one, else a new one from
 * `create`. Every manager of a workspace comes from the same kind of `create`, so the one handed back is an `M`.
 */
export function acquireDocManager<M extends HeldManager>(
  store: DocumentStore,
  workspaceId: string,
  create: (options: ManagerOptions) => M,
): M {
  let entry = shared.get(workspaceId);
  if (!entry) {
    entry = { manager: takeDocManager(workspaceId) ?? create({ store, workspaceId }), users: 0 };
    shared.set(workspaceId, entry);
  }
  entry.users++;
  return entry.manager as M;
}

/** One user fewer; the last one's release parks the manager. A manager that is not the shared one is ignored. */
export function releaseDocManager(workspaceId: string, manager: HeldManager): void {
  const entry = shared.get(workspaceId);
  if (!entry || entry.manager !== manager) return;
  entry.users--;
  if (entry.users > 0) return;
  shared.delete(workspaceId);
  parkDocManager(workspaceId, manager, PARK_MS);
}

/** Keeps `manager` for the next taker; one not taken within `ttl` ms is destroyed, as is one parked before it. */
export function parkDocManager(workspaceId: string, manager: HeldManager, ttl = PARK_MS): void {
  const previous = parked.get(workspaceId);
  if (previous) {
    clearTimeout(previous.timer);
    if (previous.manager !== manager) previous.manager.destroy();
  }
  const timer = setTimeout(() => {
    if (parked.get(workspaceId)?.manager !== manager) return;
    parked.delete(workspaceId);
    manager.destroy();
  }, ttl);
  parked.set(workspaceId, { manager, timer });
}

export function takeDocManager(workspaceId: string): HeldManager | undefined {
  const entry = parked.get(workspaceId);
  if (!entry) return undefined;
  clearTimeout(entry.timer);
  parked.delete(workspaceId);
  return entry.manager;
}

export function keepFailedWrite(store: DocumentStore, workspaceId: string, name: string, update: Uint8Array): void {
  let byWorkspace = kept.get(store);
  if (!byWorkspace) kept.set(store, (byWorkspace = new Map()));
  let byName = byWorkspace.get(workspaceId);
  if (!byName) byWorkspace.set(workspaceId, (byName = new Map()));
  const updates = byName.get(name) ?? [];
  updates.push(update);
  byName.set(name, updates);
}

/** Forgets the kept edits of these documents of a workspace, in every store. */
export function dropFailedWrites(workspaceId: string, names: readonly string[]): void {
  for (const byWorkspace of kept.values()) {
    const byName = byWorkspace.get(workspaceId);
    for (const name of names) byName?.delete(name);
  }
}

/** Removes and returns the kept edits of one workspace, one merged update per document. */
export function takeFailedWrites(store: DocumentStore, workspaceId: string): Map<string, Uint8Array> {
  const byWorkspace = kept.get(store);
  const byName = byWorkspace?.get(workspaceId);
  const taken = new Map<string, Uint8Array>();
  if (!byWorkspace || !byName) return taken;
  byWorkspace.delete(workspaceId);
  if (byWorkspace.size === 0) kept.delete(store);
  for (const [name, updates] of byName) taken.set(name, merge(updates));
  return taken;
}

/** Writes every kept edit once more; true when nothing is left unwritten. */
export async function retryFailedWrites(): Promise<boolean> {
  const attempts: Promise<boolean>[] = [];
  for (const store of [...kept.keys()]) {
    for (const workspaceId of [...(kept.get(store)?.keys() ?? [])]) {
      for (const [name, update] of takeFailedWrites(store, workspaceId)) {
        attempts.push(
          store.appendUpdates(name, [update]).then(
            () => true,
            () => {
              keepFailedWrite(store, workspaceId, name, update);
              return false;
            },
          ),
        );
      }
    }
  }
  const results = await Promise.all(attempts);
  return results.every(Boolean);
}

/** Every kept edit, of every store and workspace. */
export function keptUpdates(): Uint8Array[] {
  return [...kept.values()].flatMap((byWorkspace) => [...byWorkspace.values()].flatMap((byName) => [...byName.values()].flat()));
}

export function hasFailedWrites(): boolean {
  return kept.size > 0;
}

function merge(updates: Uint8Array[]): Uint8Array {
  return updates.length === 1 ? updates[0] : Y.mergeUpdates(updates);
}
