// Deleting chat history as a whole, from the settings. Each ends with the reset event, so every open chat of the
// workspace reads its store again and asks the server for its list.
import { useMemo } from 'react';
import { deleteAllChats } from './chat-api';
import { announceChatsReset, clearChatStore, loadThreads, saveOwedDeletes, saveThreads } from './thread-store';

/** Every chat of the workspace: on the server first when sync is on, so a failure leaves this device as it was. */
export async function deleteAllChatHistory(workspaceId: string, syncOn: boolean): Promise<void> {
  if (syncOn) await deleteAllChats(workspaceId);
  clearChatStore(workspaceId);
  announceChatsReset(workspaceId);
}

/** The server's copies only: the full threads stay here as never synced; stubs and owed deletions go. */
export async function deleteServerChatCopies(workspaceId: string): Promise<void> {
  await deleteAllChats(workspaceId);
  const kept = loadThreads(workspaceId)
    .filter((thread) => !thread.stub)
    .map(({ syncedAt: _synced, ...thread }) => thread);
  saveThreads(workspaceId, kept);
  saveOwedDeletes(workspaceId, []);
  announceChatsReset(workspaceId);
}

export function useDeleteChats(workspaceId: string, syncOn: boolean) {
  return useMemo(
    () => ({ deleteAll: () => deleteAllChatHistory(workspaceId, syncOn), deleteServerCopies: () => deleteServerChatCopies(workspaceId) }),
    [workspaceId, syncOn],
  );
}
