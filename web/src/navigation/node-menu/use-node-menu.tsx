// The node menu's state read from the open workspace when a menu opens, the actions it runs through, and the
// encryption dialog its entry opens.
import { useCallback, useState, type ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';
import { getNode, isInTrash, isRow, readSettings } from '../../documents/tree-queries';
import { listFavorites, listPins } from '../../documents/user-doc';
import { isNativeApp } from '../../platform/load';
import type { MenuEntry } from '../../ui/menu-entries';
import { showActionNotice, showErrorNotice } from '../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useShell } from '../shell-state/use-shell';
import { pagePath, type TreeActions } from '../tree-actions/tree-actions';
import { coloredIcon, customColorsOf, nodeMenuEntries, type NodeMenuRun, type NodeMenuSurface } from './node-menu';
import { saveAsTemplate } from './save-template';
import { CustomColorDialog } from './custom-color-dialog';
import { listNodes } from '../../documents/tree-queries';
import { useWorkspaceExport } from './use-node-export';
import { useCryptEntry } from '../encryption/use-crypt-entry';

export interface NodeMenuOptions {
  surface: NodeMenuSurface;
  /** Whether the surface renames in place (the sidebar does). */
  renames?: boolean;
  /** Renames in place somewhere other than the tree (the favourites list). */
  rename?: (id: string) => void;
  shownMode?: 'page' | 'canvas';
  showMode?: (mode: 'page' | 'canvas') => void;
}

export interface NodeMenu {
  /** The entries of a node's menu; call it when the menu opens, so they reflect the tree at that moment. */
  menuFor(id: string): MenuEntry[];
  /** The encryption dialog an entry opens; drawn beside the menus. */
  dialog: ReactNode;
}

export function useNodeMenu(actions: TreeActions, options: NodeMenuOptions): NodeMenu {
  const { indexDoc, userDoc, workspaceId, docs, userId } = useWorkspace();
  const router = useRouter();
  const { reason } = useWorkspaceAccess();
  const { isMobile, renaming, moving } = useShell();
  const { surface, renames, rename, shownMode, showMode } = options;
  const { quick } = useWorkspaceExport();
  const crypt = useCryptEntry();
  const cryptEntry = crypt.entryFor;
  const [coloring, setColoring] = useState<string | null>(null);
  const menuFor = useCallback(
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
        cryptEntry,
        pickColor: setColoring,
        saveAsTemplate: (target) =>
          void saveAsTemplate({ workspaceId, index: indexDoc, user: userDoc, userId, docs }, target).then(
            ({ message, editPath }) => showActionNotice(message, { label: 'Edit', onClick: () => router.history.push(editPath) }),
            () => showErrorNotice('Could not save the template'),
          ),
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
          customColors: node.kind === 'folder' ? customColorsOf(listNodes(indexDoc)) : [],
        },
        run,
      );
    },
    [actions, indexDoc, userDoc, workspaceId, reason, isMobile, renaming, moving, surface, renames, rename, shownMode, showMode, quick, cryptEntry, docs, userId, router],
  );
  const colored = coloring ? getNode(indexDoc, coloring) : undefined;
  const dialog = (
    <>
      {crypt.dialog}
      {colored && <CustomColorDialog onPick={(color) => actions.setIcon(colored.id, coloredIcon(colored, color))} onClose={() => setColoring(null)} />}
    </>
  );
  return { menuFor, dialog };
}
