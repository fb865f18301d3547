// Chat sync for the open panel: one sync object while sync is on for this workspace, following the shown thread
// and the one streaming. Closing the panel sends the waiting uploads at once.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import { getAiChatSync, setAiChatSync } from '../documents/user-doc';
import type { ServerInfo } from '../session/server-info-shape';
import { createChatSync, type ChatSync, type Opening } from './chat-sync';
import type { ChatSyncState } from './sync-rules';
import type { ChatThread } from './thread-shape';

export interface UseChatSyncOptions {
  workspaceId: string;
  enabled: boolean;
  threads: readonly ChatThread[];
  activeThread: ChatThread;
  streamingThreadId: string | null;
  applySync: (change: (threads: readonly ChatThread[]) => ChatThread[]) => void;
}

export interface ChatSyncView {
  deleteRemote: (id: string) => void;
  opening: Opening;
  syncState: ChatSyncState | null;
  syncStateOf: (thread: ChatThread) => ChatSyncState | null;
}

const noSubscription = () => () => undefined;

export function useChatSync(options: UseChatSyncOptions): ChatSyncView {
  const { workspaceId, enabled, threads, activeThread, streamingThreadId, applySync } = options;
  const [sync, setSync] = useState<ChatSync | null>(null);
  // The latest list, read by the sync object between renders.
  const latest = useRef(threads);
  latest.current = threads;
  useEffect(() => {
    if (!enabled) return;
    const made = createChatSync({ workspaceId, threads: () => latest.current, applySync });
    setSync(made);
    void made.refreshList().catch(() => undefined);
    return () => {
      made.dispose();
      setSync(null);
    };
  }, [workspaceId, enabled, applySync]);
  useEffect(() => sync?.follow(activeThread, streamingThreadId), [sync, threads, activeThread, streamingThreadId]);
  // Any change of the marks redraws the badge.
  useSyncExternalStore(sync ? sync.subscribe : noSubscription, () => (sync ? `${sync.opening()}:${sync.syncStateOf(activeThread)}` : 'off'));
  const off = (thread: ChatThread): ChatSyncState | null => (!thread.stub && thread.messages.length === 0 ? null : 'off');
  const stateOf = sync ? sync.syncStateOf : off;
  return {
    deleteRemote: (id) => sync?.deleteRemote(id),
    opening: sync ? sync.opening() : activeThread.stub ? 'offline' : null,
    syncState: stateOf(activeThread),
    syncStateOf: stateOf,
  };
}

/** The workspace syncs with the server and the server keeps chats. */
export function chatSyncAvailable(workspaceSyncs: boolean, info: ServerInfo | null | undefined): boolean {
  return workspaceSyncs && info?.features?.aiChatSync === true;
}

/** The person's choice, kept in their user document. */
export function useChatSyncSetting(userDoc: Y.Doc): [boolean, (on: boolean) => void] {
  const on = useSyncExternalStore(
    (changed) => {
      userDoc.on('update', changed);
      return () => userDoc.off('update', changed);
    },
    () => getAiChatSync(userDoc),
  );
  return [on, (next) => setAiChatSync(userDoc, next)];
}
