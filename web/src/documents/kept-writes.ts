// Edits whose write failed after their manager was destroyed. They are not dropped: they wait here, per store and
// workspace, for the next manager of that workspace (which applies them again) or for the close hook's flush (which
// tries them once more and reports whether they were stored).
import * as Y from 'yjs';
import type { DocumentStore } from './store-port';

type ByName = Map<string, Uint8Array[]>;
const kept = new Map<DocumentStore, Map<string, ByName>>();

export function keepFailedWrite(store: DocumentStore, workspaceId: string, name: string, update: Uint8Array): void {
  let byWorkspace = kept.get(store);
  if (!byWorkspace) kept.set(store, (byWorkspace = new Map()));
  let byName = byWorkspace.get(workspaceId);
  if (!byName) byWorkspace.set(workspaceId, (byName = new Map()));
  const updates = byName.get(name) ?? [];
  updates.push(update);
  byName.set(name, updates);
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
