// @vitest-environment happy-dom
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { createWorkspaceRegistry, type LocalWorkspace } from '../../documents/workspace-registry';
import { WorkspaceRequestError } from '../../session/errors';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import { openMemoryFallback } from '../../store/client/memory-fallback';
import { reactRootPerTest } from '../../testing/react-root';
import { isBeingRemoved } from '../../workspaces/being-removed';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, workspaceAccess, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { DangerZone } from './danger-zone';

const calls = vi.hoisted(() => ({ deleted: [] as string[][], replace: [] as string[], failWith: null as unknown }));

vi.mock('@tanstack/react-router', () => ({ useRouter: () => ({ history: { replace: (to: string) => calls.replace.push(to) } }) }));
vi.mock('../../workspaces/server-workspaces', async (original) => ({
  ...(await original<typeof import('../../workspaces/server-workspaces')>()),
  deleteServerWorkspace: async (id: string, name: string) => {
    calls.deleted.push([id, name]);
    if (calls.failWith) throw calls.failWith;
  },
}));

const root = reactRootPerTest();
const direct = <T,>(_: string, work: () => Promise<T>) => work();
afterEach(() => {
  calls.deleted.length = 0;
  calls.replace.length = 0;
  calls.failWith = null;
});

async function mount(info: LocalWorkspace, userId: string | null = 'A') {
  const handle = openMemoryFallback('test');
  const workspaces = createWorkspaceRegistry(handle.store, { withLock: direct });
  await workspaces.addWorkspace({ ...info, server: info.server === true });
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '0.2.0', hasUsers: true, signup: 'open', email: true });
  client.setQueryData(SESSION_KEY, userId ? { session: {}, user: { id: userId, email: 'a@example.test', name: 'A' } } : null);
  const indexDoc = new Y.Doc();
  const value = { workspaceId: info.id, info, indexDoc, access: workspaceAccess(info, false, userId) } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: handle, workspaces }}>
        <WorkspaceValueProvider value={value}>
          <DangerZone />
        </WorkspaceValueProvider>
      </StoreProvider>
    </QueryClientProvider>,
  );
  return { workspaces };
}

const buttons = () => [...document.querySelectorAll('button')];
const button = (text: string) => buttons().find((b) => b.textContent === text)!;
const click = (text: string) => act(() => button(text).click());
async function type(text: string) {
  const input = document.querySelector<HTMLInputElement>('[data-dialog="delete-workspace"] input')!;
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

const local: LocalWorkspace = { id: 'w1', name: 'Notes', createdAt: 0 };
const server = (role: string): LocalWorkspace => ({ id: 'w1', name: 'Notes', createdAt: 0, server: true, accountId: 'A', role });

describe('the danger zone', () => {
  it.each([
    ['a local workspace', local, 'A', ['Delete workspace']],
    ['the owner of a server workspace', server('owner'), 'A', ['Transfer ownership', 'Delete workspace']],
    ['an admin', server('admin'), 'A', []],
    ['the owner without a session', server('owner'), null, []],
  ] as const)('offers %s %j', async (_name, info, user, offered) => {
    await mount(info, user);
    expect(buttons().map((b) => b.textContent)).toEqual(offered);
  });

  it('deletes a local workspace once its name is typed', async () => {
    const { workspaces } = await mount(local);
    click('Delete workspace');
    const confirm = () => buttons().filter((b) => b.textContent === 'Delete workspace').at(-1)!;
    expect(document.querySelector('[data-dialog="delete-workspace"]')?.textContent).toContain('It has never synced');
    await type('Note');
    expect(confirm().disabled).toBe(true);
    await type(' Notes ');
    expect(confirm().disabled).toBe(false);
    await act(async () => confirm().click());
    await settle();
    expect(await workspaces.listWorkspaces()).toEqual([]);
    expect(calls.replace).toEqual(['/']);
    expect(calls.deleted).toEqual([]);
  });

  it('keeps a server workspace and clears its removal mark when the server refuses the name', async () => {
    calls.failWith = new WorkspaceRequestError("That isn't it", 400, 'NAME_MISMATCH');
    const { workspaces } = await mount(server('owner'));
    click('Delete workspace');
    await type('Notes');
    await act(async () => buttons().filter((b) => b.textContent === 'Delete workspace').at(-1)!.click());
    await settle();
    expect(calls.deleted).toEqual([['w1', 'Notes']]);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("That isn't the workspace's name.");
    expect(isBeingRemoved('w1')).toBe(false);
    expect((await workspaces.listWorkspaces()).map((w) => w.id)).toEqual(['w1']);
    expect(calls.replace).toEqual([]);
  });
});
