// @vitest-environment happy-dom
// The page route's id: pages and journal days are shown, databases and folders forward to their own screens in
// place of the page address, anything else (or a page deleted while open) is not found.
import { act, type ReactNode } from 'react';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, useParams, type AnyRouter } from '@tanstack/react-router';
import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import { reactRootPerTest } from '../../testing/react-root';
import { PageAddressGate, resolvePageAddress } from './page-address';

const root = reactRootPerTest();

function tree(): Y.Doc {
  const index = new Y.Doc();
  createNode(index, { id: 'notes', kind: 'folder', title: 'Notes', parentId: null, userId: 'u' });
  createNode(index, { id: 'plan', kind: 'page', title: 'Plan', parentId: 'notes', userId: 'u' });
  createNode(index, { id: 'tasks', kind: 'database', title: 'Tasks', parentId: null, userId: 'u' });
  createNode(index, { id: 'row', kind: 'page', title: 'Row', parentId: 'tasks', userId: 'u' });
  createNode(index, { id: 'jrnl-2026-03-01-00000', kind: 'page', title: '', journalDate: '2026-03-01', parentId: null, userId: 'u' });
  return index;
}

describe('resolving the page address', () => {
  const index = tree();
  it.each([
    ['a page', 'plan', { kind: 'page' }],
    ["a database's row page", 'row', { kind: 'page' }],
    ['a written journal day', 'jrnl-2026-03-01-00000', { kind: 'page' }],
    ['a journal day not written yet', 'jrnl-2026-04-02-00000', { kind: 'page' }],
    ['a database', 'tasks', { kind: 'elsewhere', path: '/w/ws/d/tasks' }],
    ['a folder', 'notes', { kind: 'elsewhere', path: '/w/ws/?folder=notes' }],
    ['an id nothing has', 'gone', { kind: 'not-found' }],
    ['a journal id of a day no calendar has', 'jrnl-2026-02-30-00000', { kind: 'not-found' }],
    ['a journal id with more after the day', 'jrnl-2026-04-02-00001', { kind: 'not-found' }],
  ])('%s', (_, id, expected) => {
    expect(resolvePageAddress(index, 'ws', id)).toEqual(expected);
  });
});

describe('the page address gate', () => {
  async function open(index: Y.Doc, path: string, inPlace = false): Promise<AnyRouter> {
    const rootRoute = createRootRoute({ component: () => <Outlet /> });
    const workspace = createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId', component: () => <Outlet />, notFoundComponent: () => <p data-at="not-found" /> });
    function Page() {
      const { workspaceId, pageId } = useParams({ strict: false }) as { workspaceId: string; pageId: string };
      return (
        <PageAddressGate index={index} workspaceId={workspaceId} pageId={pageId} notFound={inPlace ? <p data-at="missing" /> : undefined}>
          <p data-at={'page:' + pageId} />
        </PageAddressGate>
      );
    }
    const child = (at: string, component: () => ReactNode, validateSearch?: (raw: Record<string, unknown>) => object) =>
      createRoute({ getParentRoute: () => workspace, path: at, component, validateSearch });
    const router: AnyRouter = createRouter({
      history: createMemoryHistory({ initialEntries: ['/w/ws/', path] }),
      routeTree: rootRoute.addChildren([
        workspace.addChildren([
          child('/', () => <p data-at="home" />, (raw) => (typeof raw.folder === 'string' ? { folder: raw.folder } : {})),
          child('p/$pageId', Page),
          child('d/$dbId', () => <p data-at="database" />),
        ]),
      ]),
    });
    await act(() => router.load());
    root.render(<RouterProvider router={router} />);
    await act(async () => {});
    return router;
  }
  const shown = () => root.container.querySelector('[data-at]')?.getAttribute('data-at');

  it.each([
    ['a folder opens the home filtered to it', 'notes', 'home', '/w/ws/', { folder: 'notes' }],
    ['a database opens its own screen', 'tasks', 'database', '/w/ws/d/tasks', {}],
  ])('%s, and going back skips the page address', async (_, id, screen, pathname, search) => {
    const router = await open(tree(), '/w/ws/p/' + id);
    expect(shown()).toBe(screen);
    expect(router.state.location.pathname).toBe(pathname);
    expect(router.state.location.search).toEqual(search);
    await act(async () => router.history.back());
    expect(router.state.location.pathname).toBe('/w/ws/');
    expect(router.state.location.search).toEqual({});
  });

  it('shows a page and a journal day not written yet', async () => {
    await open(tree(), '/w/ws/p/plan');
    expect(shown()).toBe('page:plan');
    await open(tree(), '/w/ws/p/jrnl-2026-04-02-00000');
    expect(shown()).toBe('page:jrnl-2026-04-02-00000');
  });

  it('shows the not-found screen for an unknown id, and once the open page is deleted elsewhere', async () => {
    await open(tree(), '/w/ws/p/gone');
    expect(shown()).toBe('not-found');
    const index = tree();
    await open(index, '/w/ws/p/plan');
    expect(shown()).toBe('page:plan');
    await act(async () => void nodesMap(index).delete('plan'));
    expect(shown()).toBe('not-found');
  });

  it('drawing not-found in place, shows the page once its node arrives, as a synced tree reaches a fresh device', async () => {
    const index = new Y.Doc();
    await open(index, '/w/ws/p/plan', true);
    expect(shown()).toBe('missing');
    await act(async () => Y.applyUpdate(index, Y.encodeStateAsUpdate(tree())));
    expect(shown()).toBe('page:plan');
    await act(async () => void nodesMap(index).delete('plan'));
    expect(shown()).toBe('missing');
  });
});
