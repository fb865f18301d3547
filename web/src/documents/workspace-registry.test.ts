import { describe, expect, it, vi } from 'vitest';
import { isNodeId } from '../model/new-id';
import { FakeStore } from './testing/fake-store';
import { createWorkspaceRegistry, type LocalWorkspace, type WithLock } from './workspace-registry';

/** A lock like the Web Lock: one holder at a time per name, the others queued in order. */
function queueLock(): WithLock & { taken: string[] } {
  const tails = new Map<string, Promise<unknown>>();
  const lock = (<T>(name: string, work: () => Promise<T>) => {
    lock.taken.push(name);
    const previous = tails.get(name) ?? Promise.resolve();
    const run = previous.then(work, work);
    tails.set(name, run.catch(() => {}));
    return run;
  }) as WithLock & { taken: string[] };
  lock.taken = [];
  return lock;
}

/** A store whose reads wait a turn, so unguarded read-modify-writes would overlap. */
function slowStore(): FakeStore {
  const store = new FakeStore();
  const read = store.getMeta.bind(store);
  store.getMeta = async <T>(key: string) => {
    await new Promise((resolve) => setTimeout(resolve, 1));
    return read<T>(key);
  };
  return store;
}

function registry(store = new FakeStore(), lock: WithLock = queueLock()) {
  return { store, reg: createWorkspaceRegistry(store, { withLock: lock, now: () => 1000 }) };
}

function seed(store: FakeStore, list: LocalWorkspace[]) {
  store.meta.set('workspaces', JSON.stringify(list));
}

describe('the local user', () => {
  it('is created once as "Me" and shared by concurrent calls', async () => {
    const { store, reg } = registry();
    const [a, b] = await Promise.all([reg.ensureLocalUser(), reg.ensureLocalUser()]);
    expect(a).toBe(b);
    expect(a.name).toBe('Me');
    expect(isNodeId(a.id)).toBe(true);
    expect(JSON.parse(store.meta.get('local_user')!)).toEqual(a);
  });

  it('is read back from the store by another registry', async () => {
    const store = new FakeStore();
    const first = await registry(store).reg.ensureLocalUser();
    await expect(registry(store).reg.ensureLocalUser()).resolves.toEqual(first);
  });

  it('tries again after a store failure', async () => {
    const { store, reg } = registry();
    const setMeta = vi.spyOn(store, 'setMeta').mockRejectedValueOnce(new Error('disk full'));
    await expect(reg.ensureLocalUser()).rejects.toThrow('disk full');
    await expect(reg.ensureLocalUser()).resolves.toMatchObject({ name: 'Me' });
    expect(setMeta).toHaveBeenCalledTimes(2);
  });
});

describe('the workspace list', () => {
  it('is empty when nothing is stored', async () => {
    await expect(registry().reg.listWorkspaces()).resolves.toEqual([]);
  });

  it('keeps both workspaces when two tabs create one at the same moment', async () => {
    const store = slowStore();
    const lock = queueLock();
    const tabA = createWorkspaceRegistry(store, { withLock: lock });
    const tabB = createWorkspaceRegistry(store, { withLock: lock });
    await Promise.all([tabA.createWorkspace('A'), tabB.createWorkspace('B')]);
    expect((await tabA.listWorkspaces()).map((w) => w.name).sort()).toEqual(['A', 'B']);
    expect(lock.taken).toEqual(['quillbranch:identity', 'quillbranch:identity']);
  });

  it('creates a workspace with a trimmed name, a new id and the creation time', async () => {
    const { reg } = registry();
    const entry = await reg.createWorkspace('  Notes  ');
    expect(entry).toEqual({ id: entry.id, name: 'Notes', createdAt: 1000 });
    expect(isNodeId(entry.id)).toBe(true);
    await expect(reg.listWorkspaces()).resolves.toEqual([entry]);
  });

  it.each([
    ['createWorkspace with blanks', (r: ReturnType<typeof registry>['reg']) => r.createWorkspace('   '), 'Workspace name is required'],
    ['addWorkspace without a name', (r: ReturnType<typeof registry>['reg']) => r.addWorkspace({ id: 'w1', name: ' ' }), 'Workspace name is required'],
    ['addWorkspace without an id', (r: ReturnType<typeof registry>['reg']) => r.addWorkspace({ id: '', name: 'A' }), 'Workspace id is required'],
    ['renameWorkspace to blanks', (r: ReturnType<typeof registry>['reg']) => r.renameWorkspace('w1', ''), 'Workspace name is required'],
  ])('refuses %s before taking the lock', async (_, call, message) => {
    const lock = queueLock();
    const { reg } = registry(new FakeStore(), lock);
    await expect(call(reg)).rejects.toThrow(message);
    expect(lock.taken).toEqual([]);
  });

  it('replaces the name of a known id but keeps its createdAt, server link and removed mark', async () => {
    const { store, reg } = registry();
    seed(store, [
      { id: 'w1', name: 'Old', createdAt: 5, server: true, accountId: 'acc', role: 'owner', removed: true },
      { id: 'w2', name: 'Other', createdAt: 6 },
    ]);
    const entry = await reg.addWorkspace({ id: 'w1', name: 'New', createdAt: 99 });
    expect(entry).toEqual({ id: 'w1', name: 'New', createdAt: 5, server: true, accountId: 'acc', role: 'owner', removed: true });
    expect((await reg.listWorkspaces()).map((w) => w.id)).toEqual(['w1', 'w2']);
  });

  it('adds an unknown id at the end with the given or the current time', async () => {
    const { reg } = registry();
    await reg.addWorkspace({ id: 'w1', name: 'A', createdAt: 7, server: true, accountId: 'acc', role: 'editor' });
    await reg.addWorkspace({ id: 'w2', name: 'B' });
    expect(await reg.listWorkspaces()).toEqual([
      { id: 'w1', name: 'A', createdAt: 7, server: true, accountId: 'acc', role: 'editor' },
      { id: 'w2', name: 'B', createdAt: 1000 },
    ]);
  });

  it('drops account and role when an entry is added without a server', async () => {
    const { reg } = registry();
    const entry = await reg.addWorkspace({ id: 'w1', name: 'A', accountId: 'acc', role: 'owner' });
    expect(entry).toEqual({ id: 'w1', name: 'A', createdAt: 1000 });
  });

  it('turns a synced entry into a local one with setServer(id, null)', async () => {
    const { store, reg } = registry();
    seed(store, [{ id: 'w1', name: 'A', createdAt: 5, server: true, accountId: 'acc', role: 'viewer', removed: true }]);
    await reg.setServer('w1', null);
    expect(await reg.listWorkspaces()).toEqual([{ id: 'w1', name: 'A', createdAt: 5 }]);
    await reg.setServer('w1', { accountId: 'acc2' });
    expect(await reg.listWorkspaces()).toEqual([{ id: 'w1', name: 'A', createdAt: 5, server: true, accountId: 'acc2' }]);
  });

  it('changes access only where asked, and writes nothing when nothing changed', async () => {
    const { store, reg } = registry();
    seed(store, [{ id: 'w1', name: 'A', createdAt: 5, server: true, accountId: 'acc', role: 'editor' }]);
    const setMeta = vi.spyOn(store, 'setMeta');
    await reg.setAccess('w1', { role: 'editor' });
    await reg.setAccess('w1', { removed: false });
    await reg.setAccess('w1', {});
    await reg.setAccess('missing', { role: 'owner' });
    expect(setMeta).not.toHaveBeenCalled();
    await reg.setAccess('w1', { removed: true });
    await reg.setAccess('w1', { role: 'viewer' });
    expect((await reg.listWorkspaces())[0]).toMatchObject({ role: 'viewer', removed: true });
    await reg.setAccess('w1', { removed: false });
    expect((await reg.listWorkspaces())[0]).not.toHaveProperty('removed');
  });

  it('renames and removes listed entries, and ignores unknown ids', async () => {
    const { store, reg } = registry();
    seed(store, [
      { id: 'w1', name: 'A', createdAt: 1 },
      { id: 'w2', name: 'B', createdAt: 2 },
      { id: 'w3', name: 'C', createdAt: 3 },
    ]);
    await reg.renameWorkspace('w2', ' Bee ');
    await reg.renameWorkspace('nope', 'X');
    await reg.removeWorkspaces(['w1', 'w3', 'nope']);
    expect(await reg.listWorkspaces()).toEqual([{ id: 'w2', name: 'Bee', createdAt: 2 }]);
  });

  it('runs without a lock when the browser has none', async () => {
    const reg = createWorkspaceRegistry(new FakeStore());
    await reg.createWorkspace('A');
    expect(await reg.listWorkspaces()).toHaveLength(1);
  });
});
