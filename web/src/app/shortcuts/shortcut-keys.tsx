// The workspace screens' shortcuts (all but the palette's, which the palette hears itself): each chord in effect
// runs its action on the open workspace, the open page or the pin bar.
import { useEffect, useRef } from 'react';
import { useRouter } from '@tanstack/react-router';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { switchPageMode } from '../../navigation/node-menu/page-mode';
import { useShell } from '../../navigation/shell-state/use-shell';
import { isApplePlatform } from '../../navigation/shortcuts/chord';
import { onShortcutKey, type ActionShortcut, type ShortcutHost } from '../../navigation/shortcuts/dispatch';
import { currentBindings, keyRecording } from '../../navigation/shortcuts/shortcut-store';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useTheme, type ThemeChoice } from '../boot/theme';
import { isOpenAt, openPinned, pinIndexForDigit, shownPins } from '../shell/pin-bar';
import { storeDialogOpen } from '../shell/store-dialog-open';

const NEXT_THEME: Record<ThemeChoice, ThemeChoice> = { light: 'dark', dark: 'system', system: 'light' };

/** The node the address shows: its page, else its database, else the folder view's folder. */
export function routeNode(location: { pathname: string; search: unknown }): { page?: string; id?: string } {
  const match = /^\/w\/[^/]+\/(p|d)\/([^/]+)/.exec(location.pathname);
  if (match) {
    const id = decodeURIComponent(match[2]);
    return match[1] === 'p' ? { page: id, id } : { id };
  }
  const folder = (location.search as { folder?: unknown } | null)?.folder;
  return typeof folder === 'string' ? { id: folder } : {};
}

export function ShortcutKeys() {
  const workspace = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const actions = useTreeActions();
  const shell = useShell();
  const router = useRouter();
  const theme = useTheme();
  // The listener stays put; what it acts on is read from here at the moment of the press.
  const current = useRef({ workspace, reason, actions, shell, theme });
  current.current = { workspace, reason, actions, shell, theme };

  useEffect(() => {
    const now = () => current.current;
    const location = () => router.state.location;
    const run = (id: ActionShortcut): boolean => {
      const { workspace: { indexDoc }, actions, shell, theme, reason } = now();
      const target = routeNode(location());
      const page = target.page && getNode(indexDoc, target.page) ? target.page : null;
      switch (id) {
        case 'new-page':
          void actions.newPage();
          return true;
        case 'journal':
          void actions.openJournal();
          return true;
        case 'toggle-sidebar':
          shell.toggleSidebar();
          return true;
        case 'full-width':
          if (!page) return false;
          actions.setFullWidth(page, getNode(indexDoc, page)?.fullWidth !== true);
          return true;
        case 'cycle-theme':
          theme.setTheme(NEXT_THEME[theme.theme]);
          return true;
        case 'move-to': {
          if (document.activeElement?.closest('[role="dialog"], [role="alertdialog"]')) return false;
          const node = target.id ? getNode(indexDoc, target.id) : undefined;
          if (!node || node.journalDate || isInTrash(indexDoc, node.id)) return false;
          shell.moving.set(node.id);
          return true;
        }
        case 'page-canvas':
          if (!page) return false;
          switchPageMode({ index: indexDoc, readOnly: reason, setPageMode: (pageId, mode) => actions.setPageMode(pageId, mode), replace: (path) => router.history.replace(path) }, page, location());
          return true;
      }
    };
    const host: ShortcutHost = {
      apple: typeof navigator !== 'undefined' && isApplePlatform(navigator.platform),
      bindings: () => currentBindings(),
      quiet: () => keyRecording.get() || storeDialogOpen.get(),
      mobile: () => now().shell.isMobile,
      openPinTab: (digit) => {
        const { workspace: { indexDoc, userDoc, workspaceId }, actions } = now();
        const pins = shownPins(indexDoc, userDoc);
        const index = pinIndexForDigit(digit, pins.length);
        if (index === null) return false;
        if (!isOpenAt(location(), indexDoc, workspaceId, pins[index])) openPinned(indexDoc, workspaceId, actions, pins[index]);
        return true;
      },
      run,
    };
    const onKey = (event: KeyboardEvent) => onShortcutKey(event, host);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [router]);
  return null;
}
