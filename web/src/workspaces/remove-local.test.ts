import { describe, expect, it } from 'vitest';
import { createDocManager, holdsWorkspace } from '../documents/doc-manager';
import { acquireDocManager, releaseDocManager } from '../documents/manager-registry';
import { createWorkspaceRegistry } from '../documents/workspace-registry';
import { MemoryStore } from '../store/memory/memory-store';
import { removeLocalWorkspace } from './remove-local';

const direct = <T>(_: string, work: () => Promise<T>) => work();

describe('removing a workspace from this device', () => {
  it('drops its documents unwritten, its sync and upload meta and its entry, and nothing of another workspace', async () => {
    const store = new MemoryStore();
    const registry = createWorkspaceRegistry(store, { withLock: direct });
    await registry.addWorkspace({ id: 'w1', name: 'One' });
    await registry.addWorkspace({ id: 'w2', name: 'Two' });
    await store.appendUpdates('ws:w2:index', [new Uint8Array([0, 0])]);
    for (const key of ['sync.dirty:w1', 'sync.cursor:w1', 'blob.pending:w1', 'blob.failed:w1', 'sync.dirty:w2']) await store.setMeta(key, ['x']);
    await store.setMeta('last_workspace', 'w1');
    const manager = acquireDocManager(store, 'w1', (options) => createDocManager({ ...options, createChannel: () => null, lifecycle: false }));
    const page = await manager.openPage('p1');
    page.doc.getMap('m').set('k', 1);
    await manager.flush();
    // An edit still queued when the removal starts must not come back.
    page.doc.getMap('m').set('k', 2);

    await removeLocalWorkspace(store, registry, 'w1');
    releaseDocManager('w1', manager);
    await new Promise((resolve) => setTimeout(resolve, 200));

    expect(await store.listDocs('ws:w1:')).toEqual([]);
    expect(await store.listDocs('ws:w2:')).toEqual(['ws:w2:index']);
    expect((await registry.listWorkspaces()).map((w) => w.id)).toEqual(['w2']);
    for (const key of ['sync.dirty:w1', 'sync.cursor:w1', 'blob.pending:w1', 'blob.failed:w1', 'last_workspace']) expect(await store.getMeta(key), key).toBeNull();
    expect(await store.getMeta('sync.dirty:w2')).toEqual(['x']);
    expect(holdsWorkspace('w1')).toBe(false);
  });
});
