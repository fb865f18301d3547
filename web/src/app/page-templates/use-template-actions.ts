// The page-template actions of the open workspace, for the templates screens.
import { useMemo } from 'react';
import { keysHeldNow } from '../../sync/sealed/workspace-keys';
import { showNotice } from '../../ui/notice';
import { pageTemplateActions } from '../../workspaces/page-templates';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';

export type TemplateActions = ReturnType<typeof pageTemplateActions>;

export function useTemplateActions(): TemplateActions {
  const workspace = useWorkspace();
  const { ctx } = useStore();
  return useMemo(
    () =>
      pageTemplateActions({
        index: workspace.indexDoc,
        docs: workspace.docs,
        userId: workspace.userId,
        workspaceId: workspace.workspaceId,
        deleteDoc: (name) => ctx.store.deleteDocs([name]),
        user: workspace.userDoc,
        encryptedPagesOpen: () => (workspace.info.accountId ? keysHeldNow(workspace.info.accountId, workspace.workspaceId) : false),
        notify: (message) => showNotice(message),
      }),
    [workspace, ctx.store],
  );
}
