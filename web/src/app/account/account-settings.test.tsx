// @vitest-environment happy-dom
// The account page over a memory router and the real test server: its states, its rows for each kind of account,
// and its dialogs (change password, delete account, the Google sign-ins around them).
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from '@tanstack/react-router';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer, type TestUser } from '../../../../tests/server/index.mjs';
import { createWorkspaceRegistry } from '../../documents/workspace-registry';
import { DELETE_REAUTH_USER_KEY, PENDING_UPLOAD_KEY, SERVER_URL_KEY } from '../../model/names/storage-keys';
import { AccountDeletionError } from '../../session/errors';
import { button, field, hasButton, typeInto } from '../../session/screens/testing/mount-screen';
import type { ServerInfo } from '../../session/server-info-shape';
import { fetchSession } from '../../session/server-state';
import { fakePlatform, fakeTokenStore } from '../../session/testing/fakes';
import { current } from '../../session/testing/platform-mock';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { MemoryStore } from '../../store/memory/memory-store';
import { reactRootPerTest } from '../../testing/react-root';
import { isBeingRemoved } from '../../workspaces/being-removed';
import { StoreProvider } from '../../workspaces/store-context';
import { AccountSettings } from './account-settings';
import { accountDeletionErrorText } from './account-texts';

const seen = vi.hoisted(() => ({
  toasts: [] as string[],
  errors: [] as string[],
  reauth: null as null | ((options: unknown) => unknown),
  starts: [] as unknown[],
}));
vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
vi.mock('../../sync/keys/lock', () => ({ lockAccount: async () => {} }));
vi.mock('sonner', () => ({ toast: { error: (text: string) => seen.errors.push(text), success: (text: string) => seen.toasts.push(text) } }));
// The system-browser sign-in is the host's; its outcome is the case's.
vi.mock('../../session/use-app-google', async (original) => ({
  ...(await original<typeof import('../../session/use-app-google')>()),
  useAppGoogleSignIn: () => ({
    start: async (options: unknown) => (seen.starts.push(options), seen.reauth!(options)),
    cancel: () => {},
    pending: false,
    message: null,
  }),
}));

const root = reactRootPerTest();
const realFetch = globalThis.fetch;
const direct = <T,>(_: string, work: () => Promise<T>) => work();
const PASSWORD = 'correct horse battery';

let server: TestServer;
let serial = 0;

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
});
afterAll(() => server.close());
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  server.faults.clear();
  server.requests.length = 0;
});
afterEach(() => {
  current.platform = null;
  seen.toasts.length = 0;
  seen.errors.length = 0;
  seen.starts.length = 0;
  seen.reauth = null;
});

const INFO: ServerInfo = { name: 'Test', version: '0.2.0', hasUsers: true, signup: 'open', email: true, auth: { google: true } };

/** A fresh account on the test server (another always exists, so deleting is not refused as the last one). */
async function person(change: Partial<TestUser> = {}): Promise<{ token: string; user: TestUser }> {
  serial += 1;
  const email = `person${serial}@example.test`;
  const response = await fetch(server.url + '/api/v1/auth/sign-up/email', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: PASSWORD, name: `Person ${serial}` }),
  });
  const token = response.headers.get('set-auth-token')!;
  const user = server.state.users.find((entry) => entry.email === email)!;
  Object.assign(user, change);
  return { token, user };
}

interface Mount {
  info?: ServerInfo | null;
  token?: string | null;
  native?: boolean;
  address?: string;
  openExternal?: (url: string) => Promise<void>;
}

async function mount({ info = INFO, token = null, native = true, address = '/w/ws1/settings/account', openExternal = async () => {} }: Mount = {}) {
  const platform = fakePlatform(fakeTokenStore(token));
  Object.assign(platform, { openExternal });
  current.platform = platform;
  localStorage.setItem(SERVER_URL_KEY, server.url);
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(SERVER_INFO_KEY, info);
  client.setQueryData(SESSION_KEY, token ? await fetchSession() : null);
  // The page's own calls go as a browser's would when the case is not in the host.
  if (!native) current.platform = null;
  const store = new MemoryStore();
  const registry = createWorkspaceRegistry(store, { withLock: direct });
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  const marker = (path: string) => createRoute({ getParentRoute: () => rootRoute, path, component: () => <p data-at={path}>{path}</p> });
  const router = createRouter({
    history: createMemoryHistory({ initialEntries: [address] }),
    routeTree: rootRoute.addChildren([
      createRoute({ getParentRoute: () => rootRoute, path: '/w/$workspaceId/settings/account', component: AccountSettings }),
      marker('/'),
      marker('/sign-in'),
      marker('/setup/admin'),
      marker('/w/$workspaceId/settings/general'),
    ]),
  });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={{ ctx: { store } as unknown as LocalStoreHandle, workspaces: registry }}>
        <RouterProvider router={router} />
      </StoreProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
  return { client, router, href: () => router.history.location.pathname + router.history.location.search };
}

const page = () => root.container;
const row = (name: string) => page().querySelector<HTMLElement>(`[data-row="${name}"]`);
const rowText = (name: string) => row(name)?.querySelector('h3 + div')?.textContent ?? null;
const rowButtons = (name: string) => [...(row(name)?.querySelectorAll('button') ?? [])].map((b) => b.textContent);
const dialogOf = (name: string) => document.querySelector<HTMLElement>(`[data-dialog="${name}"]`);
const eventually = (test: () => unknown) => vi.waitFor(test, { timeout: 10_000 });
const press = (element: HTMLElement) => act(async () => element.click());
const submit = (form: HTMLElement) => act(async () => form.querySelector('form')!.requestSubmit());

describe('the words for a refused deletion', () => {
  const refused = (status: number, code?: string) => new AccountDeletionError('server words', status, code);
  it.each([
    { what: 'another kind of failure', error: new Error('x'), text: 'Something went wrong. Try again.' },
    { what: 'no answer', error: refused(0, 'INVALID_PASSWORD'), text: "Can't reach the server. Check your connection and try again." },
    { what: 'a wrong password', error: refused(403, 'INVALID_PASSWORD'), text: 'The password is not correct.' },
    { what: 'rate limited by code', error: refused(400, 'RATE_LIMITED'), text: 'Too many tries. Wait a minute and try again.' },
    { what: 'the only account', error: refused(409, 'LAST_ACCOUNT'), text: "This is the server's only account. To delete it, delete the server's data." },
    { what: 'another e-mail', error: refused(400, 'EMAIL_MISMATCH'), text: "That email doesn't match your account." },
    { what: 'a stale sign-in, even on a server error', error: refused(500, 'REAUTH_REQUIRED'), text: 'For your safety, sign in with Google again' },
    { what: 'workspaces to hand over', error: refused(409, 'TRANSFER_FIRST'), text: 'Transfer ownership of these workspaces first:' },
    { what: 'status 429 without a code', error: refused(429), text: 'Too many tries. Wait a minute and try again.' },
    { what: 'a server error', error: refused(503, 'OTHER'), text: 'The server had a problem. Try again in a moment.' },
    { what: 'anything else', error: refused(400, 'OTHER'), text: 'server words' },
  ])('$what', ({ error, text }) => expect(accountDeletionErrorText(error)).toBe(text));
});

describe('the page before a sign-in', () => {
  it('on a server without accounts offers the admin account, and in the host disconnecting from it', async () => {
    localStorage.setItem(PENDING_UPLOAD_KEY, JSON.stringify({ workspaceId: 'ws1', at: Date.now() }));
    const { client, href } = await mount({ info: { ...INFO, hasUsers: false } });
    expect(page().textContent).toContain('Server not set up yet');
    expect(page().textContent).toContain('Create the first admin account on this server to sign in and sync.');
    expect(page().querySelector('a')?.getAttribute('href')).toBe('/setup/admin');
    await press(button(page(), 'Disconnect'));
    await eventually(() => expect(href()).toBe('/'));
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe('');
    expect(localStorage.getItem(PENDING_UPLOAD_KEY) ?? '').toBe('');
    expect(client.getQueryData(SERVER_INFO_KEY)).toBeUndefined();
  });

  it('offers no disconnecting in a browser', async () => {
    await mount({ info: { ...INFO, hasUsers: false }, native: false });
    expect(hasButton(page(), 'Disconnect')).toBe(false);
  });

  it('signed out, says the notes stay here and links to the sign-in', async () => {
    await mount();
    expect(page().textContent).toContain('Not signed in');
    expect(page().textContent).toContain('Your notes are saved on this device only.');
    expect(page().querySelector('a')?.getAttribute('href')).toBe('/sign-in');
  });
});

describe('the rows of a signed-in account', () => {
  it('with a password: who it is, changing the password, Google to connect in the web app, signing out, deleting', async () => {
    const { token, user } = await person();
    await mount({ token });
    await eventually(() => expect(rowText('password')).toBe('Changing it signs out your other devices.'));
    expect(rowText('name')).toBe(user.name);
    expect(rowText('email')).toBe(user.email);
    expect(rowButtons('password')).toEqual(['Change password']);
    expect(rowText('google')).toBe('Connect Google in the web app, under Settings > Account.');
    expect(rowButtons('google')).toEqual(['Open web app']);
    expect(rowButtons('sign-out')).toEqual(['Sign out', 'Sign out everywhere']);
    expect(rowText('delete')).toBe('Deletes your account, your sign-ins and your API tokens. This cannot be undone.');
    expect([...page().querySelectorAll('[data-row]')].map((r) => r.getAttribute('data-row'))).toEqual(['name', 'email', 'password', 'google', 'sign-out', 'delete']);
  });

  it.each([
    { what: 'a server that sends e-mail', email: true, text: 'You sign in with Google. Set a password to also sign in with your email.', buttons: ['Set a password'] },
    { what: 'a server without e-mail', email: false, text: 'You sign in with Google. Ask your server admin for a reset link to set a password.', buttons: [] },
  ])('Google only, on $what: no Disconnect for Google, and a password only by mail', async ({ email, text, buttons }) => {
    const { token } = await person({ password: null, google: { email: 'g@gmail.test' } });
    await mount({ token, info: { ...INFO, email, auth: { google: false } } });
    await eventually(() => expect(rowText('password')).toBe(text));
    expect(rowButtons('password')).toEqual(buttons);
    expect(rowText('google')).toBe('Connected as g@gmail.test');
    expect(rowButtons('google')).toEqual([]);
  });

  it('"Set a password" mails a reset link to the account', async () => {
    const { token, user } = await person({ password: null, google: { email: 'g@gmail.test' } });
    const before = server.outbox.length;
    await mount({ token });
    await eventually(() => expect(rowButtons('password')).toEqual(['Set a password']));
    await press(button(row('password')!, 'Set a password'));
    await eventually(() => expect(seen.toasts).toEqual(['Check your inbox for the reset link']));
    expect(server.outbox.slice(before).map((mail) => mail.to)).toEqual([user.email]);
  });

  it('disconnects a connected Google from an account with a password, and tells a failure', async () => {
    const { token, user } = await person({ google: { email: 'g@gmail.test' } });
    await mount({ token });
    await eventually(() => expect(rowButtons('google')).toEqual(['Disconnect']));
    server.faults.add({ method: 'DELETE', path: '/api/v1/account/google', status: 500, times: 1 });
    await press(button(row('google')!, 'Disconnect'));
    await eventually(() => expect(seen.errors).toEqual(["Couldn't disconnect Google. Try again."]));
    // The failure is told before the button is drawn enabled again; a press in between would be lost.
    await eventually(() => expect(button(row('google')!, 'Disconnect').hasAttribute('disabled')).toBe(false));
    await press(button(row('google')!, 'Disconnect'));
    await eventually(() => expect(seen.toasts).toEqual(['Google disconnected']));
    expect(user.google).toBeNull();
    await eventually(() => expect(rowText('google')).toBe('Connect Google in the web app, under Settings > Account.'));
  });

  it.each([
    { what: 'opens the root of the web app in the system browser', fails: false, errors: [] },
    { what: 'says so when the browser cannot be opened', fails: true, errors: ["Couldn't open the browser. Open the web app yourself and connect Google there."] },
  ])('"Open web app" $what', async ({ fails, errors }) => {
    const { token } = await person();
    const opened: string[] = [];
    await mount({ token, openExternal: async (url) => (opened.push(url), fails ? Promise.reject(new Error('no')) : undefined) });
    await eventually(() => expect(rowButtons('google')).toEqual(['Open web app']));
    await press(button(row('google')!, 'Open web app'));
    await eventually(() => expect(opened).toEqual([server.url + '/']));
    expect(seen.errors).toEqual(errors);
  });

  it('in a browser, a connect refused for a stale sign-in asks the password, then connects again', async () => {
    const { token, user } = await person();
    // A browser sends the page's relative paths with its cookie; here the token stands in for the cookie.
    vi.stubGlobal('fetch', (path: string, init: RequestInit = {}) => {
      const headers = new Headers(init.headers);
      headers.set('authorization', 'Bearer ' + token);
      const url = new URL(String(path), location.href);
      return realFetch(server.url + url.pathname + url.search, { ...init, headers });
    });
    try {
      server.faults.add({ method: 'POST', path: '/api/v1/auth/link-social', status: 403, code: 'REAUTH_REQUIRED', times: 1 });
      server.faults.add({ method: 'POST', path: '/api/v1/auth/link-social', status: 400, code: 'NOPE', message: 'Not this time', times: 1 });
      await mount({ token, native: false });
      await eventually(() => expect(rowText('google')).toBe('You can connect a Google account with a different email.'));
      await press(button(row('google')!, 'Connect Google'));
      await eventually(() => expect(dialogOf('google-password')).not.toBeNull());
      typeInto(field(dialogOf('google-password')!, 'Password'), 'wrong password!');
      await submit(dialogOf('google-password')!);
      await eventually(() => expect(dialogOf('google-password')!.querySelector('[role="alert"]')?.textContent).toBe('Email or password is wrong'));
      typeInto(field(dialogOf('google-password')!, 'Password'), PASSWORD);
      await submit(dialogOf('google-password')!);
      await eventually(() => expect(dialogOf('google-password')).toBeNull());
      await eventually(() => expect(seen.errors).toEqual(['Not this time']));
      const links = server.requests.filter((r) => r.method === 'POST' && r.path === '/api/v1/auth/link-social');
      expect(links.map((r) => JSON.parse(r.body ?? '{}').callbackURL)).toEqual(['/w/ws1/settings/account', '/w/ws1/settings/account']);
      expect(server.requests.some((r) => r.path === '/api/v1/auth/sign-in/email' && (r.body ?? '').includes(user.email))).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('changing the password', () => {
  async function openDialog() {
    const { token, user } = await person();
    await mount({ token });
    await eventually(() => expect(rowButtons('password')).toEqual(['Change password']));
    await press(button(row('password')!, 'Change password'));
    const dialog = dialogOf('change-password')!;
    return { dialog, user };
  }
  const alert = (dialog: HTMLElement) => dialog.querySelector('[role="alert"]')?.textContent;

  it('refuses a short new password without asking the server, and names a wrong current one', async () => {
    const { dialog, user } = await openDialog();
    typeInto(field(dialog, 'Current password'), PASSWORD);
    typeInto(field(dialog, 'New password'), '123456789');
    await submit(dialog);
    expect(alert(dialog)).toBe('Use at least 10 characters for the password');
    expect(server.requests.some((r) => r.path === '/api/v1/auth/change-password')).toBe(false);
    typeInto(field(dialog, 'Current password'), 'not the password');
    typeInto(field(dialog, 'New password'), 'a much longer one');
    await submit(dialog);
    await eventually(() => expect(alert(dialog)).toBe('The current password is wrong'));
    expect(user.password).toBe(PASSWORD);
  });

  it('changes it, says so and closes; opened again, the fields are empty', async () => {
    const { dialog, user } = await openDialog();
    typeInto(field(dialog, 'Current password'), PASSWORD);
    typeInto(field(dialog, 'New password'), 'a much longer one');
    await submit(dialog);
    await eventually(() => expect(dialogOf('change-password')).toBeNull());
    expect(seen.toasts).toEqual(['Password changed']);
    expect(user.password).toBe('a much longer one');
    await press(button(row('password')!, 'Change password'));
    expect(field(dialogOf('change-password')!, 'Current password').value).toBe('');
  });
});

describe('deleting the account', () => {
  async function openDelete(change: Partial<TestUser> = {}, extra: Mount = {}) {
    const made = await person(change);
    const mounted = await mount({ token: made.token, ...extra });
    await eventually(() => expect(rowText('password')).not.toBeNull());
    if (change.password === null) await eventually(() => expect(rowText('password')).toContain('You sign in with Google'));
    await press(button(row('delete')!, 'Delete account'));
    return { ...made, ...mounted, dialog: () => dialogOf('delete-account')! };
  }
  const alert = (dialog: HTMLElement) => dialog.querySelector('[role="alert"] p')?.textContent;

  it('names a wrong password, then deletes and opens the sign-out dialog in its after-deletion form', async () => {
    const { dialog, user } = await openDelete();
    expect([...dialog().querySelectorAll('li')].map((li) => li.textContent)).toHaveLength(4);
    typeInto(field(dialog(), 'Password'), 'wrong');
    await submit(dialog());
    await eventually(() => expect(alert(dialog())).toBe('The password is not correct.'));
    typeInto(field(dialog(), 'Password'), PASSWORD);
    await submit(dialog());
    await eventually(() => expect(dialogOf('sign-out')).not.toBeNull());
    expect(dialogOf('delete-account')).toBeNull();
    expect(dialogOf('sign-out')!.querySelector('h2')?.textContent).toBe('Your account is deleted.');
    expect(server.state.users.some((entry) => entry.id === user.id)).toBe(false);
    expect(isBeingRemoved(user.id)).toBe(true);
  });

  it('lists the workspaces to hand over first, each a link to its settings that closes the dialog', async () => {
    const { dialog, user, href } = await openDelete();
    const other = await person();
    server.state.workspaces.push({ id: 'shared1', name: 'Shared', ownerId: user.id, members: [{ userId: user.id, role: 'owner' }, { userId: other.user.id, role: 'member' }], createdAt: new Date(0).toISOString(), files: [] });
    typeInto(field(dialog(), 'Password'), PASSWORD);
    await submit(dialog());
    await eventually(() => expect(alert(dialog())).toBe('Transfer ownership of these workspaces first:'));
    const links = [...dialog().querySelectorAll('[data-transfer-first] a')];
    expect(links.map((a) => [a.textContent, a.getAttribute('href')])).toEqual([['Shared', '/w/shared1/settings/general']]);
    await press(links[0] as HTMLElement);
    await eventually(() => expect(href()).toBe('/w/shared1/settings/general'));
    expect(dialogOf('delete-account')).toBeNull();
  });

  it.each([
    { what: 'as the same person, clears the refusal and keeps the dialog open', same: true },
    { what: 'as another person, closes with "Nothing was deleted."', same: false },
  ])('without a password, a stale sign-in asks for Google again; back $what', async ({ same }) => {
    const { dialog, user } = await openDelete({ password: null, google: { email: 'g@gmail.test' } });
    current.platform!.signInInBrowser = (() => ({})) as never;
    for (const session of server.state.sessions.values()) if (session.userId === user.id) session.createdAt = 0;
    typeInto(field(dialog(), 'Type your email to confirm'), '  ' + user.email + ' ');
    await submit(dialog());
    await eventually(() => expect(alert(dialog())).toBe('For your safety, sign in with Google again'));
    seen.reauth = () => ({ ok: true, session: { user: same ? user : { ...user, id: 'someone', email: 'someone@example.test' } }, result: {} });
    await press(button(dialog(), 'Sign in with Google again'));
    expect(seen.starts).toEqual([{ purpose: 'reauth', returnTo: '/w/ws1/settings/account', userId: user.id, hint: user.email }]);
    expect(sessionStorage.getItem(DELETE_REAUTH_USER_KEY)).toBe(user.id);
    if (same) {
      await eventually(() => expect(dialog().querySelector('[role="alert"]')).toBeNull());
      expect(seen.toasts).toEqual([]);
    } else {
      await eventually(() => expect(dialogOf('delete-account')).toBeNull());
      expect(seen.toasts).toEqual(["You're now signed in as someone@example.test. Nothing was deleted."]);
    }
  });

  it.each([
    { what: 'the same person opens the dialog', mark: 'self', dialog: true, toasts: [] as string[] },
    { what: 'another person is told nothing was deleted', mark: 'other', dialog: false, toasts: null },
    { what: 'no mark only removes the parameter', mark: null, dialog: false, toasts: [] as string[] },
  ])('back from a browser sign-in with delete=1: $what', async ({ mark, dialog, toasts }) => {
    const { token, user } = await person();
    if (mark) sessionStorage.setItem(DELETE_REAUTH_USER_KEY, mark === 'self' ? user.id : 'someone-else');
    const { href } = await mount({ token, address: '/w/ws1/settings/account?delete=1' });
    await eventually(() => expect(href()).toBe('/w/ws1/settings/account'));
    expect(dialogOf('delete-account') !== null).toBe(dialog);
    expect(seen.toasts).toEqual(toasts ?? [`You're now signed in as ${user.email}. Nothing was deleted.`]);
    expect(sessionStorage.getItem(DELETE_REAUTH_USER_KEY)).toBeNull();
  });
});
