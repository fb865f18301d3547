// An open page's mode: the address's `mode` when it names one, else the page's own. Where the page can be written
// the switch is stored on it and the address drops `mode`; elsewhere (read-only, trashed) only the address changes,
// so a reload shows the stored mode again.
import type * as Y from 'yjs';
import { getNode, isInTrash } from '../../documents/tree-queries';
import type { ReadOnlyReason } from '../../workspaces/read-only';

export type PageMode = 'page' | 'canvas';

export function shownPageMode(searchMode: unknown, nodeMode: string | null | undefined): PageMode {
  if (searchMode === 'page' || searchMode === 'canvas') return searchMode;
  return nodeMode === 'canvas' ? 'canvas' : 'page';
}

export interface PageModeSwitch {
  index: Y.Doc;
  readOnly: ReadOnlyReason | null;
  setPageMode(id: string, mode: PageMode): void;
  /** Replaces the current history entry. */
  replace(path: string): void;
}

/** Shows `pageId` (open at `location`) in the other mode; the path written keeps the address's hash. */
export function switchPageMode(target: PageModeSwitch, pageId: string, location: { pathname: string; search: { mode?: unknown }; hash: string }): PageMode {
  const node = getNode(target.index, pageId);
  const next: PageMode = shownPageMode(location.search.mode, node?.mode) === 'canvas' ? 'page' : 'canvas';
  const hash = location.hash ? '#' + location.hash.replace(/^#/, '') : '';
  if (target.readOnly === null && node && !isInTrash(target.index, pageId)) {
    target.setPageMode(pageId, next);
    target.replace(location.pathname + hash);
  } else {
    target.replace(location.pathname + '?mode=' + next + hash);
  }
  return next;
}
