// The palette's sections for a query, following the workspace's tree and the person's recent pages; content hits
// come from the store a moment after the typing stops, and only the newest query's answer is ever shown.
import { useEffect, useId, useMemo, useState, useSyncExternalStore } from 'react';
import { isInTrash, listNodes } from '../../documents/tree-queries';
import { listRecent } from '../../documents/user-doc';
import { listPageTemplates } from '../../documents/page-templates';
import { isSearchCancelled, type SearchHit } from '../../store/protocol';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { buildPaletteSections, type PaletteSection } from './palette-model';
import { useOpenPageId } from './palette-list';
import { useRowKeyHits } from './use-row-keys';

/** How long the typing must pause before the content search runs. */
export const SEARCH_PAUSE_MS = 80;
const CONTENT_LIMIT = 20;

function useDocVersion(subscribe: (bump: () => void) => () => void): number {
  const [store] = useState(() => {
    let version = 0;
    return {
      subscribe: (listener: () => void) =>
        subscribe(() => {
          version++;
          listener();
        }),
      read: () => version,
    };
  });
  return useSyncExternalStore(store.subscribe, store.read, store.read);
}

export interface PaletteResults {
  sections: PaletteSection[];
  /** A content search for the current query has not answered yet. */
  pending: boolean;
}

export function usePaletteResults(query: string, active = true): PaletteResults {
  const { workspaceId, indexDoc, userDoc } = useWorkspace();
  const { ctx } = useStore();
  const lane = 'palette:' + useId();
  const q = query.trim();
  // The tree and the templates both live in the index document.
  const indexVersion = useDocVersion((bump) => {
    indexDoc.on('update', bump);
    return () => indexDoc.off('update', bump);
  });
  const onPage = useOpenPageId() !== null;
  const rowKeys = useRowKeyHits(query, active);
  const { reason } = useWorkspaceAccess();
  const userVersion = useDocVersion((bump) => {
    userDoc.on('update', bump);
    return () => userDoc.off('update', bump);
  });
  // The hits carry the query they answer, so an answer to an older query is never shown for a newer one.
  const [answer, setAnswer] = useState<{ query: string; hits: SearchHit[] } | null>(null);

  useEffect(() => {
    if (q === '' || !active) return;
    let current = true;
    const timer = setTimeout(() => {
      ctx.store.search(workspaceId, q, { limit: CONTENT_LIMIT, lane }).then(
        (hits) => current && setAnswer({ query: q, hits }),
        // A cancelled search was overtaken by a newer one; a failed one gives no hits.
        (error) => current && !isSearchCancelled(error) && setAnswer({ query: q, hits: [] }),
      );
    }, SEARCH_PAUSE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [ctx, workspaceId, q, lane, active]);

  const hits = answer !== null && answer.query === q ? answer.hits : null;
  const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
  const sections = useMemo(() => {
    const nodes = new Map(listNodes(indexDoc).map((node) => [node.id, node]));
    return buildPaletteSections({
      query: q,
      nodes,
      isTrashed: (id) => isInTrash(indexDoc, id),
      locale,
      recent: listRecent(userDoc),
      hits: hits ?? [],
      onPage,
      rowKeys,
      templates: listPageTemplates(indexDoc).map((template) => ({ id: template.id, name: template.name })),
      readOnly: reason,
    });
  }, [indexDoc, userDoc, q, hits, locale, indexVersion, userVersion, onPage, reason, rowKeys]);
  return { sections, pending: q !== '' && hits === null };
}
