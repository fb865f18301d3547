// The stored chats of a workspace: what a read makes of stored JSON, the limits of the kept list, the keys and
// the titles taken from a first message.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AI_CHAT_DELETES_PREFIX, AI_CHAT_STUBS_PREFIX, AI_CHATS_PREFIX } from '../model/names/storage-keys';
import { memoryStorage, stub, synced, thread } from './testing/chat-fixtures';
import { readThread, type ChatThread } from './thread-shape';
import { loadOwedDeletes, loadThreads, normaliseList, saveOwedDeletes, saveThreads, threadTitleFrom } from './thread-store';

beforeEach(() => {
  vi.stubGlobal('localStorage', memoryStorage());
});

describe('reading a stored thread', () => {
  it('gives every missing or unusable field its default', () => {
    expect(readThread({ id: 't', title: '  ', createdAt: 5, contextPageIds: ['a', '', 3], messages: [{ id: 'm', role: 'user', content: 'hi' }, { id: 'x', role: 'system' }, null] })).toEqual({
      id: 't',
      title: 'New chat',
      createdAt: 5,
      updatedAt: 5,
      contextPageIds: ['a'],
      messages: [{ id: 'm', role: 'user', content: 'hi' }],
    });
    expect(readThread({ id: 't' })).toMatchObject({ createdAt: 0, updatedAt: 0, messages: [] });
    expect(readThread({ id: '' })).toBeUndefined();
    expect(readThread('t')).toBeUndefined();
  });

  it('reads a tool call stored while it ran as done, keeping one kind of card data', () => {
    const read = readThread({
      id: 't',
      messages: [
        {
          id: 'a',
          role: 'assistant',
          content: '',
          toolCalls: [
            { id: 'c1', name: 'update_page', status: 'running', change: { kind: 'edit', pageId: 'p', summary: ' ' }, result: { kind: 'row_edit' } },
            { id: 'c2', name: 'delete_node', status: 'error', confirmation: { kind: 'delete_node', nodeId: 'n', nodeKind: 'shelf', status: 'maybe', descendantCount: -2 } },
            { id: 'c3', name: 'edit_canvas', status: 'done', canvasConfirmation: { kind: 'canvas_confirmation', pageId: 'p', items: [{ id: 'e', text: 'x'.repeat(100) }] } },
            { name: 'no id' },
          ],
        },
      ],
    });
    const calls = read!.messages[0]!.toolCalls!;
    expect(calls.map((call) => call.status)).toEqual(['done', 'error', 'done']);
    expect(calls[0]).toEqual({ id: 'c1', name: 'update_page', status: 'done', change: { kind: 'edit', pageId: 'p', summary: 'Untitled', afterTitle: 'Untitled' } });
    expect(calls[1]!.confirmation).toEqual({ kind: 'delete_node', status: 'pending', nodeId: 'n', nodeKind: 'page', title: 'Untitled', path: [], descendantCount: 0 });
    expect(calls[2]!.canvasConfirmation!.items).toEqual([{ id: 'e', type: 'element', madeBy: 'person', text: 'x'.repeat(80) }]);
  });
});

describe('the kept list', () => {
  const ids = (threads: readonly ChatThread[]) => threads.map((t) => (t.stub ? t.id + '(stub)' : t.id));

  it('drops the oldest of 51 never-synced threads, but keeps a synced one as a stub', () => {
    const fifty = Array.from({ length: 50 }, (_, i) => thread('t' + i, 100 + i));
    expect(ids(normaliseList([...fifty, thread('old', 1)]))).not.toContain('old');
    const kept = normaliseList([...fifty, synced('old', 1, { updatedAt: 2 })]);
    expect(kept.at(-1)).toEqual({ id: 'old', title: 'old', createdAt: 0, updatedAt: 1, contextPageIds: [], messages: [], syncedAt: 1, stub: true });
    expect(kept).toHaveLength(51);
  });

  it('sorts newest first with full threads before stubs on equal times, and keeps each id once', () => {
    expect(ids(normaliseList([stub('s', 5), thread('a', 5), thread('b', 9), thread('a', 1)]))).toEqual(['b', 'a', 's(stub)']);
  });

  it('keeps at most 200 stubs', () => {
    const stubs = Array.from({ length: 201 }, (_, i) => stub('s' + i, i));
    const kept = normaliseList(stubs);
    expect(kept).toHaveLength(200);
    expect(ids(kept)).not.toContain('s0(stub)');
  });

  it('writes full threads and stubs to their keys, removes an empty stub key, and reads them back', () => {
    saveThreads('w', [thread('a', 2, { messages: [{ id: 'm', role: 'assistant', content: 'x', error: 'Boom', errorCode: 'AI_DISABLED' }] }), stub('s', 1)]);
    expect(JSON.parse(localStorage.getItem(AI_CHAT_STUBS_PREFIX + 'w')!)).toEqual([{ id: 's', title: 's', createdAt: 0, updatedAt: 1, syncedAt: 1 }]);
    // The failure's code is for this session's screen only.
    expect(localStorage.getItem(AI_CHATS_PREFIX + 'w')).not.toContain('AI_DISABLED');
    expect(ids(loadThreads('w'))).toEqual(['a', 's(stub)']);
    saveThreads('w', [thread('a', 2)]);
    expect(localStorage.getItem(AI_CHAT_STUBS_PREFIX + 'w')).toBeNull();
  });

  it('reads unreadable keys as empty lists', () => {
    localStorage.setItem(AI_CHATS_PREFIX + 'w', '{not json');
    localStorage.setItem(AI_CHAT_STUBS_PREFIX + 'w', '{"id":"s"}');
    localStorage.setItem(AI_CHAT_DELETES_PREFIX + 'w', '["a", 4, ""]');
    expect(loadThreads('w')).toEqual([]);
    expect(loadOwedDeletes('w')).toEqual(['a']);
  });

  it('keeps the last 500 owed deletions and removes the key when none is owed', () => {
    saveOwedDeletes('w', Array.from({ length: 501 }, (_, i) => 'd' + i));
    const owed = loadOwedDeletes('w');
    expect([owed.length, owed[0], owed.at(-1)]).toEqual([500, 'd1', 'd500']);
    saveOwedDeletes('w', []);
    expect(localStorage.getItem(AI_CHAT_DELETES_PREFIX + 'w')).toBeNull();
  });
});

describe('a title from the first message', () => {
  it.each([
    ['  Plan   the\n\tgarden  ', 'Plan the garden'],
    ['', 'New chat'],
    [' \n ', 'New chat'],
    ['x'.repeat(60), 'x'.repeat(60)],
    ['x'.repeat(61), 'x'.repeat(57) + '…'],
    ['a'.repeat(56) + ' ' + 'b'.repeat(10), 'a'.repeat(56) + '…'],
  ])('%j reads %j', (text, title) => {
    expect(threadTitleFrom(text)).toBe(title);
  });
});
