// The workspace's inbox folder as the sidebar and the narrow layout's bottom bar show it.
import { useSyncExternalStore } from 'react';
import { nodesMap, settingsMap } from '../../model/node-record';
import { getNode, isInTrash, listChildren, readSettings } from '../../documents/tree-queries';
import { useWorkspace } from '../../workspaces/workspace-provider';

/** The inbox folder when the settings name one that exists and is not in the trash, with its direct pages. */
export function useInbox(): { id: string; count: number } | null {
  const { indexDoc } = useWorkspace();
  const read = () => {
    const id = readSettings(indexDoc).inboxFolderId;
    if (!id || getNode(indexDoc, id)?.kind !== 'folder' || isInTrash(indexDoc, id)) return null;
    return id + ':' + listChildren(indexDoc, id).filter((node) => node.kind === 'page').length;
  };
  const key = useSyncExternalStore(
    (listener) => {
      nodesMap(indexDoc).observeDeep(listener);
      settingsMap(indexDoc).observe(listener);
      return () => {
        nodesMap(indexDoc).unobserveDeep(listener);
        settingsMap(indexDoc).unobserve(listener);
      };
    },
    read,
    read,
  );
  if (!key) return null;
  const at = key.lastIndexOf(':');
  return { id: key.slice(0, at), count: Number(key.slice(at + 1)) };
}
