// Where the open page sits: the workspace, then every ancestor from the top down, then the page itself. Folders
// open as the workspace home filtered to them; pages and databases open on their own screens. Drawn again on every
// change of the tree, since a rename or a move anywhere up the chain changes it.
import type { MouseEvent } from 'react';
import { useRouter } from '@tanstack/react-router';
import type * as Y from 'yjs';
import { ancestors, getNode } from '../../documents/tree-queries';
import { pagePath } from '../tree-actions/tree-actions';
import { displayTitle, UNTITLED } from '../tree-actions/display-title';
import { isJournalPageId } from './page-address';
import { useIndexJson } from './use-index-json';

export interface Crumb {
  label: string;
  /** Where the crumb leads; the current page has none. */
  path?: string;
  /** Left out on narrow screens, where only the page itself is named. */
  wide?: boolean;
}

export function breadcrumbTrail(index: Y.Doc, workspaceId: string, workspaceName: string, pageId: string, locale?: string): Crumb[] {
  const home = '/w/' + encodeURIComponent(workspaceId);
  const trail: Crumb[] = [{ label: workspaceName, path: home, wide: true }];
  const node = getNode(index, pageId);
  // The chain ends at the page itself, and a loop in a damaged tree stops the walk.
  const chain = node ? ancestors(index, pageId).slice(0, -1) : [];
  for (const entry of chain) {
    trail.push({ label: entry.title.trim() === '' ? UNTITLED : entry.title, path: pagePath(workspaceId, entry), wide: true });
  }
  const leaf = node ? displayTitle(node, locale) : isJournalPageId(pageId) ? 'Journal' : UNTITLED;
  trail.push({ label: leaf });
  return trail;
}

export function PageBreadcrumb({ index, workspaceId, workspaceName, pageId }: { index: Y.Doc; workspaceId: string; workspaceName: string; pageId: string }) {
  const router = useRouter();
  const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
  const trail = useIndexJson(index, (doc) => breadcrumbTrail(doc, workspaceId, workspaceName, pageId, locale));
  const follow = (path: string) => (event: MouseEvent<HTMLAnchorElement>) => {
    // A modified click keeps the browser's own meaning (a new tab or window).
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    router.history.push(path);
  };
  return (
    <nav aria-label="Breadcrumb" className="min-w-0 flex-1">
      <ol className="flex min-w-0 items-center gap-1 text-sm">
        {trail.map((crumb, index) => (
          <li key={index} className={`flex min-w-0 items-center gap-1 ${crumb.wide ? 'max-md:hidden' : ''}`}>
            {index > 0 && <span aria-hidden="true" className="opacity-40">/</span>}
            {crumb.path === undefined ? (
              <span aria-current="page" className="truncate font-medium">
                {crumb.label}
              </span>
            ) : (
              <a href={crumb.path} onClick={follow(crumb.path)} className="truncate opacity-70 hover:underline">
                {crumb.label}
              </a>
            )}
          </li>
        ))}
      </ol>
    </nav>
  );
}
