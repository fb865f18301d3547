// "/w/$workspaceId/p/$pageId": the page screen, with the local graph beside it while it is open and the page is
// neither missing nor in the trash. The panel's code loads only once it is first opened.
import { lazy, Suspense } from 'react';
import { useParams, useRouter } from '@tanstack/react-router';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { PageScreen } from '../../navigation/page-screen/page-screen';
import { useSharedDocManager } from '../../navigation/page-screen/use-shared-manager';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useLocalGraphState } from '../../navigation/page-screen/local-graph-open';
import { useIndexJson } from '../../navigation/page-screen/use-index-json';
import { NotFoundScreen } from './not-found';

const LocalGraphPanel = lazy(() => import('../graph/local-graph-panel').then((module) => ({ default: module.LocalGraphPanel })));

export function PageRoute() {
  const { pageId } = useParams({ strict: false }) as { pageId: string };
  const { workspaceId, indexDoc } = useWorkspace();
  const { ctx } = useStore();
  const router = useRouter();
  const { open, docked, width } = useLocalGraphState();
  const { reason } = useWorkspaceAccess();
  // The shared manager, so that linking a mention from the panel edits the same open document as the page.
  const manager = useSharedDocManager(ctx.store, workspaceId);
  // Followed live, so the panel goes when the page is trashed and comes back when it is restored; only a change of
  // the answer draws the route again, not every change of the tree.
  const live = useIndexJson(indexDoc, (doc) => getNode(doc, pageId) !== undefined && !isInTrash(doc, pageId));
  return (
    <div className="flex h-full min-h-0">
      <div className="h-full min-w-0 flex-1">
        <PageScreen notFound={<NotFoundScreen />} />
      </div>
      {open && live && (
        <Suspense fallback={null}>
          <LocalGraphPanel
            key={pageId}
            store={ctx.store}
            handle={ctx}
            workspaceId={workspaceId}
            pageId={pageId}
            index={indexDoc}
            docked={docked}
            width={width}
            onNavigate={(path) => router.history.push(path)}
            openPage={manager ? (id) => manager.openPage(id) : undefined}
            readOnly={reason !== null}
          />
        </Suspense>
      )}
    </div>
  );
}
