// The page screen's buttons beside the title: Favourite and Pin, and "Page actions", the node menu on the page
// surface.
import { useCallback, useState, useSyncExternalStore } from 'react';
import { MoreHorizontal, Pin, PinOff, Star } from 'lucide-react';
import { listFavorites, listPins } from '../../documents/user-doc';
import { DropdownMenu } from '../../ui/dropdown-menu';
import { readOnlyTitle } from '../../workspaces/read-only';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useShell } from '../shell-state/use-shell';
import type { TreeActions } from '../tree-actions/tree-actions';
import { useNodeMenu } from './use-node-menu';

const BUTTON = 'rounded p-1 opacity-60 hover:bg-black/5 hover:opacity-100 disabled:cursor-not-allowed disabled:opacity-30';

/** Whether the person's favourites or pins hold the page, following the user document. */
function useListed(list: 'favorites' | 'pins', pageId: string): boolean {
  const { userDoc } = useWorkspace();
  const subscribe = useCallback(
    (listener: () => void) => {
      const map = userDoc.getMap(list);
      map.observe(listener);
      return () => map.unobserve(listener);
    },
    [userDoc, list],
  );
  const read = () => (list === 'favorites' ? listFavorites(userDoc) : listPins(userDoc)).includes(pageId);
  return useSyncExternalStore(subscribe, read, read);
}

export interface PageActionsProps {
  pageId: string;
  actions: TreeActions;
  /** The mode the page screen shows and its switch, for the menu's mode item. */
  shownMode?: 'page' | 'canvas';
  showMode?: (mode: 'page' | 'canvas') => void;
}

export function PageActions({ pageId, actions, shownMode, showMode }: PageActionsProps) {
  const [open, setOpen] = useState(false);
  const { menuFor, dialog } = useNodeMenu(actions, { surface: 'page', shownMode, showMode });
  const { reason } = useWorkspaceAccess();
  const { isMobile } = useShell();
  const favorite = useListed('favorites', pageId);
  const pinned = useListed('pins', pageId);
  // Favourites and pins are personal: only a viewer of a read-only workspace may still change them.
  const locked = reason !== null && reason !== 'viewer' ? readOnlyTitle(reason) : undefined;
  const favoriteLabel = favorite ? 'Remove from favorites' : 'Add to favorites';
  const pinLabel = pinned ? 'Unpin from bottom bar' : 'Pin to bottom bar';
  return (
    <div className="flex items-center gap-0.5">
      <button type="button" aria-label={favoriteLabel} aria-pressed={favorite} title={locked ?? favoriteLabel} disabled={!!locked} onClick={() => actions.toggleFavorite(pageId)} className={BUTTON}>
        <Star size={18} fill={favorite ? 'currentColor' : 'none'} />
      </button>
      {!isMobile && (
        <button type="button" aria-label={pinLabel} title={locked ?? pinLabel} disabled={!!locked} onClick={() => actions.togglePin(pageId)} className={BUTTON}>
          {pinned ? <PinOff size={18} /> : <Pin size={18} />}
        </button>
      )}
      <DropdownMenu
        open={open}
        onOpenChange={setOpen}
        align="end"
        entries={open ? menuFor(pageId) : []}
        trigger={
          <button type="button" aria-label="Page actions" title="Page actions" className={BUTTON}>
            <MoreHorizontal size={18} />
          </button>
        }
      />
      {dialog}
    </div>
  );
}
