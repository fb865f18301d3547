// The workspace's one document manager, held while the component is mounted, so that every view of a page edits
// the same open document.
import { useEffect, useState } from 'react';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { acquireDocManager, releaseDocManager } from '../../documents/manager-registry';
import type { DocumentStore } from '../../documents/store-port';

export function useSharedDocManager(store: DocumentStore, workspaceId: string): DocManager | null {
  const [manager, setManager] = useState<DocManager | null>(null);
  useEffect(() => {
    const acquired = acquireDocManager(store, workspaceId, createDocManager);
    setManager(acquired);
    return () => releaseDocManager(workspaceId, acquired);
  }, [store, workspaceId]);
  return manager;
}
