// The routes the boot needs: the landing route and the places it sends the user. The workspace and setup screens
// are placeholders that name where they are until those screens exist.
import { createRootRoute, createRoute, createRouter, Outlet, useRouterState } from '@tanstack/react-router';
import { AppRoot } from './root';
import { Landing } from './landing';

function Placeholder({ screen }: { screen: string }) {
  const path = useRouterState({ select: (state) => state.location.pathname });
  return (
    <main data-screen={screen} data-path={path} className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-xl font-semibold">Norvane</h1>
      <p className="text-sm opacity-70">{path}</p>
    </main>
  );
}

const rootRoute = createRootRoute({
  component: () => (
    <AppRoot>
      <Outlet />
    </AppRoot>
  ),
});

const routeTree = rootRoute.addChildren([
  createRoute({ getParentRoute: () => rootRoute, path: '/', component: Landing }),
  // The host opens its window on "index.html"; that is the landing route too.
  createRoute({ getParentRoute: () => rootRoute, path: '/index.html', component: Landing }),
  createRoute({ getParentRoute: () => rootRoute, path: '/setup', component: () => <Placeholder screen="setup" /> }),
  createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId', component: () => <Placeholder screen="workspace" /> }),
  createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId/p/$pageId', component: () => <Placeholder screen="page" /> }),
]);

export function createAppRouter() {
  return createRouter({ routeTree, defaultNotFoundComponent: () => <Placeholder screen="not-found" /> });
}
