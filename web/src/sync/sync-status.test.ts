import { describe, expect, it } from 'vitest';
import { syncStatus, syncStatusLabel, type StatusInputs } from './sync-status';

const base: StatusInputs = { unauthorized: false, tooOld: false, online: true, connected: true, errors: 0, busy: false, failures: 0 };

describe('syncStatus', () => {
  it.each<[string, Partial<StatusInputs>, string]>([
    ['all quiet', {}, 'synced'],
    ['busy', { busy: true }, 'syncing'],
    ['a document over the limit, even while busy', { errors: 1, busy: true }, 'error'],
    ['unauthorized before everything', { unauthorized: true, tooOld: true, online: false }, 'unauthorized'],
    ['too old before the network', { tooOld: true, online: false }, 'tooOld'],
    ['offline before the socket', { online: false, errors: 1 }, 'offline'],
    ['not yet connected, no failure', { connected: false }, 'connecting'],
    ['not connected after a failure', { connected: false, failures: 1 }, 'offline'],
    ['an error does not show while not connected', { connected: false, errors: 2 }, 'connecting'],
  ])('%s gives %s', (_label, change, expected) => {
    expect(syncStatus({ ...base, ...change })).toBe(expected);
  });
});

describe('syncStatusLabel', () => {
  it.each([
    ['synced', 0, null, 'Synced', 'ok'],
    ['syncing', 0, null, 'Syncing…', 'busy'],
    ['syncing', 1, null, 'Syncing 1 page…', 'busy'],
    ['syncing', 3, null, 'Syncing 3 pages…', 'busy'],
    ['syncing', 2, { done: 1, total: 6 }, 'Syncing 5 pages…', 'busy'],
    ['syncing', 4, { done: 5, total: 6 }, 'Syncing 4 pages…', 'busy'],
    ['syncing', 0, { done: 7, total: 6 }, 'Syncing…', 'busy'],
    ['connecting', 0, null, 'Connecting…', 'idle'],
    ['offline', 5, null, 'Offline: changes are saved on this device', 'warn'],
    ['unauthorized', 0, null, 'Sign in again to sync', 'warn'],
    ['tooOld', 0, null, 'Update to keep syncing', 'warn'],
    ['error', 0, null, "Some pages can't sync", 'danger'],
  ] as const)('%s with %i pending and progress %o reads "%s"', (status, pending, progress, label, tone) => {
    expect(syncStatusLabel(status, { pending, progress })).toMatchObject({ label, tone });
  });

  it('leads only the error to the sync settings', () => {
    expect(syncStatusLabel('error', { pending: 0, progress: null }).opensSync).toBe(true);
    expect(syncStatusLabel('offline', { pending: 0, progress: null }).opensSync).toBe(false);
  });
});
