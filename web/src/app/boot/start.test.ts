import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import { buildTree } from '../../documents/testing/tree-fixture';
import { setLastOpened } from '../../documents/user-doc';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { formatDocName } from '../../model/doc-name';
import { isSignedOut, reconcileServerWorkspaces, setSignedOut } from '../../workspaces/reconcile';
import { decideStart, LANDING_RECONCILE_MS, openWorkspace, readVerificationReturn, resolveLocalStart, resolveStart, targetPath, verificationErrorText, type StartInputs } from './start';

const pending = { status: 'pending' } as const;
const failed = { status: 'error' } as const;
const ok = <T,>(data: T) => ({ status: 'success', data }) as const;

describe('decideStart', () => {
  const cases: [string, StartInputs, string][] = [
    ['waits while the server information loads', { info: pending, session: pending, continueLocal: false }, 'wait'],
    ['starts local without a server', { info: ok(null), session: pending, continueLocal: false }, 'local'],
    ['starts local when the server information failed', { info: failed, session: pending, continueLocal: false }, 'local'],
    ['starts local when the session query failed', { info: ok({ hasUsers: true }), session: failed, continueLocal: false }, 'local'],
    ['waits for the session of a server with accounts', { info: ok({ hasUsers: true }), session: pending, continueLocal: false }, 'wait'],
    ['starts local when signed in', { info: ok({ hasUsers: true }), session: ok({ user: {} }), continueLocal: false }, 'local'],
    ['starts local when the user chose to go on without an account', { info: ok({ hasUsers: true }), session: ok(null), continueLocal: true }, 'local'],
    ['asks to sign in otherwise', { info: ok({ hasUsers: true }), session: ok(null), continueLocal: false }, 'sign-in'],
    ['asks for the first administrator on a new server', { info: ok({ hasUsers: false }), session: pending, continueLocal: false }, 'admin-setup'],
    ['starts local on a new server when the user chose so', { info: ok({ hasUsers: false }), session: pending, continueLocal: true }, 'local'],
  ];
  it.each(cases)('%s', (_what, inputs, expected) => {
    expect(decideStart(inputs)).toBe(expected);
  });
});

describe('targetPath', () => {
  it.each([
    [{ kind: 'setup' as const }, '/setup'],
    [{ kind: 'workspace' as const, workspaceId: 'w1' }, '/w/w1'],
    [{ kind: 'page' as const, workspaceId: 'w1', pageId: 'p1' }, '/w/w1/p/p1'],
    [{ kind: 'page' as const, workspaceId: '../x?y', pageId: '#z' }, '/w/..%2Fx%3Fy/p/%23z'],
  ])('sends %o to %s', (target, path) => {
    expect(targetPath(target)).toBe(path);
  });
});

const managers: DocManager[] = [];
afterEach(() => managers.splice(0).forEach((m) => m.destroy()));

/** A store holding workspaces whose index documents are given as outlines, and each user's last opened node. */
async function storeWith(workspaces: { id: string; tree: string; lastOpened?: string; removed?: boolean }[], last?: string) {
  const store = new FakeStore('s1');
  const registry = createWorkspaceRegistry(store, { withLock: (_name, work) => work() });
  const user = await registry.ensureLocalUser();
  for (const ws of workspaces) {
    await registry.addWorkspace({ id: ws.id, name: ws.id, ...(ws.removed ? { server: true, accountId: user.id } : {}) });
    if (ws.removed) await registry.setAccess(ws.id, { removed: true });
    const index = buildTree(ws.tree);
    store.docs.set(formatDocName({ kind: 'index', workspaceId: ws.id }), [Y.encodeStateAsUpdate(index)]);
    if (ws.lastOpened) {
      const userDoc = new Y.Doc();
      setLastOpened(userDoc, ws.lastOpened);
      store.docs.set(formatDocName({ kind: 'user', workspaceId: ws.id, userId: user.id }), [Y.encodeStateAsUpdate(userDoc)]);
    }
  }
  if (last) await store.setMeta('last_workspace', last);
  const park = vi.fn((_id: string, manager: DocManager) => void managers.push(manager));
  return { store, registry, park };
}

describe('resolveLocalStart', () => {
  afterEach(() => vi.useRealTimers());

  it('lifts the mark a sign-out left before it picks the workspace, so the start opens it editable', async () => {
    const { store, registry, park } = await storeWith([{ id: 'w1', tree: 'page a', lastOpened: 'a' }], 'w1');
    await setSignedOut(store, true);
    const user = await registry.ensureLocalUser();
    const list = async () => [{ id: 'w1', name: 'w1', createdAt: '2026-01-01T00:00:00Z', role: 'owner' as const }];
    const reconcile = () => reconcileServerWorkspaces(store, registry, user.id, list);
    expect(await resolveLocalStart(store, registry, reconcile, { park })).toEqual({ kind: 'page', workspaceId: 'w1', pageId: 'a' });
    expect(await isSignedOut(store)).toBe(false);
  });

  it.each([
    ['fails', () => Promise.reject(new Error('offline'))],
    ['never answers', () => new Promise<never>(() => {})],
  ])('starts anyway when the reconciliation %s', async (_what, reconcile) => {
    const { store, registry, park } = await storeWith([{ id: 'w1', tree: 'page a' }], 'w1');
    vi.useFakeTimers();
    const start = resolveLocalStart(store, registry, reconcile, { park });
    await vi.advanceTimersByTimeAsync(LANDING_RECONCILE_MS);
    vi.useRealTimers();
    expect(await start).toEqual({ kind: 'workspace', workspaceId: 'w1' });
  });

  it('goes to the setup screen when the start cannot be worked out', async () => {
    const { store, registry } = await storeWith([]);
    const broken = { ...registry, listWorkspaces: () => Promise.reject(new Error('store gone')) };
    expect(await resolveLocalStart(store, broken, null)).toEqual({ kind: 'setup' });
  });
});

describe('resolveStart', () => {
  it('sends a store without workspaces to the setup screen', async () => {
    const { store, registry, park } = await storeWith([]);
    expect(await resolveStart(store, registry, { park })).toEqual({ kind: 'setup' });
    expect(park).not.toHaveBeenCalled();
  });

  it('opens the last page of the last workspace and parks its document manager', async () => {
    const { store, registry, park } = await storeWith(
      [
        { id: 'w1', tree: 'page a' },
        { id: 'w2', tree: 'folder f\n  page deep', lastOpened: 'deep' },
      ],
      'w2',
    );
    expect(await resolveStart(store, registry, { park })).toEqual({ kind: 'page', workspaceId: 'w2', pageId: 'deep' });
    expect(park).toHaveBeenCalledWith('w2', expect.anything(), 10000);
  });

  it.each([
    ['in the trash', 'page gone !trashed', 'gone'],
    ['a folder', 'folder f', 'f'],
    ['missing from the index', 'page a', 'nowhere'],
  ])('opens the workspace when its last opened node is %s', async (_what, tree, lastOpened) => {
    const { store, registry, park } = await storeWith([{ id: 'w1', tree, lastOpened }], 'w1');
    expect(await resolveStart(store, registry, { park })).toEqual({ kind: 'workspace', workspaceId: 'w1' });
  });

  it('passes over a last workspace marked removed for the first one not removed', async () => {
    const { store, registry, park } = await storeWith(
      [
        { id: 'gone', tree: 'page a', removed: true },
        { id: 'w2', tree: 'page b' },
      ],
      'gone',
    );
    expect(await resolveStart(store, registry, { park })).toEqual({ kind: 'workspace', workspaceId: 'w2' });
  });

  it('falls back to the first workspace when every one is removed', async () => {
    const { store, registry, park } = await storeWith([{ id: 'gone', tree: 'page a', removed: true }]);
    expect(await resolveStart(store, registry, { park })).toEqual({ kind: 'workspace', workspaceId: 'gone' });
  });

  it('destroys the manager and fails when the documents cannot be opened', async () => {
    const { store, registry, park } = await storeWith([{ id: 'w1', tree: 'page a' }]);
    const destroy = vi.fn();
    const createManager = (options: Parameters<typeof createDocManager>[0]) => {
      const manager = createDocManager(options);
      return { ...manager, openIndex: () => Promise.reject(new Error('load failed')), destroy: () => (destroy(), manager.destroy()) };
    };
    await expect(resolveStart(store, registry, { park, createManager })).rejects.toThrow('load failed');
    expect(destroy).toHaveBeenCalled();
    expect(park).not.toHaveBeenCalled();
  });
});

describe('openWorkspace', () => {
  it('navigates to the workspace last page, replacing the history entry', async () => {
    const { store, registry, park } = await storeWith([{ id: 'w1', tree: 'page a', lastOpened: 'a' }]);
    const navigate = vi.fn();
    await openWorkspace({ store, registry, navigate, park }, 'w1');
    expect(navigate).toHaveBeenCalledWith('/w/w1/p/a', { replace: true });
  });
});

describe('the e-mail verification return', () => {
  it.each([
    ['?verified=1', { verified: true }],
    ['?verified=1&error=%20TOKEN_EXPIRED%20', { error: true, code: 'TOKEN_EXPIRED' }],
    ['?verified=1&error=', { verified: true }],
    ['?verified=0&error=X', null],
    ['', null],
  ])('reads %s as %o', (search, expected) => {
    expect(readVerificationReturn(search)).toEqual(expected);
  });

  it('words an expired link and any other failure', () => {
    expect(verificationErrorText('TOKEN_EXPIRED')).toBe('This verification link has expired.');
    expect(verificationErrorText('<b>x</b>')).toBe('This verification link is invalid or has expired.');
  });
});
