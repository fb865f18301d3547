// Uploads wait while the workspace's connection is down; once it comes back (syncing, then synced) the queue is
// poked so files put in meanwhile go up without waiting for its own timer.
import type { Observable } from '../documents/observable';
import type { SyncStatus } from '../sync/sync-status';

export function pokeOnSync(status: Observable<SyncStatus>, poke: () => void): () => void {
  return status.subscribe((next) => {
    if (next === 'syncing' || next === 'synced') poke();
  });
}
