// What the graph is drawn from: the index document's nodes (followed live) and the store's link index, reloaded
// shortly after the links change and when the window comes back with a newer link sequence.
import { useMemo, useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { listNodes, readSettings } from '../../documents/tree-queries';
import { nodesMap, settingsMap, type NodeRecord, type WorkspaceSettings } from '../../model/node-record';
import type { LocalStore, LocalStoreHandle } from '../../store/client/local-store';
import type { LinkEdge } from '../../store/protocol';
import { useLinkQuery } from '../../workspaces/use-link-query';

export const LINKS_RELOAD_DELAY_MS = 300;

export interface IndexSnapshot {
  nodes: NodeRecord[];
  settings: WorkspaceSettings;
}

export function useIndexSnapshot(indexDoc: Y.Doc): IndexSnapshot {
  const [source] = useState(() => {
    let snapshot: IndexSnapshot = { nodes: listNodes(indexDoc), settings: readSettings(indexDoc) };
    return {
      subscribe(listener: () => void) {
        const bump = () => {
          snapshot = { nodes: listNodes(indexDoc), settings: readSettings(indexDoc) };
          listener();
        };
        nodesMap(indexDoc).observeDeep(bump);
        settingsMap(indexDoc).observe(bump);
        return () => {
          nodesMap(indexDoc).unobserveDeep(bump);
          settingsMap(indexDoc).unobserve(bump);
        };
      },
      read: () => snapshot,
    };
  });
  return useSyncExternalStore(source.subscribe, source.read, source.read);
}

export interface LinkState {
  edges: LinkEdge[];
  loaded: boolean;
}

/** The workspace's link edges; a failed load keeps what was there. */
export function useLinkGraph(store: LocalStore, handle: Pick<LocalStoreHandle, 'onLinksChanged'>, workspaceId: string): LinkState {
  const state = useLinkQuery<LinkEdge[]>(
    store,
    handle,
    workspaceId,
    [],
    async (seq) => {
      const result = await store.linkGraph(workspaceId);
      seq.current = result.seq;
      return result.edges;
    },
    { delayMs: LINKS_RELOAD_DELAY_MS, focusSeq: true },
  );
  return useMemo(() => ({ edges: state.value, loaded: state.loaded }), [state]);
}
