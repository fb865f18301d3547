// What the page route does with the id it is given: a page (or a journal day not written yet) is shown, a database
// or a folder opens on its own screen in place of this address, anything else is not found. Read again on every
// change of the tree, so a page deleted elsewhere turns into the not-found screen.
import { useEffect, type ReactNode } from 'react';
import { notFound, useRouter } from '@tanstack/react-router';
import type * as Y from 'yjs';
import { getNode } from '../../documents/tree-queries';
import { journalIdOfDate, JOURNAL_ID_PREFIX } from '../../model/journal-date';
import { pagePath } from '../tree-actions/tree-actions';
import { useIndexJson } from './use-index-json';

export type PageAddress = { kind: 'page' } | { kind: 'elsewhere'; path: string } | { kind: 'not-found' };

/** Whether the id is the id of a real calendar day's journal page. */
export const isJournalPageId = (id: string): boolean => journalIdOfDate(id.slice(JOURNAL_ID_PREFIX.length, JOURNAL_ID_PREFIX.length + 10)) === id;

export function resolvePageAddress(index: Y.Doc, workspaceId: string, pageId: string): PageAddress {
  const node = getNode(index, pageId);
  if (!node) return isJournalPageId(pageId) ? { kind: 'page' } : { kind: 'not-found' };
  if (node.kind === 'database' || node.kind === 'folder') return { kind: 'elsewhere', path: pagePath(workspaceId, node) };
  return { kind: 'page' };
}

/**
 * Draws its children only for a page; a database or folder replaces the history entry with its own address. With
 * `notFound` given, an unknown id draws it in place and the page still comes once its node arrives (a synced tree
 * can reach a fresh device after the page was asked for); without, the route's not-found screen takes over.
 */
export function PageAddressGate({ index, workspaceId, pageId, notFound: missing, children }: { index: Y.Doc; workspaceId: string; pageId: string; notFound?: ReactNode; children: ReactNode }) {
  const router = useRouter();
  const address = useIndexJson(index, (doc) => resolvePageAddress(doc, workspaceId, pageId));
  const elsewhere = address.kind === 'elsewhere' ? address.path : null;
  useEffect(() => {
    // Replacing, so the back button does not come back to an address that only forwards.
    if (elsewhere !== null) router.history.replace(elsewhere);
  }, [router, elsewhere]);
  if (address.kind === 'not-found') {
    if (missing === undefined) throw notFound();
    return <>{missing}</>;
  }
  if (address.kind === 'elsewhere') return <div aria-busy="true" />;
  return <>{children}</>;
}
