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

export { memoryStorage } from '../../testing/memory-storage';
