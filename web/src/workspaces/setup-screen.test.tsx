// @vitest-environment happy-dom
// The setup screen's choice of where a new workspace is saved, against the in-process test server: on the server
// by default when signed in, on this device when picked or when the server cannot be reached, and only on this
// device without a session.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from '@tanstack/react-router';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { createWorkspaceRegistry, type WorkspaceRegistry } from '../documents/workspace-registry';
import type { AuthSession } from '../session/server-info-shape';
import { SERVER_INFO_KEY, SESSION_KEY } from '../session/use-session';
import type { LocalStoreHandle } from '../store/client/local-store';
import { MemoryStore } from '../store/memory/memory-store';
import { reactRootPerTest } from '../testing/react-root';
import { fetchAs, signUpOnTestServer } from '../testing/test-server-people';
import { SETUP_TEXT, SetupScreen } from './setup-screen';
import { StoreProvider } from './store-context';

const notices = vi.hoisted(() => [] as [string, string][]);
vi.mock('../ui/notice', async (original) => ({ ...(await original<typeof import('../ui/notice')>()), showDescribedNotice: (message: string, description: string) => notices.push([message, description]) }));

const root = reactRootPerTest();
let server: TestServer;
let person: { token: string; id: string };

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
  person = await signUpOnTestServer(server, 'owner@example.test');
});
afterAll(() => server.close());
beforeEach(() => {
  notices.length = 0;
  localStorage.clear();
  server.faults.clear();
  vi.stubGlobal('fetch', fetchAs(server, person.token));
});
afterEach(() => vi.unstubAllGlobals());

const serverCreations = () => server.requests.filter((request) => request.method === 'POST' && request.path === '/api/v1/workspaces').length;

async function mount(signedIn: boolean) {
  const store = new MemoryStore();
  const registry: WorkspaceRegistry = createWorkspaceRegistry(store, { withLock: (_: string, work: () => Promise<unknown>) => work() } as never);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const session: AuthSession | null = signedIn ? { session: {}, user: { id: person.id, email: 'owner@example.test', name: 'Owner', emailVerified: true } } as AuthSession : null;
  client.setQueryData(SERVER_INFO_KEY, { name: 'Test', version: '0.2.0', hasUsers: true, signup: 'open', email: false, auth: { google: false } });
  client.setQueryData(SESSION_KEY, session);
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const at = (path: string) => createRoute({ getParentRoute: () => rootRoute, path, component: () => <p data-at={path} /> });
  const router = createRouter({
    history: createMemoryHistory({ initialEntries: ['/setup'] }),
    routeTree: rootRoute.addChildren([createRoute({ getParentRoute: () => rootRoute, path: '/setup', component: SetupScreen }), at('/w/$workspaceId'), at('/w/$workspaceId/p/$pageId'), at('/')]),
  });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: { store } as unknown as LocalStoreHandle, workspaces: registry }}>
        <RouterProvider router={router} />
      </StoreProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
  return { registry, router };
}

const radio = (title: string) => [...root.container.querySelectorAll('label')].find((label) => label.textContent?.startsWith(title))!.querySelector<HTMLInputElement>('input[type="radio"]')!;
const radioTitles = () => [...root.container.querySelectorAll('fieldset label')].map((label) => label.querySelector('span span')?.textContent);

async function create(screen: Awaited<ReturnType<typeof mount>>) {
  const submit = [...root.container.querySelectorAll<HTMLButtonElement>('button')].find((button) => button.textContent === SETUP_TEXT.create)!;
  await act(async () => submit.click());
  await vi.waitFor(() => expect(screen.router.state.location.pathname).toMatch(/^\/w\//), { timeout: 10_000 });
  const [entry] = await screen.registry.listWorkspaces();
  return entry;
}

describe('where a new workspace is saved', () => {
  it('signed in, on the server unless the person picks otherwise', async () => {
    const screen = await mount(true);
    expect(radioTitles()).toEqual(['Self-hosted', SETUP_TEXT.whereTitle]);
    expect(radio('Self-hosted').checked).toBe(true);
    expect(root.container.textContent).toContain(SETUP_TEXT.serverSelfHosted);
    const entry = await create(screen);
    expect(entry).toMatchObject({ server: true, accountId: person.id, role: 'owner' });
    expect(server.state.workspaces.map((workspace) => workspace.id)).toContain(entry.id);
    expect(notices).toEqual([]);
  });

  it('signed in but "This device only" picked: local, and the server is not asked', async () => {
    const screen = await mount(true);
    act(() => radio(SETUP_TEXT.whereTitle).click());
    const before = serverCreations();
    const entry = await create(screen);
    expect(entry.server).toBeFalsy();
    expect(serverCreations()).toBe(before);
  });

  it('keeps the workspace on this device and says so when the server cannot be reached', async () => {
    const screen = await mount(true);
    server.faults.add({ method: 'POST', path: '/api/v1/workspaces', reset: true });
    const entry = await create(screen);
    expect(entry.server).toBeFalsy();
    expect(notices).toEqual([[SETUP_TEXT.unreachable, SETUP_TEXT.unreachableText]]);
    expect(screen.router.state.location.pathname).toMatch(new RegExp('^/w/' + entry.id + '/p/'));
  });

  it('without a session, only on this device, with the note in place of the choice', async () => {
    const screen = await mount(false);
    expect(root.container.querySelector('fieldset')).toBeNull();
    expect(root.container.textContent).toContain(SETUP_TEXT.whereNote);
    const before = serverCreations();
    const entry = await create(screen);
    expect(entry.server).toBeFalsy();
    expect(serverCreations()).toBe(before);
  });

  it('names a workspace with a blank name "My Notes"', async () => {
    const screen = await mount(false);
    const field = root.container.querySelector<HTMLInputElement>('input')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await act(async () => {
      setter.call(field, '   ');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect((await create(screen)).name).toBe('My Notes');
  });
});
