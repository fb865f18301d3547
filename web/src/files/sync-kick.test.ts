import { describe, expect, it } from 'vitest';
import { observable } from '../documents/observable';
import type { SyncStatus } from '../sync/sync-status';
import { pokeOnSync } from './sync-kick';

describe('the upload queue and the sync status', () => {
  it.each<[string, SyncStatus, SyncStatus[], number]>([
    ['the first connect', 'connecting', ['syncing', 'synced'], 2],
    ['back from offline straight to synced', 'offline', ['synced'], 1],
    ['going offline and failing', 'synced', ['offline', 'error', 'unauthorized'], 0],
    ['the same status again', 'synced', ['synced', 'synced'], 0],
    ['a dropped socket that comes back', 'synced', ['offline', 'connecting', 'syncing'], 1],
  ])('%s', (_case, start, steps, pokes) => {
    const status = observable<SyncStatus>(start);
    let count = 0;
    pokeOnSync(status, () => (count += 1));
    for (const step of steps) status.set(step);
    expect(count).toBe(pokes);
  });

  it('stops poking once the workspace is gone', () => {
    const status = observable<SyncStatus>('offline');
    let count = 0;
    const stop = pokeOnSync(status, () => (count += 1));
    stop();
    status.set('synced');
    expect(count).toBe(0);
  });
});
