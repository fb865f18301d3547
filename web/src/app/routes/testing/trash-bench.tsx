// The trash screen mounted alone over a built index document with N trashed pages, for the trash benchmark; the
// store under it deletes nothing, so the figures are the page's own work.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import * as Y from 'yjs';
import { createNode } from '../../../documents/tree-changes';
import { listNodes } from '../../../documents/tree-queries';
import { benchShell, benchWorkspace } from '../../../navigation/shell-state/testing/bench-shell';
import { ShellContext } from '../../../navigation/shell-state/use-shell';
import type { StoreContextValue } from '../../../workspaces/store-context';
import { StoreProvider } from '../../../workspaces/store-context';
import { WorkspaceValueProvider } from '../../../workspaces/workspace-provider';
import { TrashScreen } from '../trash-screen';

export function buildTrashedIndex(count: number): Y.Doc {
  const index = new Y.Doc();
  index.transact(() => {
    for (let i = 0; i < count; i++) createNode(index, { kind: 'page', title: 'Page ' + i, parentId: null, userId: 'u', trashedAt: 1_000_000 + i });
  });
  return index;
}

/** The baseline: the same nodes listed from the index document alone. */
export function listFromIndex(index: Y.Doc): number {
  return listNodes(index).filter((node) => node.trashedAt !== undefined).length;
}

const quietStore = {
  loadDoc: async () => null,
  deleteDocs: async () => {},
  blobGcScan: async () => ({ status: 'ok', toCheck: [] }),
  blobGcSweep: async () => ({ status: 'ok', deleted: 0, freedBytes: 0 }),
};

export async function mountTrash(index: Y.Doc) {
  const shell = benchShell();
  const workspace = benchWorkspace(index, new Y.Doc());
  const store = { ctx: { store: quietStore }, workspaces: {} } as unknown as StoreContextValue;
  const rootRoute = createRootRoute({
    component: () => (
      <StoreProvider value={store}>
        <WorkspaceValueProvider value={workspace}>
          <ShellContext.Provider value={shell}>
            <TrashScreen />
          </ShellContext.Provider>
        </WorkspaceValueProvider>
      </StoreProvider>
    ),
  });
  const router = createRouter({ routeTree: rootRoute, history: createMemoryHistory({ initialEntries: ['/'] }) });
  await router.load();
  // The screen in a window-sized frame that scrolls as the app's does (the harness carries no app stylesheet).
  const style = document.createElement('style');
  style.textContent = '.h-full{height:100%}.overflow-y-auto{overflow-y:auto}';
  document.head.appendChild(style);
  const host = document.createElement('div');
  host.style.height = '800px';
  document.body.appendChild(host);
  const root = createRoot(host);
  return {
    host,
    render: () => flushSync(() => root.render(<RouterProvider router={router} />)),
    unmount: () => (root.unmount(), host.remove(), style.remove()),
  };
}
