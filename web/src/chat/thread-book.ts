// The threads one chat panel shows: the workspace's stored list and the active thread, which may be new and not
// stored yet. A plain object with a change signal, so the rules are tested without React; `useChatThreads` wraps it.
import { newId } from '../model/new-id';
import { normaliseList, loadThreads, onChatsReset, saveThreads } from './thread-store';
import { NEW_CHAT_TITLE, type ChatThread } from './thread-shape';

export interface ThreadBookOptions {
  startFresh?: boolean;
  initialContextPageIds?: readonly string[];
  now?: () => number;
}

export interface ThreadBookState {
  threads: readonly ChatThread[];
  activeThread: ChatThread;
}

export interface ThreadBook {
  get(): ThreadBookState;
  subscribe(listener: () => void): () => void;
  selectThread(id: string): void;
  startNewThread(contextPageIds?: readonly string[], title?: string): ChatThread;
  updateThread(id: string, change: (thread: ChatThread) => ChatThread, options?: { persist?: boolean }): void;
  removeThread(id: string): void;
  applySync(change: (threads: readonly ChatThread[]) => ChatThread[]): void;
  dispose(): void;
}

export function newThread(contextPageIds: readonly string[] = [], title?: string, now = Date.now()): ChatThread {
  const named = title?.trim();
  return { id: newId(), title: named ? named : NEW_CHAT_TITLE, createdAt: now, updatedAt: now, contextPageIds: [...contextPageIds], messages: [] };
}

export function createThreadBook(workspaceId: string, options: ThreadBookOptions = {}): ThreadBook {
  const now = options.now ?? Date.now;
  const listeners = new Set<() => void>();
  let state: ThreadBookState = load();

  function load(): ThreadBookState {
    const threads = loadThreads(workspaceId);
    const first = options.startFresh ? undefined : threads[0];
    return { threads, activeThread: first ?? newThread(options.initialContextPageIds, undefined, now()) };
  }

  function set(next: ThreadBookState) {
    state = next;
    for (const listener of listeners) listener();
  }

  const stopReset = onChatsReset(workspaceId, () => set(load()));

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    selectThread(id) {
      const found = state.threads.find((thread) => thread.id === id);
      if (found && found !== state.activeThread) set({ ...state, activeThread: found });
    },
    startNewThread(contextPageIds, title) {
      const thread = newThread(contextPageIds, title, now());
      set({ ...state, activeThread: thread });
      return thread;
    },
    updateThread(id, change, { persist = true } = {}) {
      const active = state.activeThread.id === id;
      const current = active ? state.activeThread : state.threads.find((thread) => thread.id === id);
      if (!current) return;
      let next = change(current);
      if (next === current) return;
      if (persist) next = { ...next, updatedAt: Math.max(next.updatedAt, now()) };
      if (next.messages.length === 0 && !next.stub) {
        if (active) set({ ...state, activeThread: next });
        return;
      }
      const list = [next, ...state.threads.filter((thread) => thread.id !== id)];
      // Streaming pieces stay in memory; the turn writes the thread at its end.
      const threads = persist ? saveThreads(workspaceId, list) : normaliseList(list);
      set({ threads, activeThread: active ? next : state.activeThread });
    },
    removeThread(id) {
      const threads = saveThreads(workspaceId, state.threads.filter((thread) => thread.id !== id));
      const activeThread = state.activeThread.id === id ? (threads[0] ?? newThread([], undefined, now())) : state.activeThread;
      set({ threads, activeThread });
    },
    applySync(change) {
      const threads = saveThreads(workspaceId, change(state.threads));
      const wasListed = state.threads.some((thread) => thread.id === state.activeThread.id);
      let activeThread = state.activeThread;
      if (wasListed) {
        activeThread = threads.find((thread) => thread.id === activeThread.id) ?? threads.find((thread) => !thread.stub) ?? newThread([], undefined, now());
      }
      set({ threads, activeThread });
    },
    dispose() {
      stopReset();
      listeners.clear();
    },
  };
}
