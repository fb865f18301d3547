// One workspace screen mounted over a real memory store and an opened workspace, inside a router that also knows
// the page, database and template addresses (each drawn as a marker), for the screens' happy-dom tests.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, type AnyRouter, type RouteComponent } from '@tanstack/react-router';
import { vi } from 'vitest';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { createValueStore } from '../../navigation/shell-state/value-store';
import { ShellContext, type ShellValue } from '../../navigation/shell-state/use-shell';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { MemoryStore } from '../../store/memory/memory-store';
import type { TestRoot } from '../../testing/react-root';
import { openWorkspace } from '../../workspaces/open-workspace';
import type { WorkspaceAccess } from '../../workspaces/workspace-provider';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';

let count = 0;

/** Every search parameter that is text, as the screens' own search rules keep them. */
const keepText = (raw: Record<string, unknown>) => Object.fromEntries(Object.entries(raw).filter(([, value]) => typeof value === 'string'));

export interface ScreenRoute {
  path: string;
  component: RouteComponent;
  validateSearch?: (raw: Record<string, unknown>) => object;
}

export interface MountedScreen {
  workspace: WorkspaceValue;
  router: AnyRouter;
  store: MemoryStore;
  /** Where the router is now, path and search text. */
  at(): string;
  close(): void;
}

const MARKERS = ['/w/$workspaceId/p/$pageId', '/w/$workspaceId/d/$dbId', '/w/$workspaceId/templates/$templateId', '/w/$workspaceId/templates/', '/w/$workspaceId/journals'];

/**
 * Opens a fresh workspace, lets `prepare` write its documents, then renders `screens` at `start` (a path under
 * "/w/$workspaceId", e.g. "/" or "/journals"). `access` makes the workspace read-only.
 */
export async function mountWorkspaceScreen(
  root: TestRoot,
  screens: ScreenRoute[],
  start: string,
  prepare: (workspace: WorkspaceValue) => void | Promise<void> = () => {},
  access?: WorkspaceAccess,
): Promise<MountedScreen> {
  const id = 'screen' + ++count;
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: (_: string, work: () => Promise<unknown>) => work() } as never);
  await registry.addWorkspace({ id, name: 'Notes', createdAt: 1 });
  const opened = await openWorkspace(store, registry, id);
  if (opened.state.kind !== 'ready') throw new Error('workspace did not open');
  const workspace: WorkspaceValue = access ? { ...opened.state.value, access } : opened.state.value;
  await prepare(workspace);
  const shell = {
    isMobile: false,
    toggleSidebar: vi.fn(),
    renaming: createValueStore<string | null>(null),
    moving: createValueStore<string | null>(null),
  } as unknown as ShellValue;
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const own = new Set(screens.map((screen) => screen.path));
  const routes = [
    ...screens.map((screen) => createRoute({ getParentRoute: () => rootRoute, path: screen.path, component: screen.component, validateSearch: screen.validateSearch ?? keepText })),
    ...MARKERS.filter((path) => !own.has(path)).map((path) => createRoute({ getParentRoute: () => rootRoute, path, component: () => <p data-at={path} /> })),
  ];
  const router: AnyRouter = createRouter({ history: createMemoryHistory({ initialEntries: ['/w/' + id + start] }), routeTree: rootRoute.addChildren(routes) });
  await act(() => router.load());
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: { store, mirror: () => null, onMirrorChange: () => () => {} } as unknown as LocalStoreHandle, workspaces: registry }}>
        <WorkspaceValueProvider value={workspace}>
          <ShellContext.Provider value={shell}>
            <RouterProvider router={router} />
          </ShellContext.Provider>
        </WorkspaceValueProvider>
      </StoreProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
  return {
    workspace,
    router,
    store,
    at: () => router.state.location.pathname + (router.state.location.searchStr ?? ''),
    close: () => opened.close(),
  };
}
