// Small builders for chat tests: a thread is written as its id, its times and its messages' texts, so a table of
// cases shows the list it starts from.
import type { ChatMessage, ChatThread } from '../thread-shape';

export function message(id: string, content = id, role: ChatMessage['role'] = 'user'): ChatMessage {
  return { id, role, content };
}

export function thread(id: string, updatedAt: number, extra: Partial<ChatThread> = {}): ChatThread {
  return { id, title: id, createdAt: 0, updatedAt, contextPageIds: [], messages: [message(id + '-m')], ...extra };
}

export const synced = (id: string, at: number, extra: Partial<ChatThread> = {}) => thread(id, at, { syncedAt: at, ...extra });

export function stub(id: string, at: number): ChatThread {
  return { id, title: id, createdAt: 0, updatedAt: at, contextPageIds: [], messages: [], syncedAt: at, stub: true };
}

/** Local storage as the page has it; Node has none. */
export function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
    clear: () => items.clear(),
  };
}
