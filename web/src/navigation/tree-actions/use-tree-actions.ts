// The tree actions of the open workspace, for any screen inside the shell.
import { useMemo } from 'react';
import { useRouter } from '@tanstack/react-router';
import { useShell } from '../shell-state/use-shell';
import { isNativeApp } from '../../platform/load';
import { serverOrigin } from '../../session/connection';
import { persistence } from '../../store/client/storage-persistence';
import { showNotice, showTwoActionNotice } from '../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { createTreeActions, type TreeActions } from './tree-actions';
import { purgeNodes } from '../../documents/purge';
import { useStore } from '../../workspaces/store-context';
import { keysHeldNow } from '../../sync/sealed/workspace-keys';

export function useTreeActions(): TreeActions {
  const workspace = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const { renaming, encrypting } = useShell();
  const router = useRouter();
  const { ctx } = useStore();
  return useMemo(
    () =>
      createTreeActions({
        workspaceId: workspace.workspaceId,
        index: workspace.indexDoc,
        user: workspace.userDoc,
        userId: workspace.userId,
        undo: workspace.undo,
        readOnly: reason,
        navigate: (path) => router.history.push(path),
        notify: (notice, undo) => {
          const target = notice.encrypt;
          if (target && encrypting) showTwoActionNotice(notice.message, { label: 'Encrypt it too', onClick: () => encrypting.set(target) }, { label: 'Undo', onClick: undo });
          else showNotice(notice.message, notice.undo ? undo : undefined);
        },
        openPageDoc: (id) => workspace.docs.openPage(id),
        openDatabaseDoc: (id) => workspace.docs.openDatabase(id),
        startRename: (id) => renaming.set(id),
        copyText: (text) => navigator.clipboard.writeText(text),
        linkBase: serverOrigin,
        locale: typeof navigator !== 'undefined' ? navigator.language : undefined,
        askPersistence: () => persistence.askOnce(isNativeApp()),
        encryptedPagesOpen: () => (workspace.info.accountId ? keysHeldNow(workspace.info.accountId, workspace.workspaceId) : false),
        purge: (ids) => purgeNodes(workspace.indexDoc, workspace.workspaceId, ids, ctx.store, { openDatabase: (id) => workspace.docs.openDatabase(id) }),
      }),
    [workspace, reason, renaming, encrypting, router, ctx.store],
  );
}
