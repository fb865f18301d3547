// What "Upload" runs in this tab: the server calls, the store and registry, and the queue that takes the files.
import type { QueryClient } from '@tanstack/react-query';
import type { LocalWorkspace, WorkspaceRegistry } from '../../documents/workspace-registry';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { BlobUploadQueue } from '../../files/upload-queue';
import { createServerWorkspace, listServerWorkspaces } from '../server-workspaces';
import { serverWorkspacesKey } from '../use-server-workspaces';
import { uploadWorkspace, uploadWorkspaceCopy, type UploadResult } from './upload-workspace';

/** Puts every file the workspace names on its upload list; the owner tab's queue hears of it and uploads. */
async function enqueueAll(handle: LocalStoreHandle, workspaceId: string): Promise<number> {
  const queue = new BlobUploadQueue({
    store: handle.store,
    workspaceId,
    storeId: handle.storeId,
    upload: async () => Promise.reject(new Error('This queue only lists files')),
    isOwner: () => false,
  });
  try {
    return await queue.enqueueAll();
  } finally {
    queue.destroy();
  }
}

export async function runUpload(
  handle: LocalStoreHandle,
  registry: WorkspaceRegistry,
  client: QueryClient,
  workspace: Pick<LocalWorkspace, 'id' | 'name'>,
  accountId: string,
  asCopy: boolean,
): Promise<UploadResult> {
  const localUser = await registry.ensureLocalUser();
  const input = {
    store: handle.store,
    registry,
    workspace,
    accountId,
    localUserId: localUser.id,
    createOnServer: async (id: string, name: string) => void (await createServerWorkspace({ id, name })),
    listOwned: listServerWorkspaces,
    enqueueAll: (id: string) => enqueueAll(handle, id),
  };
  const result = await (asCopy ? uploadWorkspaceCopy(input) : uploadWorkspace(input));
  void client.invalidateQueries({ queryKey: serverWorkspacesKey(accountId) });
  return result;
}
