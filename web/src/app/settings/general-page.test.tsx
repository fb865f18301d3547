// @vitest-environment happy-dom
// The General page: renaming, the link-preview switch, the Inbox and Archive folders and the Daily tasks sources.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createNode, trashNode } from '../../documents/tree-changes';
import { readSettings } from '../../documents/tree-queries';
import { getDailyTaskSources } from '../../documents/user-doc';
import { createWorkspaceRegistry, type LocalWorkspace } from '../../documents/workspace-registry';
import { settingsMap } from '../../model/node-record';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import { openMemoryFallback } from '../../store/client/memory-fallback';
import { reactRootPerTest } from '../../testing/react-root';
import { linkPreviewsSwitchedOn } from '../../workspaces/link-preview';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, workspaceAccess, type WorkspaceValue } from '../../workspaces/workspace-provider';

const calls = vi.hoisted(() => ({ renamed: [] as string[][], previews: [] as boolean[], fail: false }));
vi.mock('@tanstack/react-router', () => ({ useRouter: () => ({ history: { replace: () => {} } }) }));
vi.mock('../../workspaces/server-workspaces', async (original) => ({
  ...(await original<typeof import('../../workspaces/server-workspaces')>()),
  renameServerWorkspace: async (id: string, name: string) => {
    calls.renamed.push([id, name]);
    if (calls.fail) throw new Error('offline');
  },
  setLinkPreviews: async (_id: string, on: boolean) => {
    calls.previews.push(on);
    if (calls.fail) throw new Error('offline');
  },
}));
const toast = vi.hoisted(() => Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

const { GeneralPage } = await import('./general-page');

const root = reactRootPerTest();
const direct = <T,>(_: string, work: () => Promise<T>) => work();
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));

beforeEach(() => {
  localStorage.clear();
  calls.renamed.length = 0;
  calls.previews.length = 0;
  calls.fail = false;
  toast.error.mockClear();
});
afterEach(() => localStorage.clear());

const local: LocalWorkspace = { id: 'w1', name: 'Notes', createdAt: 0 };
const server = (role: string): LocalWorkspace => ({ id: 'w1', name: 'Notes', createdAt: 0, server: true, accountId: 'A', role });

async function mount(info: LocalWorkspace, { linkPreviews = true, build = (_doc: Y.Doc) => {} } = {}) {
  const handle = openMemoryFallback('test');
  const workspaces = createWorkspaceRegistry(handle.store, { withLock: direct });
  await workspaces.addWorkspace({ ...info, server: info.server === true });
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '0.2.0', hasUsers: true, signup: 'open', email: true, features: { linkPreviews } });
  client.setQueryData(SESSION_KEY, { session: {}, user: { id: 'A', email: 'a@example.test', name: 'A' } });
  const indexDoc = new Y.Doc();
  const userDoc = new Y.Doc();
  build(indexDoc);
  const value = { workspaceId: 'w1', info, indexDoc, userDoc, signedOut: false, access: workspaceAccess(info, false, 'A') } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: handle, workspaces }}>
        <WorkspaceValueProvider value={value}>
          <GeneralPage />
        </WorkspaceValueProvider>
      </StoreProvider>
    </QueryClientProvider>,
  );
  return { workspaces, indexDoc, userDoc };
}

const nameInput = () => document.querySelector<HTMLInputElement>('#workspace-name')!;
async function rename(text: string, commit: 'blur' | 'enter' = 'blur') {
  const input = nameInput();
  await act(async () => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => {
    if (commit === 'enter') input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    input.blur();
  });
  await settle();
}
const rowNames = () => [...document.querySelectorAll('[data-row]')].map((row) => row.getAttribute('data-row'));

describe('renaming the workspace', () => {
  it('saves the trimmed name into the settings and the registry of a local workspace', async () => {
    const { workspaces, indexDoc } = await mount(local);
    await rename('  Journal  ', 'enter');
    expect(settingsMap(indexDoc).get('name')).toBe('Journal');
    expect((await workspaces.listWorkspaces())[0].name).toBe('Journal');
    expect(nameInput().value).toBe('Journal');
    expect(calls.renamed).toEqual([]);
  });

  it.each([
    ['spaces only', '   '],
    ['an empty text', ''],
  ])('keeps the old name for %s', async (_name, typed) => {
    const { indexDoc, workspaces } = await mount(local);
    await rename(typed);
    expect(nameInput().value).toBe('Notes');
    expect(settingsMap(indexDoc).has('name')).toBe(false);
    expect((await workspaces.listWorkspaces())[0].name).toBe('Notes');
  });

  it('renames a server workspace on the server too, and keeps the local name when the server refuses', async () => {
    calls.fail = true;
    const { indexDoc } = await mount(server('admin'));
    await rename('Team');
    expect(calls.renamed).toEqual([['w1', 'Team']]);
    expect(settingsMap(indexDoc).get('name')).toBe('Team');
    expect(toast.error).toHaveBeenCalledWith('Could not rename this workspace. Try again.');
  });

  it.each(['member', 'viewer'])('lets a %s of a server workspace only read the name', async (role) => {
    await mount(server(role));
    expect(nameInput().disabled).toBe(true);
    expect(document.body.textContent).toContain('Only owners and admins can rename this workspace');
  });
});

describe('the link-preview switch', () => {
  it.each([
    ['a local workspace', local, true],
    ['a member', server('member'), true],
    ['a server that offers no previews', server('owner'), false],
  ] as const)('is not offered to %s', async (_name, info, linkPreviews) => {
    await mount(info, { linkPreviews });
    expect(rowNames()).not.toContain('Link previews');
  });

  it('turns previews off on the server and keeps the switch on this device, where previews read it', async () => {
    await mount(server('owner'));
    const toggle = document.querySelector<HTMLButtonElement>('[role="switch"][aria-label="Link previews"]')!;
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    await act(async () => toggle.click());
    await settle();
    expect(calls.previews).toEqual([false]);
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(linkPreviewsSwitchedOn('w1')).toBe(false);
  });

  it('leaves the switch as it was when the server refuses', async () => {
    calls.fail = true;
    await mount(server('admin'));
    const toggle = document.querySelector<HTMLButtonElement>('[role="switch"][aria-label="Link previews"]')!;
    await act(async () => toggle.click());
    await settle();
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(linkPreviewsSwitchedOn('w1')).toBe(true);
    expect(toast.error).toHaveBeenCalledWith('Could not change link previews. Try again.');
  });
});

describe('the Inbox and Archive folders', () => {
  const tree = (doc: Y.Doc) => {
    createNode(doc, { id: 'work', kind: 'folder', title: 'Work', parentId: null, userId: 'A' });
    createNode(doc, { id: 'inbox', kind: 'folder', title: '', parentId: 'work', userId: 'A' });
    createNode(doc, { id: 'archive', kind: 'folder', title: 'Archive', parentId: null, userId: 'A' });
    createNode(doc, { id: 'old', kind: 'folder', title: 'Old', parentId: null, userId: 'A' });
    createNode(doc, { id: 'page', kind: 'page', title: 'A page', parentId: null, userId: 'A' });
    trashNode(doc, 'old');
  };
  const options = (role: string) => [...document.querySelectorAll<HTMLOptionElement>(`#folder-role-${role} option`)].map((o) => o.textContent);

  it('offers every folder outside the trash by its path, sorted by label', async () => {
    await mount(local, { build: tree });
    expect(options('inbox')).toEqual(['No Inbox folder', 'Archive', 'Work', 'Work / Untitled']);
    expect(options('archive')[0]).toBe('No Archive folder');
  });

  it('sets and clears a folder role', async () => {
    const { indexDoc } = await mount(local, { build: tree });
    const select = document.querySelector<HTMLSelectElement>('#folder-role-archive')!;
    const choose = (value: string) =>
      act(async () => {
        select.value = value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
    await choose('archive');
    expect(readSettings(indexDoc).archiveFolderId).toBe('archive');
    expect(select.value).toBe('archive');
    await choose('');
    expect(readSettings(indexDoc).archiveFolderId).toBeUndefined();
  });
});

describe('the Daily tasks sources', () => {
  it('keeps the chosen databases in the user document', async () => {
    const { userDoc } = await mount(local, {
      build: (doc) => {
        createNode(doc, { id: 'tasks', kind: 'database', title: 'Tasks', parentId: null, userId: 'A' });
        createNode(doc, { id: 'bugs', kind: 'database', title: 'Bugs', parentId: null, userId: 'A' });
      },
    });
    const boxes = () => [...document.querySelectorAll<HTMLInputElement>('[data-section="daily-tasks"] input[type="checkbox"]')];
    expect(boxes().map((box) => box.parentElement!.textContent)).toEqual(['Use Bugs', 'Use Tasks']);
    await act(async () => boxes()[1].click());
    await act(async () => boxes()[0].click());
    expect(getDailyTaskSources(userDoc)).toEqual([{ databaseId: 'tasks' }, { databaseId: 'bugs' }]);
    await act(async () => boxes()[1].click());
    expect(getDailyTaskSources(userDoc)).toEqual([{ databaseId: 'bugs' }]);
  });
});
