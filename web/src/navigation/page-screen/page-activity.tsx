// The activity queue of an open page's document: fed by this tab's agent and, over the sync connection's
// document messages, by other people's. The page's views attach to it.
import { useEffect, type ReactNode } from 'react';
import { parseActivityMessage } from '../../agent/activity-message';
import { formatDocName } from '../../model/doc-name';
import { ActivityProvider } from '../../workspaces/activity/activity-provider';
import { pushLocalActivity } from '../../workspaces/activity/activity-queue';
import { useSyncConnection } from '../../workspaces/workspace-sync';

export function PageActivity({ workspaceId, pageId, children }: { workspaceId: string; pageId: string; children: ReactNode }) {
  const docName = formatDocName({ kind: 'page', workspaceId, id: pageId });
  const connection = useSyncConnection();
  useEffect(() => {
    if (!connection) return;
    return connection.onDocMessage(docName, (payload) => {
      const message = parseActivityMessage(payload);
      if (message) pushLocalActivity(docName, message);
    });
  }, [connection, docName]);
  return <ActivityProvider docName={docName}>{children}</ActivityProvider>;
}
