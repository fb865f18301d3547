// @vitest-environment happy-dom
import { act, StrictMode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { observable } from '../documents/observable';
import { ORIGIN_LOCAL } from '../documents/origins';
import { createWorkspaceRegistry, type LocalWorkspace, type WorkspaceInput } from '../documents/workspace-registry';
import { SERVER_INFO_KEY, SESSION_KEY } from '../session/use-session';
import { openMemoryFallback } from '../store/client/memory-fallback';
import { reactRootPerTest } from '../testing/react-root';
import { StoreProvider } from './store-context';
import type { ServerWorkspace } from './server-workspaces';
import { ReadOnlyWorkspaceError, useWorkspace, useWorkspaceAccess, WorkspaceProvider, workspaceAccess, type WorkspaceValue } from './workspace-provider';

const calls = vi.hoisted(() => ({
  list: [] as Array<(list: unknown) => void>,
  syncs: [] as Array<{ workspaceId: string; viewer?: boolean; destroyed: boolean }>,
  session: null as null | Promise<unknown>,
}));

vi.mock('./server-workspaces', async (original) => ({
  ...(await original<typeof import('./server-workspaces')>()),
  listServerWorkspaces: () => new Promise((resolve) => calls.list.push(resolve)),
}));

vi.mock('../session/server-state', async (original) => ({
  ...(await original<typeof import('../session/server-state')>()),
  fetchSession: () => calls.session ?? Promise.resolve(null),
}));

vi.mock('../sync/sync-connection', async (original) => ({
  ...(await original<typeof import('../sync/sync-connection')>()),
  createSyncConnection: (options: { workspaceId: string; viewer?: boolean }) => {
    const record = { workspaceId: options.workspaceId, viewer: options.viewer, destroyed: false };
    calls.syncs.push(record);
    return { status: observable('connecting'), destroy: () => (record.destroyed = true) };
  },
}));

const root = reactRootPerTest();
const direct = <T,>(_: string, work: () => Promise<T>) => work();
const INFO = { name: 'Server', version: '0.2.0', hasUsers: true, signup: 'open', email: true };
const session = (userId: string) => ({ session: { id: 's' }, user: { id: userId, email: userId + '@example.test', name: userId } });

beforeEach(() => {
  calls.list.length = 0;
  calls.syncs.length = 0;
  calls.session = null;
});
afterEach(() => vi.restoreAllMocks());

async function mount(entry: WorkspaceInput, seed: { userId?: string | null; strict?: boolean } = {}) {
  const handle = openMemoryFallback('test');
  const workspaces = createWorkspaceRegistry(handle.store, { withLock: direct });
  await workspaces.addWorkspace(entry);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(SERVER_INFO_KEY, INFO);
  if (seed.userId !== undefined) client.setQueryData(SESSION_KEY, seed.userId ? session(seed.userId) : null);
  const seen: { value: WorkspaceValue | null } = { value: null };
  function Probe() {
    seen.value = { ...useWorkspace(), access: useWorkspaceAccess() };
    return <p data-probe="" />;
  }
  const tree = (
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: handle, workspaces }}>
        <WorkspaceProvider workspaceId={entry.id}>
          <Probe />
        </WorkspaceProvider>
      </StoreProvider>
    </QueryClientProvider>
  );
  root.render(seed.strict ? <StrictMode>{tree}</StrictMode> : tree);
  const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  await settle();
  /** The server's answer to the pending list request. */
  const answer = async (list: ServerWorkspace[]) => {
    await settle();
    expect(calls.list).toHaveLength(1);
    await act(async () => calls.list.shift()?.(list));
    await settle();
  };
  return { seen, settle, answer, client, workspaces };
}

const serverEntry = (role: string, accountId = 'A'): WorkspaceInput => ({ id: 'W1', name: 'One', server: true, accountId, role });
const listed = (role: ServerWorkspace['role']): ServerWorkspace => ({ id: 'W1', name: 'One', createdAt: '2026-01-01T00:00:00Z', role });
const localEdit = (doc: Y.Doc) => doc.transact(() => doc.getMap('m').set('k', 1), ORIGIN_LOCAL);

describe('workspace access, first matching row', () => {
  const info = (extra: Partial<LocalWorkspace>): LocalWorkspace => ({ id: 'w', name: 'W', createdAt: 0, server: true, accountId: 'A', role: 'member', ...extra });
  it.each([
    ['a local workspace', { id: 'w', name: 'W', createdAt: 0 } as LocalWorkspace, true, 'B', [false, null, false, false]],
    ['removed and signed out', info({ removed: true }), true, 'A', [true, 'signed-out', false, false]],
    ['another account signed in', info({ removed: true, role: 'owner' }), false, 'B', [true, 'other-account', false, false]],
    ['removed', info({ removed: true }), false, 'A', [true, 'removed', false, false]],
    ['a viewer', info({ role: 'viewer' }), false, 'A', [true, 'viewer', true, false]],
    ['a member', info({}), false, 'A', [false, null, true, false]],
    ['an admin', info({ role: 'admin' }), false, 'A', [false, null, true, true]],
    ['an owner, no session yet', info({ role: 'owner' }), false, null, [false, null, true, true]],
  ] as const)('%s', (_name, entry, signedOut, user, [readOnly, reason, syncEnabled, canManage]) => {
    expect(workspaceAccess(entry, signedOut, user)).toEqual({ readOnly, reason, syncEnabled, canManage });
  });
});

describe('the workspace provider', () => {
  it('waits for the session before anything opens or starts', async () => {
    let answer!: (value: unknown) => void;
    calls.session = new Promise((resolve) => (answer = resolve));
    const t = await mount(serverEntry('member'));
    expect(root.container.querySelector('[aria-busy="true"]')).not.toBeNull();
    expect(t.seen.value).toBeNull();
    expect([calls.syncs.length, calls.list.length]).toEqual([0, 0]);
    await act(async () => answer(session('A')));
    await t.settle();
    expect(t.seen.value?.access).toMatchObject({ readOnly: false, syncEnabled: true });
    expect(calls.syncs).toHaveLength(1);
    expect(calls.list).toHaveLength(1);
  });

  it("opens another account's workspace read-only, syncing and reconciling nothing, in strict mode too", async () => {
    const t = await mount(serverEntry('member'), { userId: 'B', strict: true });
    expect(t.seen.value?.access).toMatchObject({ readOnly: true, reason: 'other-account', syncEnabled: false });
    expect([calls.syncs.length, calls.list.length]).toEqual([0, 0]);
    expect(() => localEdit(t.seen.value!.indexDoc)).toThrow(ReadOnlyWorkspaceError);
    expect(() => localEdit(t.seen.value!.userDoc)).toThrow(ReadOnlyWorkspaceError);
  });

  it('guards a viewer but their own user document, and lifts the guard when the server makes them a member', async () => {
    const t = await mount(serverEntry('member'), { userId: 'A' });
    const first = t.seen.value!;
    first.indexDoc.transact(() => first.indexDoc.getMap('settings').set('name', 'Renamed'), ORIGIN_LOCAL);
    first.undo.stopCapturing();
    expect(first.undo.undoStack.length).toBeGreaterThan(0);
    await t.answer([listed('viewer')]);
    const viewer = t.seen.value!;
    expect(viewer.access).toMatchObject({ readOnly: true, reason: 'viewer', syncEnabled: true });
    expect(viewer.docs).toBe(first.docs);
    expect(viewer.undo.undoStack).toHaveLength(0);
    expect(calls.syncs.map((s) => [s.viewer, s.destroyed])).toEqual([[false, true], [true, false]]);
    const page = await viewer.docs.openPage('p1');
    for (const doc of [viewer.indexDoc, page.doc]) expect(() => localEdit(doc)).toThrow(ReadOnlyWorkspaceError);
    localEdit(viewer.userDoc);

    act(() => viewer.refreshAccess?.());
    await t.answer([listed('member')]);
    expect(t.seen.value?.access).toMatchObject({ readOnly: false, reason: null });
    expect(t.seen.value?.docs).toBe(first.docs);
    localEdit(viewer.indexDoc);
    localEdit(page.doc);
    page.release();
  });

  it('turns a workspace the account lost read-only with its copy kept', async () => {
    const t = await mount(serverEntry('member'), { userId: 'A' });
    await t.answer([]);
    expect(t.seen.value?.access).toMatchObject({ readOnly: true, reason: 'removed', syncEnabled: false });
    expect(calls.syncs.every((s) => s.destroyed)).toBe(true);
    expect((await t.workspaces.listWorkspaces())[0]).toMatchObject({ id: 'W1', removed: true });
  });
});
