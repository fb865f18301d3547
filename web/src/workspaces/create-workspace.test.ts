import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocManager } from '../documents/doc-manager';
import { hasFailedWrites, takeDocManager } from '../documents/manager-registry';
import { FakeStore } from '../documents/testing/fake-store';
import { createWorkspaceRegistry } from '../documents/workspace-registry';
import { WorkspaceRequestError } from '../session/errors';
import { createWorkspaceWithContent, type CreateWorkspaceInput } from './create-workspace';

const direct = <T>(_: string, work: () => Promise<T>) => work();

function setup() {
  const store = new FakeStore();
  const registry = createWorkspaceRegistry(store, { withLock: direct });
  const createManager = (workspaceId: string) =>
    createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false });
  const markHealthy = vi.fn();
  const create = (extra: Partial<CreateWorkspaceInput> = {}) =>
    createWorkspaceWithContent({ store, registry, name: 'Notes', createManager, markHealthy, ...extra });
  return { store, registry, create, markHealthy };
}

afterEach(() => vi.restoreAllMocks());

describe('a new local workspace', () => {
  it('is listed with its starter tree stored, and its manager is handed to the workspace screen', async () => {
    const { store, registry, create } = setup();
    const { workspace, welcomePageId, onServer } = await create();
    const workspaceId = workspace.id;
    expect(onServer).toBe(false);
    expect((await registry.listWorkspaces()).map((w) => [w.id, w.name])).toEqual([[workspaceId, 'Notes']]);
    expect(store.stored(`ws:${workspaceId}:index`).getMap('nodes').size).toBeGreaterThan(0);
    expect(welcomePageId && store.docs.has(`ws:${workspaceId}:page:${welcomePageId}`)).toBe(true);
    takeDocManager(workspaceId)?.destroy();
  });

  it('is not listed when its starter documents cannot be stored, and leaves no edits kept for later', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store, registry, create } = setup();
    store.failAppends = Infinity;
    await expect(create()).rejects.toThrow("The new workspace couldn't be saved on this device.");
    expect(await registry.listWorkspaces()).toEqual([]);
    // The manager's last writes fail a few turns later.
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(hasFailedWrites()).toBe(false);
  });
});

describe('a new workspace with a name and a server', () => {
  const created = (id: string, name: string) => ({ id, name, createdAt: '2026-01-01T00:00:00.000Z', role: 'owner' as const });

  it('is named "My Notes" when the name is blank', async () => {
    const { registry, create, markHealthy } = setup();
    const { workspace } = await create({ name: '  ' });
    expect(workspace.name).toBe('My Notes');
    expect((await registry.listWorkspaces()).map((w) => w.name)).toEqual(['My Notes']);
    expect(markHealthy).toHaveBeenCalled();
    takeDocManager(workspace.id)?.destroy();
  });

  it('is kept on this device when the server fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { registry, create } = setup();
    const serverCreate = vi.fn(() => Promise.reject(new WorkspaceRequestError('Server error', 500)));
    const { workspace, onServer } = await create({ server: { accountId: 'A', create: serverCreate } });
    expect(onServer).toBe(false);
    expect(serverCreate).toHaveBeenCalledWith({ id: workspace.id, name: 'Notes' });
    expect(await registry.listWorkspaces()).toEqual([{ id: workspace.id, name: 'Notes', createdAt: workspace.createdAt }]);
    takeDocManager(workspace.id)?.destroy();
  });

  it("becomes the account's server workspace, its starter written by the account", async () => {
    const { store, registry, create } = setup();
    const { workspace, onServer, welcomePageId } = await create({ server: { accountId: 'A', create: async (body) => created(body.id, body.name) } });
    expect(onServer).toBe(true);
    const stored = { id: workspace.id, name: 'Notes', createdAt: workspace.createdAt, server: true, accountId: 'A', role: 'owner' };
    expect(workspace).toEqual(stored);
    expect(await registry.listWorkspaces()).toEqual([stored]);
    const page = store.stored(`ws:${workspace.id}:index`).getMap('nodes').get(welcomePageId!) as { get(key: string): unknown };
    expect(page.get('createdBy')).toBe('A');
    takeDocManager(workspace.id)?.destroy();
  });
});
