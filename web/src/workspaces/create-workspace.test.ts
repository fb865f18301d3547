import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocManager } from '../documents/doc-manager';
import { hasFailedWrites, takeDocManager } from '../documents/manager-registry';
import { FakeStore } from '../documents/testing/fake-store';
import { createWorkspaceRegistry } from '../documents/workspace-registry';
import { createLocalWorkspace } from './create-workspace';

const direct = <T>(_: string, work: () => Promise<T>) => work();

function setup() {
  const store = new FakeStore();
  const registry = createWorkspaceRegistry(store, { withLock: direct });
  const createManager = (workspaceId: string) =>
    createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false });
  return { store, registry, create: () => createLocalWorkspace({ store, registry, name: 'Notes', createManager }) };
}

afterEach(() => vi.restoreAllMocks());

describe('a new local workspace', () => {
  it('is listed with its starter tree stored, and its manager is handed to the workspace screen', async () => {
    const { store, registry, create } = setup();
    const { workspaceId, welcomePageId } = await create();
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
