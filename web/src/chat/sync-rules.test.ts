// The decisions of chat sync: the upload within the server's limits, the badge of a thread, the local list
// following the server's, and the merge of two copies.
import { describe, expect, it } from 'vitest';
import { message, stub, synced, thread } from './testing/chat-fixtures';
import { mergeThreads, reconcile, syncStateOf } from './sync-rules';
import type { ChatListEntry, ChatMessage, ChatThread } from './thread-shape';
import { jsonBytes, uploadBody } from './upload-body';

const entry = (id: string, updatedAt: number, title = id): ChatListEntry => ({ id, title, createdAt: 0, updatedAt, messageCount: 1, byteSize: 10 });
const NONE = { protectedIds: new Set<string>(), streamingId: null, owedDeletes: new Set<string>() };

describe('the upload body', () => {
  it('cuts the title to 300 characters and the attached pages to 5, and writes whole times', () => {
    const body = uploadBody(thread('t', 12.7, { title: 'x'.repeat(301), createdAt: -3, contextPageIds: ['1', '2', '3', '4', '5', '6'] }))!;
    expect([body.title.length, body.contextPageIds, body.createdAt, body.updatedAt]).toEqual([300, ['1', '2', '3', '4', '5'], 0, 12]);
  });

  it.each([
    ['2001 messages', Array.from({ length: 2001 }, (_, i) => message('m' + i))],
    ['a message over 64000 characters', [message('m', 'x'.repeat(64001))]],
  ])('cannot be built for %s', (_, messages: ChatMessage[]) => {
    expect(uploadBody(thread('t', 1, { messages }))).toBeNull();
  });

  it("drops page changes' Markdown from the oldest messages until the body fits in 1 MiB", () => {
    const big = 'y'.repeat(262_144);
    const edit = (id: string): ChatMessage => ({
      id,
      role: 'assistant',
      content: 'Edited',
      toolCalls: [{ id: 'c' + id, name: 'update_page', status: 'done', change: { kind: 'edit', pageId: 'p', summary: 's', afterTitle: 'P', beforeMarkdown: big, afterMarkdown: big } }],
    });
    const messages = ['a', 'b', 'c'].map(edit);
    const body = uploadBody(thread('t', 1, { messages }))!;
    expect(jsonBytes({ ...body })).toBeLessThanOrEqual(1048576);
    expect(body.messages.map((m) => m.toolCalls![0]!.change!.beforeMarkdown !== undefined)).toEqual([false, false, true]);
    // The stored thread keeps its Markdown.
    expect(messages[0]!.toolCalls![0]!.change!.beforeMarkdown).toBe(big);
  });

  it('cannot be built when the messages alone are over 1 MiB', () => {
    const messages = Array.from({ length: 20 }, (_, i) => message('m' + i, 'z'.repeat(60_000)));
    expect(uploadBody(thread('t', 1, { messages }))).toBeNull();
  });
});

describe('the sync state of a thread', () => {
  const on = { syncOn: true, blocked: false, failed: false };
  it.each<[string, ChatThread, Partial<typeof on>, string | null]>([
    ['an empty new thread', thread('t', 1, { messages: [] }), {}, null],
    ['sync off', thread('t', 1), { syncOn: false }, 'off'],
    ['a thread too large', thread('t', 1, { tooLargeToSync: true }), {}, 'device'],
    ['a stub', stub('s', 1), { blocked: true }, 'synced'],
    ['a thread the server holds', synced('t', 4), {}, 'synced'],
    ['a change while blocked', synced('t', 4, { updatedAt: 5 }), { blocked: true }, 'device'],
    ['a failed upload', thread('t', 1), { failed: true }, 'retrying'],
    ['a change waiting', synced('t', 4, { updatedAt: 5 }), {}, 'syncing'],
  ])('%s', (_, item, marks, state) => {
    expect(syncStateOf(item, { ...on, ...marks })).toBe(state);
  });
});

describe('reconciling with the server list', () => {
  const shown = (threads: readonly ChatThread[]) => threads.map((t) => `${t.id}${t.stub ? '(stub)' : ''}@${t.updatedAt}/${t.syncedAt ?? '-'}`);

  it('removes a thread deleted on another device, unless it is streaming, protected or never synced', () => {
    const local = [synced('gone', 5), synced('streaming', 6), synced('saving', 7), thread('new', 8), stub('old-stub', 1)];
    const result = reconcile(local, [], { ...NONE, streamingId: 'streaming', protectedIds: new Set(['saving']) });
    expect(shown(result.threads)).toEqual(['streaming@6/-', 'saving@7/7', 'new@8/-']);
    expect(result.changed).toBe(true);
  });

  it('keeps an old synced thread below the floor of a full server list', () => {
    const server = Array.from({ length: 200 }, (_, i) => entry('s' + i, 100 + i));
    const result = reconcile([synced('old', 50), synced('recent', 150)], server, { ...NONE, owedDeletes: new Set(server.map((e) => e.id)) });
    expect(shown(result.threads)).toEqual(['old@50/50']);
  });

  it('refreshes stubs, marks newer server copies stale, sets syncedAt on equal times and adds the missing as stubs', () => {
    const local = [stub('a', 1), stub('same', 2), synced('b', 3), thread('c', 4, { syncedAt: 1 })];
    const result = reconcile(local, [entry('a', 9, 'A'), entry('same', 2), entry('b', 7), entry('c', 4), entry('d', 5, ''), entry('owed', 6)], {
      ...NONE,
      owedDeletes: new Set(['owed']),
    });
    expect(shown(result.threads)).toEqual(['a(stub)@9/9', 'same(stub)@2/2', 'b@3/3', 'c@4/4', 'd(stub)@5/5']);
    expect(result.threads.map((t) => t.title)).toEqual(['A', 'same', 'b', 'c', 'New chat']);
    expect(result.staleIds).toEqual(['b']);
  });

  it('says nothing changed when the lists agree', () => {
    expect(reconcile([synced('a', 3), stub('b', 2)], [entry('a', 3), entry('b', 2)], NONE).changed).toBe(false);
  });
});

describe('merging a local and a server copy', () => {
  const m = (id: string, content: string) => message(id, content);

  it('keeps the server order, takes the newer side for shared messages, then adds the local ones the server lacks', () => {
    const local = thread('t', 20, { title: 'Local', createdAt: 5, contextPageIds: ['l'], syncedAt: 10, messages: [m('1', 'one*'), m('3', 'three'), m('2', 'two*')] });
    const server = thread('t', 15, { title: 'Server', createdAt: 3, contextPageIds: ['s'], messages: [m('1', 'one'), m('2', 'two'), m('4', 'four')] });
    const merged = mergeThreads(local, server, 12);
    expect(merged.messages.map((x) => x.content)).toEqual(['one*', 'two*', 'four', 'three']);
    expect([merged.title, merged.createdAt, merged.updatedAt, merged.contextPageIds, merged.syncedAt]).toEqual(['Local', 3, 21, ['l'], 10]);
  });

  it('takes the server side on equal times and is later than both copies and now', () => {
    const local = thread('t', 15, { title: 'Local', messages: [m('1', 'mine')] });
    const server = thread('t', 15, { title: 'Server', messages: [m('1', 'theirs')] });
    const merged = mergeThreads(local, server, 100);
    expect([merged.title, merged.messages[0]!.content, merged.updatedAt, merged.syncedAt]).toEqual(['Server', 'theirs', 100, undefined]);
  });

  it('keeps the later summary, the local one on equal times', () => {
    const summary = (text: string, updatedAt: number) => ({ text, throughMessageId: 'x', updatedAt });
    const merge = (a?: number, b?: number) =>
      mergeThreads(thread('t', 1, a === undefined ? {} : { summary: summary('local', a) }), thread('t', 2, b === undefined ? {} : { summary: summary('server', b) }), 0).summary?.text;
    expect([merge(5, 4), merge(4, 5), merge(5, 5), merge(undefined, 1), merge(1, undefined), merge()]).toEqual(['local', 'server', 'local', 'server', 'local', undefined]);
  });
});
