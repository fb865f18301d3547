// The node menu's state read from the open workspace when a menu opens, and the actions it runs through.
import { useCallback } from 'react';
import { getNode, isInTrash, isRow, readSettings } from '../../documents/tree-queries';
import { listFavorites, listPins } from '../../documents/user-doc';
import { isNativeApp } from '../../platform/load';
import type { MenuEntry } from '../../ui/menu-entries';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useShell } from '../shell-state/use-shell';
import { pagePath, type TreeActions } from '../tree-actions/tree-actions';
import { nodeMenuEntries, type NodeMenuRun, type NodeMenuSurface } from './node-menu';
import { useWorkspaceExport } from './use-node-export';

export interface NodeMenuOptions {
  surface: NodeMenuSurface;
  /** Whether the surface renames in place (the sidebar does). */
  renames?: boolean;
  /** Renames in place somewhere other than the tree (the favourites list). */
  rename?: (id: string) => void;
  shownMode?: 'page' | 'canvas';
  showMode?: (mode: 'page' | 'canvas') => void;
}

/** Builds the entries of a node's menu; call it when the menu opens, so they reflect the tree at that moment. */
export function useNodeMenu(actions: TreeActions, options: NodeMenuOptions): (id: string) => MenuEntry[] {
  const { indexDoc, userDoc, workspaceId } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const { isMobile, renaming, moving } = useShell();
  const { surface, renames, rename, shownMode, showMode } = options;
  const { quick } = useWorkspaceExport();
  return useCallback(
    (id: string) => {
      const node = getNode(indexDoc, id);
      if (!node) return [];
      const settings = readSettings(indexDoc);
      const usable = (folder: string | undefined) =>
        folder && getNode(indexDoc, folder)?.kind === 'folder' && !isInTrash(indexDoc, folder) ? folder : null;
      const run: NodeMenuRun = {
        actions,
        rename: rename ? () => rename(id) : renames ? () => renaming.set(id) : undefined,
        move: (target) => moving.set(target),
        openInNewTab: (target) => {
          const found = getNode(indexDoc, target);
          if (found) window.open(pagePath(workspaceId, found), '_blank', 'noopener');
        },
        showMode,
        exportNode: quick,
      };
      return nodeMenuEntries(
        {
          node,
          surface,
          readOnly: reason,
          mobile: isMobile,
          favorite: listFavorites(userDoc).includes(id),
          pinned: listPins(userDoc).includes(id),
          inboxId: usable(settings.inboxFolderId),
          archiveId: usable(settings.archiveFolderId),
          row: isRow(indexDoc, id),
          shownMode,
          tabs: !isNativeApp(),
        },
        run,
      );
    },
    [actions, indexDoc, userDoc, workspaceId, reason, isMobile, renaming, moving, surface, renames, rename, shownMode, showMode, quick],
  );
}
