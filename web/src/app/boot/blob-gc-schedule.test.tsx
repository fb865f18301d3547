// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import type { EvictionState, LocalStoreHandle, StoreMode, TabRole } from '../../store/client/local-store';
import { reactRootPerTest } from '../../testing/react-root';
import { useBlobGcSchedule } from './blob-gc-schedule';

const root = reactRootPerTest();
const MINUTE = 60_000;

/** A handle whose role the test changes; its store counts scans. */
function fakeHandle(mode: StoreMode, role: TabRole) {
  const listeners = new Set<(role: TabRole) => void>();
  let current = role;
  const store = {
    blobGcScan: vi.fn(async () => ({ status: 'ok' as const, toCheck: [] })),
    blobGcSweep: vi.fn(async () => ({ status: 'ok' as const, deleted: 0, freedBytes: 0 })),
    getMeta: async () => undefined,
  };
  const handle = {
    mode,
    store,
    role: () => current,
    onRoleChange: (listener: (role: TabRole) => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  } as unknown as LocalStoreHandle;
  const setRole = (next: TabRole) =>
    act(() => {
      current = next;
      listeners.forEach((l) => l(next));
    });
  return { handle, store, setRole };
}

const registry = { listWorkspaces: async () => [] } as unknown as WorkspaceRegistry;

function Probe({ handle, eviction }: { handle: LocalStoreHandle; eviction: EvictionState }) {
  useBlobGcSchedule(handle, registry, eviction);
  return null;
}

describe('the device clean-up schedule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: 'the owner tab of a lasting, healthy store', mode: 'persistent' as const, role: 'owner' as const, eviction: 'ok' as const, runs: 1 },
    { name: 'a follower tab', mode: 'persistent' as const, role: 'follower' as const, eviction: 'ok' as const, runs: 0 },
    { name: 'a store in memory', mode: 'memory' as const, role: 'owner' as const, eviction: 'ok' as const, runs: 0 },
    { name: 'an evicted store', mode: 'persistent' as const, role: 'owner' as const, eviction: 'evicted' as const, runs: 0 },
  ])('collects in $name only', async ({ mode, role, eviction, runs }) => {
    const t = fakeHandle(mode, role);
    root.render(<Probe handle={t.handle} eviction={eviction} />);
    await act(() => vi.advanceTimersByTimeAsync(MINUTE));
    expect(t.store.blobGcScan).toHaveBeenCalledTimes(runs);
  });

  it('stops when the tab stops owning the store, and starts again when it owns it again', async () => {
    const t = fakeHandle('persistent', 'owner');
    root.render(<Probe handle={t.handle} eviction="ok" />);
    await t.setRole('follower');
    await act(() => vi.advanceTimersByTimeAsync(2 * 60 * MINUTE));
    expect(t.store.blobGcScan).not.toHaveBeenCalled();
    await t.setRole('owner');
    await act(() => vi.advanceTimersByTimeAsync(MINUTE));
    expect(t.store.blobGcScan).toHaveBeenCalledTimes(1);
  });
});
