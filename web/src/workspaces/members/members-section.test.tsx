// @vitest-environment happy-dom
// The members section against the real test server: what owners, admins and members see and what their clicks send.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { SERVER_URL_KEY } from '../../model/names/storage-keys';
import { fakePlatform, fakeTokenStore } from '../../session/testing/fakes';
import { current } from '../../session/testing/platform-mock';
import { reactRootPerTest } from '../../testing/react-root';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

const { MembersSection } = await import('./members-section');

const PASSWORD = 'long-enough-pw';
const root = reactRootPerTest();
let server: TestServer;
let client: QueryClient;

function addUser(email: string, name: string) {
  const user = { id: 'u-' + name, name, email, password: PASSWORD, google: null, emailVerified: true, role: 'member' as const };
  server.state.users.push(user);
  return user.id;
}

async function signInAs(email: string) {
  const response = await fetch(server.url + '/api/v1/auth/sign-in/email', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: PASSWORD }),
  });
  current.platform = fakePlatform(fakeTokenStore(response.headers.get('set-auth-token')));
}

const invitesAsked = () => server.requests.filter((r) => r.path === '/api/v1/workspaces/w1/invites');
const text = () => root.container.textContent ?? '';
const notices = () => [...toast.mock.calls, ...toast.error.mock.calls].map((call) => call[0]);
const dialogButton = (name: string) => [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent === name)!;
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name);

async function show(selfId: string, canManage: boolean, leave = vi.fn(async () => {})) {
  root.render(
    <QueryClientProvider client={client}>
      <MembersSection workspaceId="w1" workspaceName="Team" selfId={selfId} canManage={canManage} sendsEmail leave={leave} />
    </QueryClientProvider>,
  );
  await vi.waitFor(() => expect(root.container.querySelectorAll('[data-member]').length).toBe(server.state.workspaces[0].members.length));
  return leave;
}

async function click(name: string) {
  await vi.waitFor(() => expect(button(name)).toBeTruthy());
  await act(async () => button(name)!.click());
}

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
});
afterAll(() => server.close());
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(SERVER_URL_KEY, server.url);
  server.state.users.length = 0;
  server.requests.length = 0;
  server.state.invites.length = 0;
  const owner = addUser('olga@x.org', 'Olga');
  const admin = addUser('adam@x.org', 'Adam');
  const member = addUser('mia@x.org', '');
  server.state.workspaces.splice(0, Infinity, {
    id: 'w1',
    name: 'Team',
    ownerId: owner,
    members: [{ userId: owner, role: 'owner' }, { userId: admin, role: 'admin' }, { userId: member, role: 'member' }],
    createdAt: '',
    files: [],
  });
  client = new QueryClient();
  toast.mockClear();
  toast.error.mockClear();
});
afterEach(() => {
  client.clear();
  current.platform = null;
});

describe('the members section', () => {
  it('gives the owner role selectors for others only, and no way to leave', async () => {
    await signInAs('olga@x.org');
    await show('u-Olga', true);
    expect(root.container.querySelectorAll('select').length).toBe(2);
    expect(root.container.querySelector('[aria-label="Role of Olga"]')).toBeNull();
    expect(text()).toContain('Olga(you)');
    expect(text()).not.toContain('Leave workspace');
    expect(text()).toContain('Owners and admins invite people and set what they can do.');
  });

  it('shows a member the list, the roles as labels, and leaving; no invites are asked for', async () => {
    await signInAs('mia@x.org');
    const leave = await show('u-', false);
    expect(root.container.querySelectorAll('select').length).toBe(0);
    expect(text()).toContain('Everyone here can see this list.');
    expect(text()).toContain('mia@x.org(you)');
    await click('Leave workspace');
    expect(document.body.textContent).toContain('Leave Team?');
    await act(async () => dialogButton('Leave workspace').click());
    expect(leave).toHaveBeenCalledOnce();
    expect(invitesAsked()).toEqual([]);
  });

  it('changes a role and removes someone, with their texts', async () => {
    await signInAs('adam@x.org');
    await show('u-Adam', true);
    const select = root.container.querySelector<HTMLSelectElement>('[aria-label="Role of mia@x.org"]')!;
    await act(async () => {
      select.value = 'viewer';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await vi.waitFor(() => expect(notices()).toContain('mia@x.org is now viewer'));
    expect(server.state.workspaces[0].members.find((m) => m.userId === 'u-')?.role).toBe('viewer');
    await click('Remove mia@x.org');
    expect(document.body.textContent).toContain('They lose access to Team right away. Pages they wrote stay.');
    await act(async () => dialogButton('Remove').click());
    await vi.waitFor(() => expect(notices()).toContain('mia@x.org was removed'));
    await vi.waitFor(() => expect(root.container.querySelectorAll('[data-member]').length).toBe(2));
  });

  it('shows a failed change in the member error text', async () => {
    await signInAs('adam@x.org');
    await show('u-Adam', true);
    server.faults.add({ method: 'PATCH', path: /\/members\//, status: 403, code: 'FORBIDDEN' });
    const select = root.container.querySelector<HTMLSelectElement>('[aria-label="Role of mia@x.org"]')!;
    await act(async () => {
      select.value = 'admin';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await vi.waitFor(() => expect(notices()).toContain("You can't do that in this workspace."));
  });

  it('renews and revokes pending invites, showing the new link once', async () => {
    await signInAs('olga@x.org');
    const made = await fetch(server.url + '/api/v1/workspaces/w1/invites', {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: 'Bearer ' + (await current.platform!.tokenStore.get()) },
      body: JSON.stringify({ emails: ['new@x.org'], role: 'viewer' }),
    });
    const [{ link: first }] = await made.json();
    await show('u-Olga', true);
    await vi.waitFor(() => expect(text()).toContain('Viewer · Expires in 7 days · invited by Olga'));
    await click('Renew link');
    await vi.waitFor(() => expect(document.body.textContent).toContain('The old link for new@x.org no longer works.'));
    const shown = document.querySelector<HTMLInputElement>('[role="dialog"] input')!.value;
    expect(shown).not.toBe(first);
    expect(shown).toBe(`${server.url}/invite/${server.state.invites[0].token}`);
    expect(notices()).toContain('Invite emailed to new@x.org again');
    await act(async () => dialogButton('Done').click());
    await click('Revoke');
    await vi.waitFor(() => expect(notices()).toContain('Invite for new@x.org revoked'));
    expect(server.state.invites).toEqual([]);
  });
});
