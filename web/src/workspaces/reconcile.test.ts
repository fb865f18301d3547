import { describe, expect, it, vi } from 'vitest';
import { FakeStore } from '../documents/testing/fake-store';
import { createWorkspaceRegistry, type LocalWorkspace, type WorkspaceInput } from '../documents/workspace-registry';
import { isSignedOut, reconcileServerWorkspaces, setSignedOut, workspacesOfAccount } from './reconcile';
import type { ServerWorkspace } from './server-workspaces';

const direct = <T>(_: string, work: () => Promise<T>) => work();
const NOW = 1_800_000_000_000;

async function setup(entries: WorkspaceInput[]) {
  const store = new FakeStore();
  const registry = createWorkspaceRegistry(store, { withLock: direct, now: () => NOW });
  for (const entry of entries) await registry.addWorkspace(entry);
  const markHealthy = vi.fn();
  const run = (list: ServerWorkspace[] | Error, accountId = 'A') =>
    reconcileServerWorkspaces(store, registry, accountId, () => (list instanceof Error ? Promise.reject(list) : Promise.resolve(list)), {
      now: () => NOW,
      markHealthy,
    });
  const byId = async () => new Map((await registry.listWorkspaces()).map((entry) => [entry.id, entry]));
  return { store, registry, run, byId, markHealthy };
}

const server = (id: string, role: ServerWorkspace['role'] = 'member', createdAt = '2026-03-01T10:00:00.000Z'): ServerWorkspace => ({
  id,
  name: 'Server ' + id,
  createdAt,
  role,
});

describe('reconciling the server list of account A', () => {
  it('adds, removes, re-roles and leaves alone each kind of local entry', async () => {
    const t = await setup([
      { id: 'W2', name: 'Two', createdAt: 2, server: true, accountId: 'A', role: 'member' },
      { id: 'W3', name: 'Three', createdAt: 3 },
      { id: 'W4', name: 'Four', createdAt: 4, server: true, accountId: 'A', role: 'member' },
      { id: 'W5', name: 'Five', createdAt: 5, server: true, accountId: 'B', role: 'owner' },
      { id: 'W6', name: 'Six', createdAt: 6, server: true },
    ]);
    await setSignedOut(t.store, true);
    const result = await t.run([server('W1', 'owner', 'garbage'), server('W2', 'admin'), server('W3'), server('W5', 'viewer'), server('W6', 'viewer')]);

    expect(result).toEqual({ added: ['W1'], removed: ['W4'] });
    const rows = await t.byId();
    const expected: Record<string, LocalWorkspace> = {
      W1: { id: 'W1', name: 'Server W1', createdAt: NOW, server: true, accountId: 'A', role: 'owner' },
      W2: { id: 'W2', name: 'Two', createdAt: 2, server: true, accountId: 'A', role: 'admin' },
      W3: { id: 'W3', name: 'Three', createdAt: 3 },
      W4: { id: 'W4', name: 'Four', createdAt: 4, server: true, accountId: 'A', role: 'member', removed: true },
      W5: { id: 'W5', name: 'Five', createdAt: 5, server: true, accountId: 'B', role: 'owner' },
      W6: { id: 'W6', name: 'Six', createdAt: 6, server: true, accountId: 'A', role: 'viewer' },
    };
    for (const [id, entry] of Object.entries(expected)) expect(rows.get(id), id).toEqual(entry);
    expect(await isSignedOut(t.store)).toBe(false);
    expect(t.markHealthy).toHaveBeenCalledTimes(1);
  });

  it('takes a parsable server time for a new entry', async () => {
    const t = await setup([]);
    await t.run([server('W1')]);
    expect((await t.byId()).get('W1')?.createdAt).toBe(Date.parse('2026-03-01T10:00:00.000Z'));
  });

  it('changes nothing when the list cannot be fetched', async () => {
    const t = await setup([{ id: 'W4', name: 'Four', server: true, accountId: 'A', role: 'member' }]);
    await setSignedOut(t.store, true);
    const before = await t.registry.listWorkspaces();
    await expect(t.run(new Error('offline'))).rejects.toThrow('offline');
    expect(await t.registry.listWorkspaces()).toEqual(before);
    expect(await isSignedOut(t.store)).toBe(true);
    expect(t.markHealthy).not.toHaveBeenCalled();
  });

  it('clears the removed mark of a workspace the account regained, and counts no removal twice', async () => {
    const t = await setup([{ id: 'W4', name: 'Four', server: true, accountId: 'A', role: 'member' }]);
    expect(await t.run([])).toEqual({ added: [], removed: ['W4'] });
    expect(await t.run([])).toEqual({ added: [], removed: [] });
    expect((await t.byId()).get('W4')?.removed).toBe(true);
    expect(await t.run([server('W4', 'viewer')])).toEqual({ added: [], removed: [] });
    expect((await t.byId()).get('W4')).toMatchObject({ role: 'viewer' });
    expect((await t.byId()).get('W4')?.removed).toBeUndefined();
    expect(t.markHealthy).not.toHaveBeenCalled();
  });
});

describe('the account helpers', () => {
  it('reads signed out only from a stored true', async () => {
    const store = new FakeStore();
    expect(await isSignedOut(store)).toBe(false);
    await store.setMeta('account.signed_out', 'true');
    expect(await isSignedOut(store)).toBe(false);
    await setSignedOut(store, true);
    expect(await isSignedOut(store)).toBe(true);
  });

  it("lists an account's server workspaces only", () => {
    const list: LocalWorkspace[] = [
      { id: 'a', name: 'a', createdAt: 0, server: true, accountId: 'A' },
      { id: 'b', name: 'b', createdAt: 0, server: true, accountId: 'B' },
      { id: 'c', name: 'c', createdAt: 0, accountId: 'A' } as LocalWorkspace,
      { id: 'd', name: 'd', createdAt: 0, server: true },
    ];
    expect(workspacesOfAccount(list, 'A').map((entry) => entry.id)).toEqual(['a']);
  });
});
