// Opening a page is remembered in the person's user document: the page goes to the front of their recent pages,
// becomes the page the next start opens, and its ancestors open in the sidebar — down to the person's auto-expand
// depth, when they set one. A page that is missing or in the trash is recorded once it is there and out of the trash.

import type * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { ancestors, getNode, isInTrash } from '../../documents/tree-queries';
import { getSidebarMaxDepth, isExpanded, setExpanded, setLastOpened, touchRecent } from '../../documents/user-doc';
import { isReadOnlyGuarded } from '../../workspaces/read-only-guard';

/** Records the visit now when the page can be visited; false when it cannot (yet). */
export function recordVisit(index: Y.Doc, user: Y.Doc, pageId: string): boolean {
  // Nobody asked for this write: a read-only user document goes without it.
  if (isReadOnlyGuarded(user)) return true;
  if (!getNode(index, pageId) || isInTrash(index, pageId)) return false;
  const chain = ancestors(index, pageId).slice(0, -1);
  const depth = getSidebarMaxDepth(user);
  const opened = depth === null ? chain : chain.slice(0, depth - 1);
  user.transact(() => {
    touchRecent(user, pageId);
    setLastOpened(user, pageId);
    for (const node of opened) if (!isExpanded(user, node.id)) setExpanded(user, node.id, true);
  }, ORIGIN_LOCAL);
  return true;
}

/** Records the visit once, as soon as the index holds the page outside the trash; returns the way to stop waiting. */
export function recordVisitWhenPossible(index: Y.Doc, user: Y.Doc, pageId: string): () => void {
  if (recordVisit(index, user, pageId)) return () => {};
  const nodes = nodesMap(index);
  const changed = (): void => {
    if (recordVisit(index, user, pageId)) nodes.unobserveDeep(changed);
  };
  nodes.observeDeep(changed);
  return () => nodes.unobserveDeep(changed);
}
