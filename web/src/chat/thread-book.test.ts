// The threads one chat panel holds: which thread is shown at start, when a thread is stored, and which one is
// shown after a removal, a sync or another tab's reset.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage, message, stub, synced, thread } from './testing/chat-fixtures';
import { createThreadBook } from './thread-book';
import { loadThreads, saveThreads } from './thread-store';

let clock = 1000;
const open = (options: { startFresh?: boolean; initialContextPageIds?: string[] } = {}) => createThreadBook('w', { ...options, now: () => clock });
const addMessage = (text: string) => (item: ReturnType<typeof thread>) => ({ ...item, messages: [...item.messages, message(text)] });

beforeEach(() => {
  vi.stubGlobal('localStorage', memoryStorage());
  clock = 1000;
});

describe('the thread shown at start', () => {
  it('is the newest stored thread, or a new empty one with the given pages when starting fresh', () => {
    saveThreads('w', [thread('old', 1), thread('new', 2)]);
    expect(open().get().activeThread.id).toBe('new');
    const fresh = open({ startFresh: true, initialContextPageIds: ['p'] }).get().activeThread;
    expect(fresh).toMatchObject({ title: 'New chat', createdAt: 1000, updatedAt: 1000, contextPageIds: ['p'], messages: [] });
  });
});

describe('changing threads', () => {
  it('stores a new thread only at its first message, at the front, with the later of its time and now', () => {
    const book = open();
    const created = book.startNewThread(['p'], '  Plan  ');
    expect(created.title).toBe('Plan');
    book.updateThread(created.id, (item) => ({ ...item, title: 'Renamed' }));
    expect([book.get().threads, book.get().activeThread.title]).toEqual([[], 'Renamed']);
    clock = 2000;
    book.updateThread(created.id, addMessage('hi'));
    expect(loadThreads('w').map((item) => [item.id, item.updatedAt])).toEqual([[created.id, 2000]]);
  });

  it('keeps streaming changes in memory until a persisted one', () => {
    saveThreads('w', [thread('a', 1)]);
    const book = open();
    book.updateThread('a', addMessage('piece'), { persist: false });
    expect(book.get().activeThread.messages).toHaveLength(2);
    expect(loadThreads('w')[0]!.messages).toHaveLength(1);
    book.updateThread('a', (item) => item);
    expect(loadThreads('w')[0]!.messages).toHaveLength(1);
    book.updateThread('a', addMessage('done'));
    expect(loadThreads('w')[0]!.messages).toHaveLength(3);
  });

  it('shows the newest remaining thread after the shown one is removed', () => {
    saveThreads('w', [thread('a', 3), thread('b', 2), thread('c', 1)]);
    const book = open();
    book.selectThread('b');
    book.removeThread('b');
    expect([book.get().activeThread.id, loadThreads('w').map((item) => item.id)]).toEqual(['a', ['a', 'c']]);
    book.removeThread('a');
    book.removeThread('c');
    expect(book.get().activeThread.messages).toEqual([]);
  });
});

describe('a sync result', () => {
  it('replaces the shown thread with its new version, or the newest full one when it vanished', () => {
    saveThreads('w', [synced('a', 3), thread('b', 2)]);
    const book = open();
    book.applySync((threads) => threads.map((item) => (item.id === 'a' ? { ...item, title: 'A' } : item)));
    expect(book.get().activeThread.title).toBe('A');
    book.applySync((threads) => [stub('s', 9), ...threads.filter((item) => item.id !== 'a')]);
    expect(book.get().activeThread.id).toBe('b');
  });

  it('leaves a new thread that was never listed shown', () => {
    saveThreads('w', [thread('a', 3)]);
    const book = open({ startFresh: true });
    const shown = book.get().activeThread.id;
    book.applySync(() => []);
    expect(book.get().activeThread.id).toBe(shown);
  });
});

describe('the reset event', () => {
  it("reloads the store for this workspace's event only", () => {
    const target = new EventTarget();
    vi.stubGlobal('window', target);
    saveThreads('w', [thread('a', 3)]);
    const book = open();
    saveThreads('w', [thread('b', 4)]);
    target.dispatchEvent(new CustomEvent('norvane:ai-chats-reset', { detail: 'other' }));
    expect(book.get().threads.map((item) => item.id)).toEqual(['a']);
    target.dispatchEvent(new CustomEvent('norvane:ai-chats-reset', { detail: 'w' }));
    expect(book.get().threads.map((item) => item.id)).toEqual(['b']);
    book.dispose();
  });
});
