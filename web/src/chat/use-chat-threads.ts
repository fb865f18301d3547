// The panel's hold on its workspace's threads: one thread book per workspace and start, read through React's
// external store so every streaming piece redraws the answer.
import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { createThreadBook, type ThreadBook, type ThreadBookState } from './thread-book';
import type { ChatThread } from './thread-shape';

export interface UseChatThreadsOptions {
  startFresh?: boolean;
  initialContextPageIds?: readonly string[];
}

export interface ChatThreads extends ThreadBookState {
  book: ThreadBook;
  selectThread: ThreadBook['selectThread'];
  startNewThread: ThreadBook['startNewThread'];
  updateThread: ThreadBook['updateThread'];
  removeThread: ThreadBook['removeThread'];
  applySync: ThreadBook['applySync'];
}

export function useChatThreads(workspaceId: string, options: UseChatThreadsOptions = {}): ChatThreads {
  const { startFresh = false } = options;
  // The pages only count when the panel starts; a later change of the current page attaches nothing by itself.
  const pages = options.initialContextPageIds;
  const book = useMemo(() => createThreadBook(workspaceId, { startFresh, initialContextPageIds: pages }), [workspaceId, startFresh]);
  useEffect(() => () => book.dispose(), [book]);
  const state = useSyncExternalStore(book.subscribe, book.get);
  return {
    ...state,
    book,
    selectThread: book.selectThread,
    startNewThread: book.startNewThread,
    updateThread: book.updateThread,
    removeThread: book.removeThread,
    applySync: book.applySync,
  };
}

export type { ChatThread };
