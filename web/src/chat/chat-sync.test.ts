// Chat sync against the real test server, as the host's page reaches it, over the panel's real thread list: uploads
// after a change, the conflict merge, deletions elsewhere and here, the failures that stop uploading, and opening
// a chat whose messages are on the server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { fakePlatform, fakeTokenStore } from '../session/testing/fakes';
import { current } from '../session/testing/platform-mock';
import { signUpOnTestServer } from '../testing/test-server-people';
import { createChatSync, type ChatSync } from './chat-sync';
import { memoryStorage, message, stub, synced, thread } from './testing/chat-fixtures';
import { createThreadBook, type ThreadBook } from './thread-book';
import type { ChatThread } from './thread-shape';
import { undoActivity } from './activity-log';
import { deleteAllChatHistory, deleteServerChatCopies } from './delete-chats';
import { loadOwedDeletes, loadThreads, saveOwedDeletes, saveThreads } from './thread-store';

vi.mock('../platform/load', () => import('../session/testing/platform-mock'));

const WS = 'w 1';
let server: TestServer;
let token: string;
let userId: string;
let book: ThreadBook;
let sync: ChatSync;
let clock: number;

interface Held {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  contextPageIds: string[];
  messages: unknown[];
  byteSize: number;
}
const held = (): Map<string, Held> => {
  const chats = server.state.chats as Map<string, Map<string, Held>>;
  const key = WS + '\n' + userId;
  if (!chats.has(key)) chats.set(key, new Map());
  return chats.get(key)!;
};
const putOnServer = (item: ChatThread) => held().set(item.id, { ...item, byteSize: 10 });
const chatRequests = () => server.requests.filter((request) => request.path.includes('/ai/chats')).map((request) => `${request.method} ${decodeURIComponent(request.path.replace(/^.*\/ai\/chats/, '') || '/')}`);
const settled = (check: () => void) => vi.waitFor(check, { timeout: 10_000 });
const listed = (id: string) => book.get().threads.find((item) => item.id === id);

/** The panel with these stored threads, showing `active` (else the newest). */
function open(stored?: ChatThread[], active?: string) {
  if (stored) saveThreads(WS, stored);
  book = createThreadBook(WS, { now: () => clock });
  if (active) book.selectThread(active);
  sync = createChatSync({ workspaceId: WS, threads: () => book.get().threads, applySync: book.applySync, now: () => clock, schedule: () => () => undefined });
  book.subscribe(() => sync.follow(book.get().activeThread, null));
  sync.follow(book.get().activeThread, null);
}

async function uploadNow() {
  sync.flushWaiting();
  await sync.idle();
}

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  const owner = await signUpOnTestServer(server, 'chat@example.test');
  token = owner.token;
  userId = owner.id;
  server.state.workspaces.push({ id: WS, name: 'Notes', ownerId: userId, members: [{ userId, role: 'owner' }], createdAt: new Date(0).toISOString(), files: [] });
});
afterAll(() => server.close());
beforeEach(() => {
  vi.stubGlobal('localStorage', memoryStorage());
  localStorage.setItem(SERVER_URL_KEY, server.url);
  current.platform = fakePlatform(fakeTokenStore(token));
  server.requests.length = 0;
  server.faults.clear();
  held().clear();
  clock = 1000;
});
afterEach(() => {
  sync?.dispose();
  book?.dispose();
  current.platform = null;
  vi.unstubAllGlobals();
});

describe('uploading', () => {
  it('saves a changed thread and marks it synced with the time the server took', async () => {
    open([thread('a', 500, { messages: [message('1', 'Hello')] })]);
    expect(sync.syncStateOf(listed('a')!)).toBe('syncing');
    await uploadNow();
    expect(chatRequests()).toEqual(['PUT /a']);
    expect(held().get('a')).toMatchObject({ title: 'a', updatedAt: 500, messages: [{ id: '1', content: 'Hello' }] });
    expect(listed('a')!.syncedAt).toBe(500);
    expect(sync.syncStateOf(listed('a')!)).toBe('synced');
  });

  it('merges with the newer server copy on a conflict and saves the merge, later than both', async () => {
    putOnServer(thread('a', 800, { title: 'Server', messages: [message('1', 'Hello'), message('s', 'from the phone')] }));
    open([thread('a', 600, { messages: [message('1', 'Hello'), message('l', 'from here')] })]);
    await uploadNow();
    expect(chatRequests()).toEqual(['PUT /a', 'GET /a', 'PUT /a']);
    const merged = listed('a')!;
    expect(merged.messages.map((m) => m.id)).toEqual(['1', 's', 'l']);
    expect([merged.title, merged.updatedAt, merged.syncedAt]).toEqual(['Server', 1000, 1000]);
    expect(held().get('a')!.updatedAt).toBe(1000);
  });

  it('marks a thread of 2001 messages too large without any request', async () => {
    open([thread('big', 500, { messages: Array.from({ length: 2001 }, (_, i) => message('m' + i)) })]);
    await uploadNow();
    expect(chatRequests()).toEqual([]);
    expect(listed('big')!.tooLargeToSync).toBe(true);
    expect(sync.syncStateOf(listed('big')!)).toBe('device');
  });

  it.each([
    [413, 'device', true],
    [400, 'device', true],
    [500, 'retrying', undefined],
  ])('after a %i marks the thread %s', async (status, state, tooLarge) => {
    server.faults.add({ method: 'PUT', path: /\/ai\/chats\//, status });
    open([thread('a', 500)]);
    await uploadNow();
    expect([sync.syncStateOf(listed('a')!), listed('a')!.tooLargeToSync]).toEqual([state, tooLarge]);
  });

  it('stops every upload after a 403 until the chat is opened again', async () => {
    server.faults.add({ method: 'PUT', path: /\/ai\/chats\//, status: 403, times: 1 });
    open([thread('a', 500), thread('b', 400)]);
    await uploadNow();
    expect(chatRequests()).toEqual(['PUT /a']);
    expect(sync.syncStateOf(listed('b')!)).toBe('device');
    book.updateThread('b', (item) => ({ ...item, messages: [...item.messages, message('more')] }));
    await uploadNow();
    expect(chatRequests()).toEqual(['PUT /a']);
    sync.dispose();
    book.dispose();
    open();
    await uploadNow();
    expect(chatRequests().slice(1).sort()).toEqual(['PUT /a', 'PUT /b']);
  });
});

describe('the server list', () => {
  it('removes a thread deleted on another device, adds the server-only chats as stubs, and keeps never-synced ones', async () => {
    putOnServer(thread('phone', 900, { title: '' }));
    open([synced('gone', 700), thread('local', 600)]);
    await sync.refreshList();
    expect(book.get().threads.map((item) => item.id + (item.stub ? '(stub)' : ''))).toEqual(['phone(stub)', 'local']);
    expect(listed('phone')!.title).toBe('New chat');
  });

  it('sends the owed deletions again before it reconciles, and never brings those chats back', async () => {
    putOnServer(thread('deleted', 900));
    open([synced('deleted', 900)]);
    server.faults.add({ method: 'DELETE', path: /\/ai\/chats\//, status: 503, times: 1 });
    sync.deleteRemote('deleted');
    book.removeThread('deleted');
    await sync.idle();
    expect(loadOwedDeletes(WS)).toEqual(['deleted']);
    await sync.refreshList();
    await sync.idle();
    expect(loadOwedDeletes(WS)).toEqual([]);
    expect(held().has('deleted')).toBe(false);
    expect(listed('deleted')).toBeUndefined();
  });

  it('protects a thread uploaded after the list was asked for', async () => {
    open([synced('a', 500, { updatedAt: 600 })]);
    // The list is asked for, then the upload lands before the list is reconciled.
    const listing = sync.refreshList();
    await uploadNow();
    await listing;
    expect(listed('a')).toMatchObject({ syncedAt: 600 });
  });
});

describe('opening a chat whose messages are on the server', () => {
  it('reads a stub when it is shown and replaces it with the server copy', async () => {
    putOnServer(thread('s', 900, { messages: [message('1', 'From the phone')] }));
    open([stub('s', 900), thread('other', 100)], 's');
    await settled(() => expect(listed('s')!.stub).toBeUndefined());
    expect(listed('s')).toMatchObject({ messages: [{ content: 'From the phone' }], syncedAt: 900 });
    expect(sync.opening()).toBeNull();
  });

  it('removes a stub the server no longer has, and says to connect when it cannot be read', async () => {
    open([stub('missing', 900), thread('other', 100)], 'missing');
    await settled(() => expect(listed('missing')).toBeUndefined());
    server.faults.add({ method: 'GET', path: /\/ai\/chats\/s$/, status: 503 });
    sync.dispose();
    book.dispose();
    open([stub('s', 900)], 's');
    await settled(() => expect(sync.opening()).toBe('offline'));
    expect(listed('s')!.stub).toBe(true);
  });

  it('merges a stale thread with local changes when it is shown after a newer list', async () => {
    putOnServer(thread('a', 900, { messages: [message('1', 'one'), message('2', 'phone')] }));
    open([thread('a', 800, { syncedAt: 700, messages: [message('1', 'one'), message('3', 'here')] })]);
    await sync.refreshList();
    await settled(() => expect(listed('a')!.messages.map((m) => m.id)).toEqual(['1', '2', '3']));
  });
});

describe('deleting chat history', () => {
  it('deletes the server copies and keeps the full threads here as never synced', async () => {
    putOnServer(synced('a', 5));
    saveThreads(WS, [synced('a', 5), stub('s', 4), thread('b', 3)]);
    saveOwedDeletes(WS, ['x']);
    await deleteServerChatCopies(WS);
    expect(held().size).toBe(0);
    expect(loadThreads(WS).map((item) => [item.id, item.syncedAt])).toEqual([['a', undefined], ['b', undefined]]);
    expect(loadOwedDeletes(WS)).toEqual([]);
  });

  it('deletes everything, on the server first, and leaves this device as it was when the server fails', async () => {
    putOnServer(synced('a', 5));
    saveThreads(WS, [synced('a', 5)]);
    server.faults.add({ method: 'DELETE', path: /\/ai\/chats$/, status: 503, times: 1 });
    await expect(deleteAllChatHistory(WS, true)).rejects.toMatchObject({ status: 503 });
    expect(loadThreads(WS)).toHaveLength(1);
    await deleteAllChatHistory(WS, true);
    expect([held().size, loadThreads(WS)]).toEqual([0, []]);
  });
});

describe("undoing the server agent's change", () => {
  it('asks to undo anyway when the item changed since, then forces it', async () => {
    server.state.activity.push({ id: 'act 1', workspaceId: WS, summary: 'Moved Plan', createdAt: new Date(0).toISOString(), undoable: true, conflict: true });
    const entry = server.state.activity[0];
    expect(await undoActivity(WS, 'act 1')).toBe('conflict');
    expect(entry.undoneAt).toBeUndefined();
    expect(await undoActivity(WS, 'act 1', true)).toBe('undone');
    expect(entry.undoneAt).toBeTruthy();
    expect(chatRequests()).toEqual([]);
    expect(server.requests.at(-1)!.path).toBe('/api/v1/workspaces/w%201/activity/act%201/undo');
    await expect(undoActivity(WS, 'missing')).rejects.toMatchObject({ status: 404 });
  });
});
