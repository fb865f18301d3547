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
type MemberKeys = import('./member-keys').MemberKeys;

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

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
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

describe('the workspace keys on the members page', () => {
  const FP = 'a1b2'.repeat(10);
  const shownFp = 'A1B2 A1B2 A1B2 A1B2 A1B2';
  const waiter = (name: string) => ({ id: 'u-w', publicKey: 'pk', name, fingerprint: FP });

  function memberKeys(over: Partial<MemberKeys> = {}): MemberKeys {
    return { available: true, waiting: [], canApprove: false, keyholders: [], keyholderKeys: [], encryptedPages: 0, approve: vi.fn(async () => 1), ...over };
  }

  async function showWith(selfId: string, keys: MemberKeys, leave = vi.fn(async () => {})) {
    root.render(
      <QueryClientProvider client={client}>
        <MembersSection workspaceId="w1" workspaceName="Team" selfId={selfId} canManage={selfId !== 'u-'} sendsEmail leave={leave} keys={keys} />
      </QueryClientProvider>,
    );
    await vi.waitFor(() => expect(root.container.querySelectorAll('[data-member]').length).toBe(3));
    return leave;
  }

  it.each<[string, string, boolean, number | Error, string[], string]>([
    ['an approver, named', 'Wes', true, 1, ['Wes is waiting for access to encrypted pages', `Key fingerprint ${shownFp}. Check it with them before approving.`], 'Wes can now open encrypted pages'],
    ['an approver, nameless', '', true, 1, ['Someone is waiting for access to encrypted pages'], 'They can now open encrypted pages'],
    ['an approver whose approval grants nothing', 'Wes', true, 0, [], "Couldn't approve. Try again."],
    ['an approver whose approval fails', 'Wes', true, new Error('offline'), [], "Couldn't approve. Try again."],
    ['someone who cannot approve', 'Wes', false, 1, ['Wes is waiting for access to encrypted pages', `Key fingerprint ${shownFp}. An owner or admin who has the keys approves.`], ''],
  ])('lists a waiting member for %s', async (_who, name, canApprove, answer, words, notice) => {
    await signInAs('olga@x.org');
    const approve = vi.fn(async () => (answer instanceof Error ? Promise.reject(answer) : answer));
    await showWith('u-Olga', memberKeys({ waiting: [waiter(name)], canApprove, approve }));
    expect(text()).toContain('Waiting for access to encrypted pages');
    for (const w of words) expect(text()).toContain(w);
    if (!canApprove) return expect(button('Approve')).toBeUndefined();
    await click('Approve');
    expect(approve).toHaveBeenCalledWith([waiter(name)]);
    await vi.waitFor(() => expect(notices()).toContain(notice));
  });

  it('shows no waiting list and no badges where encryption is not available', async () => {
    await signInAs('olga@x.org');
    await showWith('u-Olga', memberKeys({ available: false, waiting: [waiter('Wes')], canApprove: true, keyholders: ['u-Olga'] }));
    expect(text()).not.toContain('waiting for access');
    expect(text()).not.toContain('Has the keys');
  });

  it('badges the keyholders, titled with their fingerprint where the view lists their key', async () => {
    await signInAs('olga@x.org');
    await showWith('u-Olga', memberKeys({ keyholders: ['u-Olga', 'u-Adam'], keyholderKeys: [{ id: 'u-Olga', publicKey: 'pk', fingerprint: FP }] }));
    const badge = (id: string) => root.container.querySelector(`[data-member="${id}"] [data-keyholder]`);
    expect(badge('u-Olga')?.textContent).toBe('Has the keys');
    expect(badge('u-Olga')?.getAttribute('title')).toBe(`Key fingerprint ${shownFp}`);
    expect(badge('u-Adam')?.getAttribute('title')).toBeNull();
    expect(badge('u-')).toBeNull();
  });

  const confirmField = () => document.querySelector<HTMLInputElement>('[role="dialog"] [data-confirm-name]');

  it.each<[string, string[], number, string | null]>([
    ['the only keyholder of three encrypted pages', ['u-'], 3, '3 encrypted pages will become unreadable for everyone. Approve someone in Members first so they keep the keys.'],
    ['the only keyholder of one encrypted page', ['u-'], 1, '1 encrypted page will become unreadable for everyone. Approve someone in Members first so they keep the keys.'],
    ['the only keyholder where nothing is encrypted', ['u-'], 0, null],
    ['one of two keyholders', ['u-', 'u-Olga'], 3, null],
  ])('removing %s', async (_who, keyholders, encryptedPages, warning) => {
    await signInAs('olga@x.org');
    await showWith('u-Olga', memberKeys({ keyholders, encryptedPages }));
    await click('Remove mia@x.org');
    if (warning === null) {
      expect(confirmField()).toBeNull();
      expect(dialogButton('Remove').disabled).toBe(false);
      return;
    }
    expect(document.body.textContent).toContain(warning);
    expect(document.body.textContent).toContain('Type "Team" to confirm');
    for (const [typed, allowed] of [['', false], ['team', false], ['Tea', false], [' Team ', true]] as const) {
      type(confirmField()!, typed);
      expect(dialogButton('Remove').disabled, typed).toBe(!allowed);
    }
    await act(async () => dialogButton('Remove').click());
    await vi.waitFor(() => expect(notices()).toContain('mia@x.org was removed'));
  });

  it('warns the only keyholder who leaves, and leaves once the name is typed', async () => {
    await signInAs('mia@x.org');
    const leave = await showWith('u-', memberKeys({ keyholders: ['u-'], encryptedPages: 2 }));
    await click('Leave workspace');
    expect(document.body.textContent).toContain('2 encrypted pages will become unreadable for everyone.');
    expect(dialogButton('Leave workspace').disabled).toBe(true);
    type(confirmField()!, 'Team');
    await act(async () => dialogButton('Leave workspace').click());
    expect(leave).toHaveBeenCalledOnce();
  });
});
