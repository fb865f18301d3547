// @vitest-environment happy-dom
// The chat-history rows of the AI settings over a real user document and the local chat store; the server's
// delete-all is a stand-in here (the real route is driven in chat/chat-sync.test.ts).
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { loadThreads, saveThreads } from '../../chat/thread-store';
import { getAiChatSync } from '../../documents/user-doc';
import { SERVER_INFO_KEY } from '../../session/use-session';
import { reactRootPerTest } from '../../testing/react-root';
import { WorkspaceValueProvider, type WorkspaceAccess, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { ChatHistorySettings, HISTORY_TEXTS } from './chat-history-settings';

const calls = vi.hoisted(() => ({ deletedAll: [] as string[], fail: false, notices: [] as string[] }));
vi.mock('../../chat/chat-api', async (original) => ({
  ...(await original<typeof import('../../chat/chat-api')>()),
  deleteAllChats: async (workspaceId: string) => {
    calls.deletedAll.push(workspaceId);
    if (calls.fail) throw new Error('offline');
    return 1;
  },
}));
vi.mock('../../ui/notice', () => ({
  showNotice: (text: string) => calls.notices.push(text),
  showErrorNotice: (text: string) => calls.notices.push('error: ' + text),
  showActionNotice: (text: string) => calls.notices.push(text),
}));

const root = reactRootPerTest();
let userDoc: Y.Doc;
const SYNCED: WorkspaceAccess = { readOnly: false, reason: null, syncEnabled: true, canManage: true };
const LOCAL: WorkspaceAccess = { readOnly: false, reason: null, syncEnabled: false, canManage: false };
const chat = (id: string, extra = {}) => ({ id, title: id, createdAt: 0, updatedAt: 5, contextPageIds: [], messages: [{ id: 'm', role: 'user' as const, content: 'hi' }], ...extra });

beforeEach(() => {
  localStorage.clear();
  calls.deletedAll.length = 0;
  calls.notices.length = 0;
  calls.fail = false;
  userDoc = new Y.Doc();
});

function mount(access: WorkspaceAccess) {
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '1', hasUsers: true, signup: 'open', email: false, features: { linkPreviews: false, aiChatSync: true } });
  const value = { workspaceId: 'w', userDoc, access } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <WorkspaceValueProvider value={value}>
        <ChatHistorySettings />
      </WorkspaceValueProvider>
    </QueryClientProvider>,
  );
}

const button = (text: string) => [...document.querySelectorAll('button')].find((item) => item.textContent === text)!;
const click = (text: string) => act(async () => button(text).click());
const toggle = () => act(async () => document.querySelector<HTMLInputElement>('[role="switch"]')!.click());
const section = () => document.querySelector('section')!.textContent!;

describe('the chat history settings', () => {
  it('turns sync off after asking, keeping the server copies', async () => {
    mount(SYNCED);
    expect(section()).toContain(HISTORY_TEXTS.deleteAllSynced);
    await toggle();
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain(HISTORY_TEXTS.stopBody);
    expect(getAiChatSync(userDoc)).toBe(true);
    await click(HISTORY_TEXTS.turnOff);
    expect([getAiChatSync(userDoc), calls.deletedAll]).toEqual([false, []]);
    expect(section()).toContain(HISTORY_TEXTS.deleteAllLocal);
    await toggle();
    expect(getAiChatSync(userDoc)).toBe(true);
  });

  it('deletes the server copies before turning off, and stays on when that fails', async () => {
    saveThreads('w', [chat('a', { syncedAt: 5 }), { ...chat('s'), messages: [], stub: true, syncedAt: 5 }]);
    mount(SYNCED);
    calls.fail = true;
    await toggle();
    await click(HISTORY_TEXTS.deleteServerToo);
    expect(calls.notices).toEqual(['error: ' + HISTORY_TEXTS.failed]);
    expect(getAiChatSync(userDoc)).toBe(true);
    calls.fail = false;
    await toggle();
    await click(HISTORY_TEXTS.deleteServerToo);
    expect(getAiChatSync(userDoc)).toBe(false);
    expect(loadThreads('w').map((thread) => [thread.id, thread.syncedAt])).toEqual([['a', undefined]]);
  });

  it('deletes every chat on this device when the workspace does not sync, without the server', async () => {
    saveThreads('w', [chat('a')]);
    mount(LOCAL);
    expect(document.querySelector('[role="switch"]')).toBeNull();
    await click(HISTORY_TEXTS.deleteAll);
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain(HISTORY_TEXTS.deleteAllAskLocal);
    await act(async () => [...document.querySelectorAll('[role="dialog"] button')].find((item) => item.textContent === HISTORY_TEXTS.deleteAll)!.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect([loadThreads('w'), calls.deletedAll, calls.notices]).toEqual([[], [], [HISTORY_TEXTS.deleted]]);
  });
});
