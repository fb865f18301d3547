// The page tree mounted alone over built documents, for the sidebar benchmark: the real tree with its virtualiser
// beside a plain list of the same number of rows drawn with the same virtualiser.
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { useVirtualizer } from '@tanstack/react-virtual';
import * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../../../documents/origins';
import { createNode } from '../../../documents/tree-changes';
import { createTreeActions } from '../../../navigation/tree-actions/tree-actions';
import { WorkspaceValueProvider } from '../../../workspaces/workspace-provider';
import { benchShell, benchWorkspace } from '../../../navigation/shell-state/testing/bench-shell';
import { ShellContext } from '../../../navigation/shell-state/use-shell';
import { PageTree } from '../page-tree';

export interface BenchTree {
  index: Y.Doc;
  user: Y.Doc;
  folders: string[];
}

/** `nodes` nodes: folders of 99 pages each at the top level. */
export function buildBenchTree(nodes: number): BenchTree {
  const index = new Y.Doc();
  const folders: string[] = [];
  let made = 0;
  index.transact(() => {
    while (made < nodes) {
      const folder = createNode(index, { kind: 'folder', title: 'Folder ' + folders.length, parentId: null, userId: 'u' });
      folders.push(folder.id);
      made++;
      let after: string | undefined;
      for (let i = 0; i < 99 && made < nodes; i++, made++) {
        after = createNode(index, { kind: 'page', title: 'Page ' + made, parentId: folder.id, after, userId: 'u' }).id;
      }
    }
  });
  return { index, user: new Y.Doc(), folders };
}

function Frame({ tree, children }: { tree: BenchTree; children: (scroller: HTMLElement | null) => React.ReactNode }) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  return (
    <div ref={setScroller} style={{ height: 800, width: 280, overflowY: 'auto' }}>
      {children(scroller)}
    </div>
  );
}

function TreeBench({ tree }: { tree: BenchTree }) {
  const shell = benchShell();
  const value = benchWorkspace(tree.index, tree.user);
  const undo = value.undo;
  const actions = createTreeActions({
    workspaceId: 'bench',
    index: tree.index,
    user: tree.user,
    userId: 'u',
    undo,
    readOnly: null,
    navigate: () => {},
    notify: () => {},
    openPageDoc: async () => ({ name: '', doc: new Y.Doc(), release() {} }),
    startRename: () => {},
    copyText: async () => {},
    linkBase: () => '',
  });
  return (
    <WorkspaceValueProvider value={value}>
      <ShellContext.Provider value={shell}>
        <Frame tree={tree}>{(scroller) => <PageTree actions={actions} scroller={scroller} topLevelOnly={false} labels />}</Frame>
      </ShellContext.Provider>
    </WorkspaceValueProvider>
  );
}

function PlainList({ count, scroller, tick }: { count: number; scroller: HTMLElement | null; tick: number }) {
  const virtualizer = useVirtualizer({ count, getScrollElement: () => scroller, estimateSize: () => 29, overscan: 12 });
  return (
    <div style={{ position: 'relative', height: virtualizer.getTotalSize() }} data-tick={tick}>
      {virtualizer.getVirtualItems().map((item) => (
        <div key={item.key} style={{ position: 'absolute', top: item.start, height: 29, left: 0, right: 0 }}>
          Row {item.index}
        </div>
      ))}
    </div>
  );
}

function withRouter(render: () => React.ReactNode) {
  const rootRoute = createRootRoute({ component: render });
  return createRouter({ routeTree: rootRoute, history: createMemoryHistory({ initialEntries: ['/'] }) });
}

export interface Mounted {
  root: Root;
  host: HTMLElement;
  unmount(): void;
}

function mount(node: React.ReactNode): Mounted {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  flushSync(() => root.render(node));
  return { root, host, unmount: () => (root.unmount(), host.remove()) };
}

/** The router around the tree, loaded ahead so that a timed mount measures the tree's own first render. */
export async function prepareTree(tree: BenchTree) {
  const router = withRouter(() => <TreeBench tree={tree} />);
  await router.load();
  return router;
}

export function mountTree(router: Awaited<ReturnType<typeof prepareTree>>): Mounted {
  return mount(<RouterProvider router={router} />);
}

function PlainApp({ count, tick }: { count: number; tick: number }) {
  return <Frame tree={undefined as never}>{(scroller) => <PlainList count={count} scroller={scroller} tick={tick} />}</Frame>;
}

export function mountPlain(count: number): Mounted {
  return mount(<PlainApp count={count} tick={0} />);
}

export function rerenderPlain(mounted: Mounted, count: number, tick: number): void {
  flushSync(() => mounted.root.render(<PlainApp count={count} tick={tick} />));
}

export function expandAll(tree: BenchTree): void {
  flushSync(() => {
    tree.user.transact(() => {
      for (const id of tree.folders) tree.user.getMap('expanded').set(id, true);
    }, ORIGIN_LOCAL);
  });
}

export function collapseAll(tree: BenchTree): void {
  flushSync(() => tree.user.transact(() => tree.user.getMap('expanded').clear(), ORIGIN_LOCAL));
}

export { flushSync };
