// What the graph is drawn from: the index document's nodes (followed live) and the store's link index, reloaded
// shortly after the links change and when the window comes back with a newer link sequence.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { listNodes, readSettings } from '../../documents/tree-queries';
import { nodesMap, settingsMap, type NodeRecord, type WorkspaceSettings } from '../../model/node-record';
import type { LocalStore, LocalStoreHandle } from '../../store/client/local-store';
import type { LinkEdge } from '../../store/protocol';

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
  const [state, setState] = useState<LinkState>({ edges: [], loaded: false });
  const seq = useRef<number | null>(null);

  useEffect(() => {
    let closed = false;
    let busy = false;
    let again = false;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const load = async () => {
      // Loads never overlap: a request during one runs once more after it.
      if (busy) {
        again = true;
        return;
      }
      busy = true;
      try {
        const result = await store.linkGraph(workspaceId);
        if (!closed) {
          seq.current = result.seq;
          setState({ edges: result.edges, loaded: true });
        }
      } catch {
        if (!closed) setState((previous) => ({ ...previous, loaded: true }));
      } finally {
        busy = false;
        if (again && !closed) {
          again = false;
          void load();
        }
      }
    };

    const stopLinks = handle.onLinksChanged((changed) => {
      if (changed !== workspaceId) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void load(), LINKS_RELOAD_DELAY_MS);
    });
    const onFocus = async () => {
      try {
        const current = await store.linksSeq(workspaceId);
        if (!closed && current !== seq.current) void load();
      } catch {
        // the next focus asks again
      }
    };
    window.addEventListener('focus', onFocus);
    void load();
    return () => {
      closed = true;
      if (timer) clearTimeout(timer);
      stopLinks();
      window.removeEventListener('focus', onFocus);
    };
  }, [store, handle, workspaceId]);

  return state;
}
