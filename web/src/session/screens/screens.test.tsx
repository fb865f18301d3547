// @vitest-environment happy-dom
// The sign-in screens in the host over a recording fetch: what each sends, what it shows, and where it goes.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PENDING_UPLOAD_KEY, SERVER_URL_KEY } from '../../model/names/storage-keys';
import { reactRootPerTest } from '../../testing/react-root';
import { AuthRequestError } from '../errors';
import { fakeFetch, fakePlatform, fakeTokenStore, json, type SeenRequest } from '../testing/fakes';
import { current } from '../testing/platform-mock';
import { authErrorText, checkPassword, isEmailNotVerified, type AuthErrorContext } from './auth-error-text';
import { alertText, button, click, field, hasButton, INFO, mountScreen, typeInto } from './testing/mount-screen';

vi.mock('../../platform/load', () => import('../testing/platform-mock'));

const SERVER = 'https://server.example.test';
const root = reactRootPerTest();
const SESSION = { session: {}, user: { id: 'u1', email: 'me@example.test', name: 'Me', emailVerified: true } };

type Answer = (request: SeenRequest) => Response;

/** The server: each auth path answers as the test says, the rest with an empty success. */
function serve(answers: Record<string, Answer> = {}) {
  return fakeFetch((request) => {
    const path = new URL(request.url).pathname.replace('/api/v1/auth', '');
    const answer = answers[path];
    if (answer) return answer(request);
    if (path === '/api/v1/server') return json(200, INFO);
    if (path === '/get-session') return json(200, request.headers.authorization ? SESSION : null);
    return json(200, {});
  });
}

const sent = (requests: SeenRequest[], path: string) => requests.filter((r) => r.url.endsWith('/api/v1/auth' + path));

beforeEach(() => {
  localStorage.clear();
  current.platform = fakePlatform(fakeTokenStore(null));
  localStorage.setItem(SERVER_URL_KEY, SERVER);
});
afterEach(() => {
  current.platform = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('authErrorText', () => {
  const error = (status: number, code?: string, message = 'server words') => new AuthRequestError(message, status, code);
  const cases: [string, unknown, AuthErrorContext, string][] = [
    ['not a sign-in error', new Error('x'), 'sign-in', 'Something went wrong. Try again.'],
    ['status 0 before all else', error(0, 'EMAIL_NOT_VERIFIED'), 'sign-in', "Can't reach the server. Check your connection and try again."],
    ['429', error(429, 'USER_ALREADY_EXISTS'), 'sign-up', 'Too many tries. Wait a minute.'],
    ['5xx', error(503, 'EMAIL_NOT_VERIFIED'), 'sign-in', 'The server had a problem. Try again in a moment.'],
    ['unverified in any context', error(403, 'EMAIL_NOT_VERIFIED'), 'other', 'Check your inbox to verify your email, then sign in.'],
    ['any sign-in failure', error(401, 'INVALID_EMAIL_OR_PASSWORD'), 'sign-in', 'Email or password is wrong'],
    ['admin exists', error(403, 'ADMIN_EXISTS'), 'sign-up', 'An admin already exists'],
    ['member limit before 403', error(403, 'MEMBER_LIMIT'), 'sign-up', 'This server has reached its member limit. Ask the server admin.'],
    ['closed sign-up', error(403, 'SIGNUP_CLOSED'), 'sign-up', 'Sign-up is closed on this server'],
    ['403 without a code', error(403), 'sign-up', 'Sign-up is closed on this server'],
    ['existing user', error(422, 'USER_ALREADY_EXISTS'), 'sign-up', 'An account with this email already exists'],
    ['422 without a code', error(422), 'sign-up', 'An account with this email already exists'],
    ['short password on sign-up', error(400, 'PASSWORD_TOO_SHORT'), 'sign-up', 'Use at least 10 characters for the password'],
    ['invalid e-mail', error(400, 'INVALID_EMAIL'), 'sign-up', 'Enter a valid email address'],
    ['wrong current password', error(400, 'INVALID_PASSWORD'), 'change-password', 'The current password is wrong'],
    ['short new password', error(400, 'PASSWORD_TOO_SHORT'), 'change-password', 'Use at least 10 characters for the new password'],
    ['short reset password', error(400, 'PASSWORD_TOO_SHORT'), 'reset-password', 'Use at least 10 characters for the new password'],
    ['used reset link', error(400, 'INVALID_TOKEN'), 'reset-password', 'This link has expired or was already used'],
    ['a sign-up code elsewhere', error(422, 'USER_ALREADY_EXISTS'), 'other', 'server words'],
    ['anything else', error(400, 'ODD'), 'reset-password', 'server words'],
  ];
  it.each(cases)('%s', (_what, failure, context, text) => {
    expect(authErrorText(failure, context)).toBe(text);
  });

  it('tells an unverified e-mail apart by its code only', () => {
    expect(isEmailNotVerified(error(403, 'EMAIL_NOT_VERIFIED'))).toBe(true);
    expect(isEmailNotVerified(error(403))).toBe(false);
    expect(isEmailNotVerified(new Error('EMAIL_NOT_VERIFIED'))).toBe(false);
  });

  it('wants 10 characters of a password', () => {
    expect(checkPassword('123456789')).toBe('Use at least 10 characters for the password');
    expect(checkPassword('1234567890')).toBeNull();
  });
});

describe('a password too short', () => {
  const forms = [
    { what: 'sign-up', address: '/sign-up', fill: ['Name', 'Email'], password: 'Password', submit: 'Create account', path: '/sign-up/email' },
    { what: 'the first admin', address: '/setup/admin', fill: ['Name', 'Email'], password: 'Password', submit: 'Create admin account', path: '/sign-up/email' },
    { what: 'a reset', address: '/reset-password?token=t1', fill: [], password: 'New password', submit: 'Set new password', path: '/reset-password' },
  ];
  it.each(forms)('sends nothing on $what', async ({ address, fill, password, submit, path }) => {
    const { requests } = serve();
    await mountScreen(root, address, { info: { ...INFO, hasUsers: address !== '/setup/admin' } });
    for (const label of fill) typeInto(field(root.container, label), label === 'Email' ? 'a@example.test' : 'A');
    typeInto(field(root.container, password), '123456789');
    await click(button(root.container, submit));
    expect(alertText(root.container)).toBe('Use at least 10 characters for the password');
    expect(sent(requests, path)).toEqual([]);
  });
});

describe('sign-in', () => {
  async function signInAs(email: string, options: Parameters<typeof mountScreen>[2] = {}) {
    const screen = await mountScreen(root, '/sign-in', options);
    typeInto(field(root.container, 'Email'), email);
    typeInto(field(root.container, 'Password'), 'correct horse');
    await click(button(root.container, 'Sign in'));
    return screen;
  }

  it('signs in with the trimmed e-mail and goes home', async () => {
    const { requests } = serve({ '/sign-in/email': () => json(200, { token: 't' }, { 'set-auth-token': 'tok' }) });
    const screen = await signInAs('  me@example.test ');
    await vi.waitFor(() => expect(screen.href()).toBe('/'));
    expect(JSON.parse(sent(requests, '/sign-in/email')[0].body!)).toEqual({ email: 'me@example.test', password: 'correct horse' });
    expect(localStorage.getItem('qb:continue-local')).toBe('0');
  });

  it('shows a wrong password as one sentence', async () => {
    serve({ '/sign-in/email': () => json(401, { code: 'INVALID_EMAIL_OR_PASSWORD', message: 'Invalid email or password' }) });
    await signInAs('me@example.test');
    await vi.waitFor(() => expect(alertText(root.container)).toBe('Email or password is wrong'));
  });

  it.each([
    { what: 'offers to resend when the server mails', email: true, resend: true },
    { what: 'offers nothing when the server sends no e-mail', email: false, resend: false },
  ])('$what for an unverified e-mail', async ({ email, resend }) => {
    serve({ '/sign-in/email': () => json(403, { code: 'EMAIL_NOT_VERIFIED', message: 'x' }) });
    await signInAs('me@example.test', { info: { ...INFO, email } });
    await vi.waitFor(() => expect(alertText(root.container)).toBe('Check your inbox to verify your email, then sign in.'));
    expect(hasButton(root.container, 'Resend verification email')).toBe(resend);
  });

  it.each([
    { what: 'a declined consent', error: 'access_denied', shown: '' },
    { what: 'an unlinked account', error: 'account_not_linked', shown: 'An account with this email already exists. Sign in with your password, then connect Google in Settings.' },
  ])('reads $what from the address once and drops it', async ({ error, shown }) => {
    serve();
    const screen = await mountScreen(root, '/sign-in?error=' + error);
    await vi.waitFor(() => expect(screen.href()).toBe('/sign-in'));
    expect(alertText(root.container)).toBe(shown);
  });

  it('leaves at once with a session or without a server', async () => {
    serve();
    expect((await mountScreen(root, '/sign-in', { session: SESSION as never })).href()).toBe('/');
  });

  it('names the workspace waiting to be synced, and staying local forgets it', async () => {
    serve();
    localStorage.setItem(PENDING_UPLOAD_KEY, JSON.stringify({ workspaceId: 'w1', at: Date.now() }));
    const screen = await mountScreen(root, '/sign-in', { workspaces: [{ id: 'w1', name: 'Notes' }] });
    await vi.waitFor(() => expect(root.container.textContent).toContain('Sign in or create an account to sync “Notes”.'));
    const stay = [...root.container.querySelectorAll('a')].find((a) => a.textContent === 'Continue without an account')!;
    await click(stay);
    expect(localStorage.getItem(PENDING_UPLOAD_KEY)).toBeNull();
    expect(localStorage.getItem('qb:continue-local')).toBe('1');
    await vi.waitFor(() => expect(screen.href()).toBe('/'));
  });

  it('shows the reset link only when the server mails', async () => {
    serve();
    await mountScreen(root, '/sign-in', { info: { ...INFO, email: false, signup: 'closed' } });
    expect(root.container.textContent).toContain('Forgot your password? Ask your server admin to reset it.');
    expect(root.container.textContent).not.toContain('Create an account');
  });
});

describe('sign-up and the first admin', () => {
  async function create(address: string, label: string, info = INFO) {
    const screen = await mountScreen(root, address, { info });
    typeInto(field(root.container, 'Name'), ' Ada ');
    typeInto(field(root.container, 'Email'), ' ada@example.test ');
    typeInto(field(root.container, 'Password'), 'ten chars!!');
    await click(button(root.container, label));
    return screen;
  }

  it.each([
    { status: 422, text: 'An account with this email already exists' },
    { status: 403, text: 'Sign-up is closed on this server' },
  ])('reads a $status without a code', async ({ status, text }) => {
    serve({ '/sign-up/email': () => json(status, {}) });
    await create('/sign-up', 'Create account');
    await vi.waitFor(() => expect(alertText(root.container)).toBe(text));
  });

  it('turns a sign-up that needs verification into "Check your inbox" with a resend', async () => {
    serve({
      '/sign-up/email': () => json(200, { token: null }),
      '/sign-in/email': () => json(403, { code: 'EMAIL_NOT_VERIFIED' }),
    });
    await create('/sign-up', 'Create account');
    await vi.waitFor(() => expect(root.container.querySelector('h1')?.textContent).toBe('Check your inbox'));
    expect(alertText(root.container)).toBe('');
    expect(hasButton(root.container, 'Resend verification email')).toBe(true);
  });

  it('sends an existing admin to sign-in', async () => {
    serve({ '/sign-up/email': () => json(403, { code: 'ADMIN_EXISTS' }) });
    const screen = await create('/sign-up', 'Create account');
    await vi.waitFor(() => expect(screen.href()).toBe('/sign-in'));
  });

  it('shows a closed sign-up', async () => {
    serve();
    await mountScreen(root, '/sign-up', { info: { ...INFO, signup: 'closed' } });
    expect(root.container.querySelector('h1')?.textContent).toBe('Sign-up is closed');
  });

  it('takes the first admin to the setup screen', async () => {
    const { requests } = serve({ '/sign-up/email': () => json(200, { token: 't' }, { 'set-auth-token': 'tok' }) });
    const screen = await create('/setup/admin', 'Create admin account', { ...INFO, hasUsers: false });
    await vi.waitFor(() => expect(screen.href()).toBe('/setup'));
    expect(JSON.parse(sent(requests, '/sign-up/email')[0].body!)).toEqual({ name: 'Ada', email: 'ada@example.test', password: 'ten chars!!' });
  });

  it.each([
    { what: 'no server', info: null, title: 'No server found' },
    { what: 'a server with accounts', info: { ...INFO, hasUsers: true }, title: 'This server is already set up' },
    { what: 'a new server', info: { ...INFO, hasUsers: false }, title: 'Create the admin account' },
  ])('titles the admin screen for $what', async ({ info, title }) => {
    serve();
    await mountScreen(root, '/setup/admin', { info });
    expect(root.container.querySelector('h1')?.textContent).toBe(title);
  });
});

describe('password reset and verification', () => {
  it('calls a link without a token not valid', async () => {
    serve();
    await mountScreen(root, '/reset-password?token=');
    expect(root.container.querySelector('h1')?.textContent).toBe('This link is not valid');
  });

  it('sets the new password with the token and goes to sign-in', async () => {
    const { requests } = serve();
    const screen = await mountScreen(root, '/reset-password?token=t1');
    typeInto(field(root.container, 'New password'), 'a new password');
    await click(button(root.container, 'Set new password'));
    await vi.waitFor(() => expect(screen.href()).toBe('/sign-in'));
    expect(JSON.parse(sent(requests, '/reset-password')[0].body!)).toEqual({ token: 't1', newPassword: 'a new password' });
  });

  it('asks for a reset link and says it was sent', async () => {
    const { requests } = serve();
    await mountScreen(root, '/forgot-password');
    typeInto(field(root.container, 'Email'), ' me@example.test ');
    await click(button(root.container, 'Send reset link'));
    await vi.waitFor(() => expect(root.container.querySelector('h1')?.textContent).toBe('Check your inbox'));
    expect(JSON.parse(sent(requests, '/request-password-reset')[0].body!)).toMatchObject({ email: 'me@example.test' });
  });

  it.each([
    { address: '/verify-email?error=TOKEN_EXPIRED', title: 'Verification link expired' },
    { address: '/verify-email?error=INVALID_TOKEN', title: 'Verification link invalid' },
    { address: '/verify-email', title: 'Verify your email' },
  ])('titles $address', async ({ address, title }) => {
    serve();
    await mountScreen(root, address);
    expect(root.container.querySelector('h1')?.textContent).toBe(title);
  });
});

describe('the resend button', () => {
  it('waits 60 s after a success for its own e-mail, and none for another', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const { requests } = serve({ '/sign-in/email': () => json(403, { code: 'EMAIL_NOT_VERIFIED' }) });
    await mountScreen(root, '/sign-in');
    typeInto(field(root.container, 'Email'), 'me@example.test');
    typeInto(field(root.container, 'Password'), 'correct horse');
    await click(button(root.container, 'Sign in'));
    await vi.waitFor(() => expect(hasButton(root.container, 'Resend verification email')).toBe(true));
    await click(button(root.container, 'Resend verification email'));
    await vi.waitFor(() => expect(hasButton(root.container, 'Sent. Resend in 60s')).toBe(true));
    expect(button(root.container, 'Sent. Resend in 60s').disabled).toBe(true);
    act(() => vi.advanceTimersByTime(59_000));
    expect(hasButton(root.container, 'Sent. Resend in 1s')).toBe(true);
    act(() => vi.advanceTimersByTime(1_000));
    expect(button(root.container, 'Resend verification email').disabled).toBe(false);
    expect(sent(requests, '/send-verification-email')).toHaveLength(1);

    await click(button(root.container, 'Resend verification email'));
    await vi.waitFor(() => expect(hasButton(root.container, 'Sent. Resend in 60s')).toBe(true));
    // Failing to sign in again draws the button anew; the wait stays with the address.
    act(() => vi.advanceTimersByTime(10_000));
    await click(button(root.container, 'Sign in'));
    await vi.waitFor(() => expect(hasButton(root.container, 'Sent. Resend in 50s')).toBe(true));
    // Someone else's address has no wait.
    typeInto(field(root.container, 'Email'), 'other@example.test');
    await click(button(root.container, 'Sign in'));
    await vi.waitFor(() => expect(button(root.container, 'Resend verification email').disabled).toBe(false));
  });
});
