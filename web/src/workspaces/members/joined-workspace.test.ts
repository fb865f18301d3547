import { describe, expect, it } from 'vitest';
import { FakeStore } from '../../documents/testing/fake-store';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { listJoinedWorkspace } from './joined-workspace';

const direct = <T>(_: string, work: () => Promise<T>) => work();
const joined = { id: 'w9', name: 'Team', role: 'viewer' as const };

describe('listJoinedWorkspace', () => {
  it('lists the joined workspace from the invite when the server list cannot be read', async () => {
    const store = new FakeStore();
    const registry = createWorkspaceRegistry(store, { withLock: direct });
    await listJoinedWorkspace({ store, registry, accountId: 'a1', workspace: joined, list: async () => Promise.reject(new Error('offline')) });
    expect(await registry.listWorkspaces()).toEqual([expect.objectContaining({ id: 'w9', name: 'Team', server: true, accountId: 'a1', role: 'viewer' })]);
  });

  it('takes the entry from the server list when it answers', async () => {
    const store = new FakeStore();
    const registry = createWorkspaceRegistry(store, { withLock: direct });
    const list = async () => [{ id: 'w9', name: 'Renamed', createdAt: '2026-01-01T00:00:00Z', role: 'member' as const }];
    await listJoinedWorkspace({ store, registry, accountId: 'a1', workspace: joined, list });
    expect(await registry.listWorkspaces()).toEqual([expect.objectContaining({ id: 'w9', name: 'Renamed', role: 'member' })]);
  });
});
