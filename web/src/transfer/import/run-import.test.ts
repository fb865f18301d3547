import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { listFavorites } from '../../documents/user-doc';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { listNodes } from '../../documents/tree-queries';
import { MemoryStore } from '../../store/memory/memory-store';
import { finishPlan, type ImportPlan } from './plan';
import { NO_OPEN_WORKSPACE, runImport } from './run-import';
import { storedIndex } from './testing/stored-workspace';

const noPause = async () => {};

function plan(rootName = 'Vault'): ImportPlan {
  const result = finishPlan('markdown', rootName, [{ kind: 'page', key: 'p', title: 'Hello', format: 'markdown', content: 'Hi', sourcePath: 'hello.md' }], [], []);
  result.favoriteKeys = ['p'];
  return result;
}

function setup() {
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: (_, work) => work() });
  return { store, registry };
}

describe('runImport into a new workspace', () => {
  it('lists the workspace before storing anything of it, named as typed, with its favourites', async () => {
    const { store, registry } = setup();
    const order: string[] = [];
    const append = store.appendUpdates.bind(store);
    store.appendUpdates = async (name, updates) => (order.push(name.split(':')[2]), append(name, updates));
    const create = registry.createWorkspace.bind(registry);
    registry.createWorkspace = async (name) => (order.push('registry'), create(name));
    const result = await runImport({ store, workspaces: registry, plan: plan(), destination: 'new-workspace', name: '  Imported vault ', pause: noPause });
    expect(order[0]).toBe('registry');
    const [listed] = await registry.listWorkspaces();
    expect(listed).toMatchObject({ id: result.workspaceId, name: 'Imported vault' });
    const user = await registry.ensureLocalUser();
    const userDoc = new Y.Doc();
    Y.applyUpdate(userDoc, (await store.loadDoc(`ws:${result.workspaceId}:user:${user.id}`))!);
    expect(listFavorites(userDoc)).toHaveLength(1);
  });

  it.each([
    ['the root name', 'Vault', 'Vault'],
    ['"Imported workspace"', '', 'Imported workspace'],
  ])('without a typed name takes %s', async (_, rootName, name) => {
    const { store, registry } = setup();
    const result = await runImport({ store, workspaces: registry, plan: plan(rootName), destination: 'new-workspace', name: ' ', pause: noPause });
    expect((await registry.listWorkspaces())[0].name).toBe(name);
    expect((await storedIndex(store, result.workspaceId)).getMap('settings').get('name')).toBe(name);
  });
});

describe('runImport into a folder of the open workspace', () => {
  it('needs an open workspace', async () => {
    const { store, registry } = setup();
    await expect(runImport({ store, workspaces: registry, plan: plan(), destination: 'folder', pause: noPause })).rejects.toThrow(NO_OPEN_WORKSPACE);
  });

  it('makes the folder, favours the imported pages in the open user document and flushes', async () => {
    const { store, registry } = setup();
    const indexDoc = new Y.Doc();
    const userDoc = new Y.Doc();
    const flush = vi.fn(async () => true);
    const result = await runImport({ store, workspaces: registry, plan: plan(), destination: 'folder', workspaceId: 'open', indexDoc, userDoc, docs: { flush }, userId: 'me', pause: noPause });
    expect(listNodes(indexDoc).find((node) => node.id === result.rootFolderId)).toMatchObject({ kind: 'folder', title: 'Vault' });
    expect(listFavorites(userDoc)).toEqual(result.favoriteIds);
    expect(flush).toHaveBeenCalled();
    expect(await registry.listWorkspaces()).toEqual([]);
  });
});
