// @vitest-environment happy-dom
// The sign-out dialog over a memory store and the real test server: its words for each kind of sign-out, the
// choice about this account's notes, waiting for unsent edits, and what each way out leaves on this device.
import { act, type ReactNode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from '@tanstack/react-router';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { observable } from '../../documents/observable';
import { createWorkspaceRegistry, type LocalWorkspace, type WorkspaceRegistry } from '../../documents/workspace-registry';
import { CONTINUE_LOCAL_KEY, SERVER_URL_KEY } from '../../model/names/storage-keys';
import type { AuthSession, ServerInfo } from '../../session/server-info-shape';
import { fakePlatform, fakeTokenStore, type FakeTokenStore } from '../../session/testing/fakes';
import { current } from '../../session/testing/platform-mock';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { MemoryStore } from '../../store/memory/memory-store';
import type { SyncConnection } from '../../sync/sync-connection';
import { signUpOnTestServer } from '../../testing/test-server-people';
import { reactRootPerTest } from '../../testing/react-root';
import { isSignedOut } from '../../workspaces/reconcile';
import { StoreProvider } from '../../workspaces/store-context';
import { SyncContext } from '../../workspaces/workspace-sync';
import { useSignOutDialog } from './sign-out-dialog';
import { runSignOut } from './sign-out-flow';

const seen = vi.hoisted(() => ({ locked: [] as string[], errors: [] as string[] }));
vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
vi.mock('../../sync/keys/lock', () => ({ lockAccount: async (id: string) => void seen.locked.push(id) }));
vi.mock('sonner', () => ({ toast: { error: (text: string) => seen.errors.push(text), success: () => {} } }));

const root = reactRootPerTest();
const direct = <T,>(_: string, work: () => Promise<T>) => work();

let server: TestServer;
let me: { token: string; id: string };
let tokens: FakeTokenStore;

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
  me = await signUpOnTestServer(server, 'me@example.test', 'Me');
});
afterAll(() => server.close());
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(SERVER_URL_KEY, server.url);
  localStorage.setItem(CONTINUE_LOCAL_KEY, '1');
  tokens = fakeTokenStore(me.token);
  server.requests.length = 0;
  server.faults.clear();
});
afterEach(() => {
  current.platform = null;
  seen.locked.length = 0;
  seen.errors.length = 0;
});

const INFO: ServerInfo = { name: 'Test', version: '0.2.0', hasUsers: true, signup: 'open', email: false };

interface Setup {
  native?: boolean;
  info?: ServerInfo;
  pending?: number;
  /** Resolves the connection's settle when called; never settles unless given. */
  settle?: (ms: number) => Promise<boolean>;
  entries?: LocalWorkspace[];
}

const mine = (id: string): LocalWorkspace => ({ id, name: id, createdAt: 1, server: true, accountId: me.id, role: 'owner' });
const entriesHere = (): LocalWorkspace[] => [mine('w1'), mine('w2'), { id: 'other', name: 'Other', createdAt: 1, server: true, accountId: 'someone-else', role: 'member' }, { id: 'local', name: 'Local', createdAt: 1 }];

async function mount({ native = true, info = INFO, pending = 0, settle = () => new Promise(() => {}), entries = entriesHere() }: Setup = {}) {
  current.platform = native ? fakePlatform(tokens) : null;
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: direct });
  for (const entry of entries) {
    await registry.addWorkspace(entry);
    await store.appendUpdates(`ws:${entry.id}:index`, [new Uint8Array([0, 0])]);
  }
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(SERVER_INFO_KEY, info);
  const session: AuthSession = { session: {}, user: { id: me.id, email: 'me@example.test', name: 'Me', emailVerified: true } } as AuthSession;
  client.setQueryData(SESSION_KEY, session);
  const settles: number[] = [];
  const connection = { pending: observable(pending), settle: (ms: number) => (settles.push(ms), settle(ms)) } as unknown as SyncConnection;
  let handle!: ReturnType<typeof useSignOutDialog>;
  function Harness() {
    handle = useSignOutDialog();
    return <>{handle.dialog}</>;
  }
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const router = createRouter({
    history: createMemoryHistory({ initialEntries: ['/w/w1'] }),
    routeTree: rootRoute.addChildren([
      createRoute({ getParentRoute: () => rootRoute, path: '/w/w1', component: Harness }),
      createRoute({ getParentRoute: () => rootRoute, path: '/', component: () => <p data-at="/">start</p> }),
    ]),
  });
  await act(() => router.load());
  const wrap = (node: ReactNode) => (
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: { store } as unknown as LocalStoreHandle, workspaces: registry }}>
        <SyncContext.Provider value={connection}>{node}</SyncContext.Provider>
      </StoreProvider>
    </QueryClientProvider>
  );
  root.render(wrap(<RouterProvider router={router} />));
  await act(async () => {});
  return { store, registry, client, router, settles, handle: () => handle };
}

const dialog = () => document.querySelector<HTMLElement>('[data-dialog="sign-out"]');
const buttonTexts = () => [...(dialog()?.querySelectorAll('button') ?? [])].map((b) => b.textContent?.trim());
const button = (text: string) => [...(dialog()?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === text)!;
const press = (text: string) => act(async () => button(text).click());
const radio = (label: string) => [...(dialog()?.querySelectorAll('label') ?? [])].find((l) => l.textContent?.startsWith(label))!.querySelector('input')!;
const posted = (path: string) => server.requests.filter((r) => r.method === 'POST' && r.path === path);
const ids = async (registry: WorkspaceRegistry) => (await registry.listWorkspaces()).map((entry) => entry.id).sort();
/** Until every step of the sign-out, fetches to the server included, has run. */
const settled = (test: () => void) => vi.waitFor(test, { timeout: 10_000 });

async function open(setup: Setup, how: 'signOut' | 'signOutEverywhere' | 'afterDeletion' = 'signOut') {
  const mounted = await mount(setup);
  await act(async () => mounted.handle()[how]());
  await act(async () => {});
  return mounted;
}

describe('the words of the sign-out dialog', () => {
  const ONE = "1 page hasn't reached the server yet.";
  it.each([
    {
      how: 'signOut' as const, native: true, pending: 0,
      title: 'Sign out?', description: 'You will need to sign in again to sync this device.', unsent: null,
      buttons: ['Cancel', 'Sign out'],
    },
    {
      how: 'signOut' as const, native: false, pending: 1,
      title: 'Sign out?', description: 'You will need to sign in again to sync this device.', unsent: ONE,
      buttons: ['Cancel', 'Sign out anyway', 'Wait and sign out'],
    },
    {
      how: 'signOutEverywhere' as const, native: true, pending: 0,
      title: 'Sign out everywhere?', description: 'Every device signed in to this account, including this one, will need to sign in again.', unsent: null,
      buttons: ['Cancel', 'Sign out everywhere'],
    },
    {
      how: 'signOutEverywhere' as const, native: true, pending: 3,
      title: 'Sign out everywhere?', description: 'Every device signed in to this account, including this one, will need to sign in again.', unsent: "3 pages haven't reached the server yet.",
      buttons: ['Cancel', 'Sign out anyway', 'Wait and sign out'],
    },
    {
      how: 'afterDeletion' as const, native: true, pending: 1,
      title: 'Your account is deleted.', description: 'You are signed out. Choose what happens to the notes this account left on this device.',
      unsent: '1 page of edits never reached the server. It stays only on this device if you keep the notes.',
      buttons: ['Continue'],
    },
    {
      how: 'afterDeletion' as const, native: false, pending: 2,
      title: 'Your account is deleted.', description: 'You are signed out. Choose what happens to the notes this account left on this browser.',
      unsent: '2 pages of edits never reached the server. They stay only on this device if you keep the notes.',
      buttons: ['Continue'],
    },
  ])('$how, in the host $native, $pending unsent', async ({ how, native, pending, title, description, unsent, buttons }) => {
    await open({ native, pending }, how);
    expect(dialog()!.querySelector('h2')?.textContent).toBe(title);
    expect(dialog()!.querySelector('p')?.textContent).toBe(description);
    expect(dialog()!.querySelector('[data-unsent]')?.textContent ?? null).toBe(unsent);
    expect(buttonTexts()).toEqual(buttons);
  });

  it.each([
    { native: true, e2ee: false, place: 'this device', keepHint: 'Read-only until you sign in again.' },
    { native: false, e2ee: true, place: 'this browser', keepHint: 'Read-only until you sign in again. Encrypted pages are kept encrypted and need your passphrase.' },
  ])('offers removing (the default) or keeping the notes on $place', async ({ native, e2ee, place, keepHint }) => {
    await open({ native, info: { ...INFO, ...(e2ee ? { features: { linkPreviews: false, e2ee: true } } : {}) } });
    expect(dialog()!.querySelector('legend')?.textContent).toBe(`Notes from this account on ${place}`);
    const labels = [...dialog()!.querySelectorAll('label')].map((l) => l.textContent);
    expect(labels).toEqual([`Remove this account's notes from ${place}Best on a shared computer. They stay on your server.`, 'Keep them for offline use' + keepHint]);
    expect(radio('Remove').checked).toBe(true);
  });

  it('shows no choice when this account has no workspaces here, and then removes nothing', async () => {
    const entries = entriesHere().filter((entry) => entry.accountId !== me.id);
    const { registry } = await open({ entries });
    expect(dialog()!.querySelector('fieldset')).toBeNull();
    await press('Sign out');
    await settled(() => expect(dialog()).toBeNull());
    expect(await ids(registry)).toEqual(['local', 'other']);
  });
});

describe('signing out', () => {
  it('removes this account\'s workspaces and nothing else, tells the server, locks the keys and leaves for the start', async () => {
    const { store, registry, router, client } = await open({});
    await press('Sign out');
    await settled(() => expect(router.history.location.pathname).toBe('/'));
    expect(dialog()).toBeNull();
    expect(posted('/api/v1/auth/sign-out').length > 0).toBe(true);
    expect(tokens.value).toBeNull();
    expect(client.getQueryData(SESSION_KEY)).toBeNull();
    expect(seen.locked).toEqual([me.id]);
    expect(await ids(registry)).toEqual(['local', 'other']);
    expect(await store.listDocs('ws:w1:')).toEqual([]);
    expect(await store.listDocs('ws:other:')).toEqual(['ws:other:index']);
    expect(localStorage.getItem(CONTINUE_LOCAL_KEY)).toBe('0');
    expect(seen.errors).toEqual([]);
  });

  it('keeps the workspaces when asked, marking the store signed out so they open read-only', async () => {
    const { store, registry } = await open({});
    await act(async () => radio('Keep').click());
    await press('Sign out');
    await settled(() => expect(dialog()).toBeNull());
    expect(await ids(registry)).toEqual(['local', 'other', 'w1', 'w2']);
    expect(await store.listDocs('ws:w1:')).toEqual(['ws:w1:index']);
    expect(await isSignedOut(store)).toBe(true);
  });

  it('signs out everywhere through the server\'s revocation', async () => {
    const other = await signUpOnTestServer(server, 'everywhere@example.test');
    tokens.value = other.token;
    await open({ entries: [] }, 'signOutEverywhere');
    await press('Sign out everywhere');
    await settled(() => expect(dialog()).toBeNull());
    expect(posted('/api/v1/auth/revoke-sessions')).toHaveLength(1);
    expect(tokens.value).toBeNull();
  });

  it.each([
    { what: 'sign-out', how: 'signOut' as const, path: '/api/v1/auth/sign-out', label: 'Sign out' },
    { what: 'sign-out everywhere', how: 'signOutEverywhere' as const, path: '/api/v1/auth/revoke-sessions', label: 'Sign out everywhere' },
  ])('a failed server $what is shown, and this device is signed out all the same', async ({ how, path, label }) => {
    server.faults.add({ method: 'POST', path, status: 500 });
    const { registry } = await open({}, how);
    await press(label);
    await settled(() => expect(dialog()).toBeNull());
    expect(seen.errors).toEqual(['The server had a problem. Try again in a moment.']);
    expect(tokens.value).toBeNull();
    expect(await ids(registry)).toEqual(['local', 'other']);
  });

  it('shows a failed removal, keeps the workspace listed, and still completes the sign-out', async () => {
    const { store, registry } = await open({});
    vi.spyOn(store, 'deleteDocs').mockRejectedValue(new Error('disk gone'));
    await press('Sign out');
    await settled(() => expect(dialog()).toBeNull());
    expect(seen.errors).toEqual(["Couldn't remove this account's notes from this device."]);
    expect(await ids(registry)).toContain('w1');
    expect(tokens.value).toBeNull();
  });
});

describe('waiting for unsent edits', () => {
  it('waits for the connection to settle, then signs out', async () => {
    let settle!: (done: boolean) => void;
    const { settles } = await open({ pending: 2, settle: () => new Promise((resolve) => (settle = resolve)) });
    await press('Wait and sign out');
    await settled(() => expect(settles).toEqual([30_000]));
    expect(buttonTexts()).toContain('Waiting…');
    expect(posted('/api/v1/auth/sign-out').length > 0).toBe(false);
    await act(async () => settle(true));
    await settled(() => expect(dialog()).toBeNull());
    expect(posted('/api/v1/auth/sign-out')).toHaveLength(1);
  });

  it('"Sign out anyway" ends the wait at once, and the wait ending later signs out no second time', async () => {
    let settle!: (done: boolean) => void;
    const { settles } = await open({ pending: 1, settle: () => new Promise((resolve) => (settle = resolve)) });
    await press('Wait and sign out');
    await settled(() => expect(settles).toHaveLength(1));
    await press('Sign out anyway');
    await settled(() => expect(dialog()).toBeNull());
    await act(async () => settle(true));
    await act(async () => {});
    expect(posted('/api/v1/auth/sign-out')).toHaveLength(1);
  });
});

describe('after the account was deleted', () => {
  it('cannot be dismissed; "Continue" forgets the token without asking the server and removes the notes', async () => {
    const { registry } = await open({}, 'afterDeletion');
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await act(async () => document.querySelector<HTMLElement>('[data-state="open"].fixed.inset-0')?.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    expect(dialog()).not.toBeNull();
    await press('Continue');
    await settled(() => expect(dialog()).toBeNull());
    expect(posted('/api/v1/auth/sign-out').length > 0).toBe(false);
    expect(tokens.value).toBeNull();
    expect(await ids(registry)).toEqual(['local', 'other']);
  });

  it('removes once more what closing screens wrote back after the first removal', async () => {
    current.platform = fakePlatform(tokens);
    const store = new MemoryStore();
    const registry = createWorkspaceRegistry(store, { withLock: direct });
    await registry.addWorkspace(mine('w1'));
    let second!: () => void;
    await runSignOut({
      request: { everywhere: false, deleted: true },
      keep: false,
      userId: me.id,
      workspaceIds: ['w1'],
      place: 'this device',
      client: new QueryClient(),
      store,
      registry,
      leave: () => {},
      later: (work) => (second = work),
    });
    await store.appendUpdates('ws:w1:page:p1', [new Uint8Array([0, 0])]);
    second();
    await settled(async () => expect(await store.listDocs('ws:w1:')).toEqual([]));
  });
});
