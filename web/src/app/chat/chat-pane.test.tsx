// @vitest-environment happy-dom
// Where the chat pane's floating button shows, and which page the pane is handed as the current one.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, type AnyRouter } from '@tanstack/react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createNode, trashNode } from '../../documents/tree-changes';
import { AI_CONFIG_KEY } from '../../model/names/storage-keys';
import { nodesMap } from '../../model/node-record';
import { createAiPane } from '../../navigation/shell-state/ai-pane';
import { ShellContext, type ShellValue } from '../../navigation/shell-state/use-shell';
import { SERVER_INFO_KEY } from '../../session/use-session';
import { reactRootPerTest } from '../../testing/react-root';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { ChatPaneButton } from './chat-pane-button';
import { useCurrentChatPage } from './chat-pane';

const root = reactRootPerTest();
let shell: ShellValue;
let indexDoc: Y.Doc;

function CurrentPage() {
  return <output data-current={useCurrentChatPage() ?? 'none'} />;
}

async function mount(path: string) {
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, null);
  const rootRoute = createRootRoute({
    component: () => (
      <>
        <Outlet />
        <ChatPaneButton />
        <CurrentPage />
      </>
    ),
    // Every path lands on the root alone: the frame's pieces read the address, no screen is drawn.
    notFoundComponent: () => null,
  });
  const router: AnyRouter = createRouter({ history: createMemoryHistory({ initialEntries: [path] }), routeTree: rootRoute });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <WorkspaceValueProvider value={{ workspaceId: 'w', indexDoc } as unknown as WorkspaceValue}>
        <ShellContext.Provider value={shell}>
          <RouterProvider router={router} />
        </ShellContext.Provider>
      </WorkspaceValueProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
}

const button = () => document.querySelector<HTMLButtonElement>('button[aria-label="Open Ask AI"]');
const current = () => document.querySelector('[data-current]')!.getAttribute('data-current');

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ enabled: true, baseUrl: 'http://127.0.0.1:11434/v1', model: 'llama3.2', source: 'device' }));
  shell = { isMobile: false, aiPane: createAiPane() } as unknown as ShellValue;
  indexDoc = new Y.Doc();
  for (const id of ['open', 'sealed', 'binned']) createNode(indexDoc, { id, kind: 'page', title: id, parentId: null, userId: 'u' });
  indexDoc.transact(() => nodesMap(indexDoc).get('sealed')!.set('encrypted', true));
  trashNode(indexDoc, 'binned');
});

describe('the chat pane in the workspace frame', () => {
  it.each([
    ['/w/w/p/open', true],
    ['/w/w/', true],
    ['/w/w/chat', false],
    ['/w/w/settings', false],
    ['/w/w/settings/ai', false],
  ])('shows the floating button on %s: %s', async (path, shown) => {
    await mount(path);
    expect(Boolean(button())).toBe(shown);
  });

  it('opens the pane from the button and hides it while open, and shows nothing while AI is off', async () => {
    await mount('/w/w/p/open');
    await act(async () => button()!.click());
    expect([shell.aiPane.open.get(), button()]).toEqual([true, null]);
    localStorage.removeItem(AI_CONFIG_KEY);
    shell = { isMobile: false, aiPane: createAiPane() } as unknown as ShellValue;
    await mount('/w/w/p/open');
    expect(button()).toBeNull();
  });

  it.each([
    ['/w/w/p/open', 'open'],
    ['/w/w/p/sealed', 'none'],
    ['/w/w/p/binned', 'none'],
    ['/w/w/p/missing', 'none'],
    ['/w/w/pages', 'none'],
  ])('hands %s to the pane as the current page: %s', async (path, page) => {
    await mount(path);
    expect(current()).toBe(page);
  });
});
