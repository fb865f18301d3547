// @vitest-environment happy-dom
// The settings navigation through a real router: old addresses, the default page, pages that do not apply, and
// the narrow layout's list.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, useParams } from '@tanstack/react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { RESTORED_SESSION_KEY } from '../../workspaces/restore/restore-flow';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import { current } from '../../session/testing/platform-mock';
import { fakePlatform, fakeTokenStore } from '../../session/testing/fakes';
import { ShellContext, type ShellValue } from '../../navigation/shell-state/use-shell';
import { reactRootPerTest } from '../../testing/react-root';
import { WorkspaceValueProvider, workspaceAccess, type WorkspaceValue } from '../../workspaces/workspace-provider';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

const { SettingsFrame, pageOfPath } = await import('./settings-frame');
const { SettingsIndex } = await import('./settings-index');

const root = reactRootPerTest();

function Page() {
  const { page } = useParams({ strict: false }) as { page: string };
  return <p data-page={page}>page {page}</p>;
}

interface Setup {
  path: string;
  hasUsers?: boolean;
  signedIn?: boolean;
  workspace?: LocalWorkspace;
  mobile?: boolean;
}

const local: LocalWorkspace = { id: 'w1', name: 'Notes', createdAt: 0 };
const onServer: LocalWorkspace = { id: 'w1', name: 'Notes', createdAt: 0, server: true, accountId: 'A', role: 'owner' };

async function open({ path, hasUsers = false, signedIn = false, workspace = local, mobile = false }: Setup) {
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '0.2.0', hasUsers, signup: 'open', email: true });
  client.setQueryData(SESSION_KEY, signedIn ? { session: {}, user: { id: 'A', email: 'a@example.test', name: 'A' } } : null);
  const value = { workspaceId: 'w1', info: workspace, indexDoc: new Y.Doc(), userDoc: new Y.Doc(), access: workspaceAccess(workspace, false, signedIn ? 'A' : null) } as unknown as WorkspaceValue;
  const shell = { isMobile: mobile } as ShellValue;
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const settings = createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId/settings', component: SettingsFrame });
  const tree = rootRoute.addChildren([
    settings.addChildren([
      createRoute({ getParentRoute: () => settings, path: '/', component: SettingsIndex }),
      createRoute({ getParentRoute: () => settings, path: '$page', component: Page }),
    ]),
  ]);
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createRouter({ routeTree: tree, history });
  root.render(
    <QueryClientProvider client={client}>
      <WorkspaceValueProvider value={value}>
        <ShellContext.Provider value={shell}>
          <RouterProvider router={router} />
        </ShellContext.Provider>
      </WorkspaceValueProvider>
    </QueryClientProvider>,
  );
  await act(() => router.load());
  return { router, history, client };
}

const location = (history: ReturnType<typeof createMemoryHistory>) => history.location.pathname + history.location.search + history.location.hash;
const navLabels = () => [...document.querySelectorAll('nav a')].map((a) => a.textContent);
const heading = () => document.querySelector('h1')?.textContent;

beforeEach(() => {
  current.platform = null;
  sessionStorage.clear();
  toast.success.mockClear();
});
afterEach(() => {
  current.platform = null;
});

describe('the settings frame', () => {
  it('opens the first page on a wide screen, with every page that applies in its groups', async () => {
    const { history } = await open({ path: '/w/w1/settings' });
    await vi.waitFor(() => expect(location(history)).toBe('/w/w1/settings/general'));
    expect(navLabels()).toEqual(['General', 'Import & export', 'AI', 'Appearance', 'Shortcuts', 'Storage', 'About']);
    expect([...document.querySelectorAll('nav [data-group] > p')].map((p) => p.textContent)).toEqual(['Workspace', 'AI & agents', 'App']);
    await vi.waitFor(() => expect(heading()).toBe('General'));
    expect(document.querySelector('[aria-current="page"]')?.textContent).toBe('General');
    expect(document.querySelector('header p')?.textContent).toBe('Name, folders, daily tasks and deleting this workspace.');
  });

  it('adds Sync in the desktop host', async () => {
    current.platform = fakePlatform(fakeTokenStore(null));
    await open({ path: '/w/w1/settings/general' });
    expect(navLabels()).toContain('Sync');
  });

  it.each([
    ['files', '/w/w1/settings/storage'],
    ['ai-device', '/w/w1/settings/ai#ai-device'],
  ])('carries the old address #%s over, keeping the search', async (hash, target) => {
    const { history } = await open({ path: `/w/w1/settings?error=x#${hash}` });
    await vi.waitFor(() => expect(history.location.pathname + history.location.hash).toBe(target));
    expect(history.location.search).toBe('?error=x');
  });

  it('sends the members page back to the index while signed out, which opens the first page', async () => {
    const { history } = await open({ path: '/w/w1/settings/members', hasUsers: true, workspace: onServer });
    await vi.waitFor(() => expect(location(history)).toBe('/w/w1/settings/account'));
    expect(document.querySelector('[data-page="members"]')).toBeNull();
  });

  it('opens the members page for a signed-in member of a syncing server workspace', async () => {
    const { history } = await open({ path: '/w/w1/settings/members', hasUsers: true, signedIn: true, workspace: onServer });
    await vi.waitFor(() => expect(document.querySelector('[data-page="members"]')).not.toBeNull());
    expect(location(history)).toBe('/w/w1/settings/members');
    expect(navLabels()).toEqual(['My account', 'General', 'Members', 'Sync', 'Import & export', 'AI', 'API & agents', 'Activity', 'Appearance', 'Shortcuts', 'Storage', 'About']);
  });

  it('leaves a page that stops applying when the person signs out', async () => {
    const { history, client } = await open({ path: '/w/w1/settings/api', hasUsers: true, signedIn: true });
    await vi.waitFor(() => expect(document.querySelector('[data-page="api"]')).not.toBeNull());
    await act(async () => client.setQueryData(SESSION_KEY, null));
    await vi.waitFor(() => expect(location(history)).toBe('/w/w1/settings/account'));
    expect(navLabels()).not.toContain('API & agents');
  });

  it('leaves an address that names no page', async () => {
    const { history } = await open({ path: '/w/w1/settings/nonsense' });
    await vi.waitFor(() => expect(location(history)).toBe('/w/w1/settings/general'));
  });

  it('lists the pages with their groups on the narrow layout instead of opening one', async () => {
    const { history } = await open({ path: '/w/w1/settings', mobile: true });
    await vi.waitFor(() => expect(document.querySelector('[data-settings-list]')).not.toBeNull());
    expect(location(history)).toBe('/w/w1/settings');
    expect(document.querySelector('nav')).toBeNull();
    expect(heading()).toBe('Settings');
    expect([...document.querySelectorAll('[data-settings-list] a')].map((a) => a.textContent)).toEqual(['General', 'Import & export', 'AI', 'Appearance', 'Shortcuts', 'Storage', 'About']);
    expect(document.querySelectorAll('[data-settings-list] a svg').length).toBe(14);
  });

  it('tells once that the workspace was restored', async () => {
    sessionStorage.setItem(RESTORED_SESSION_KEY, '1');
    await open({ path: '/w/w1/settings/data' });
    expect(toast.success.mock.calls).toEqual([['Restored']]);
    expect(sessionStorage.getItem(RESTORED_SESSION_KEY)).toBeNull();
  });
});

describe('the page of a settings address', () => {
  it.each([
    ['/w/w1/settings', 'w1', null],
    ['/w/w1/settings/', 'w1', null],
    ['/w/w1/settings/storage', 'w1', 'storage'],
    ['/w/settings/settings', 'settings', null],
    ['/w/settings/settings/about', 'settings', 'about'],
  ])('reads %s as %j', (path, workspaceId, page) => {
    expect(pageOfPath(path, workspaceId)).toBe(page);
  });
});
