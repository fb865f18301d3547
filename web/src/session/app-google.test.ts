// @vitest-environment happy-dom
// The browser sign-in's web half against the real test server, with a fake system browser that follows the app
// sign-in address to the server's consent and hands the loopback callback back, or something else the case says.
import { request } from 'node:http';
import { QueryClient } from '@tanstack/react-query';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startTestServer, type TestServer } from '../../../tests/server/index.mjs';
import { APP_GOOGLE_PENDING_KEY, DELETE_REAUTH_USER_KEY, SERVER_URL_KEY } from '../model/names/storage-keys';
import type { BrowserSignIn } from '../platform/native-platform';
import { cancelAppGoogleSignIn, completeAppGoogleCallback, startAppGoogleSignIn, challengeOf } from './app-google';
import { APP_GOOGLE_TTL_MS, parseAppGooglePending, readAppGooglePending, writeAppGooglePending, type AppGooglePending } from './app-google-pending';
import { oauthErrorText } from './oauth-error-text';
import { fakePlatform, fakeTokenStore, type FakeTokenStore } from './testing/fakes';
import { current } from './testing/platform-mock';
import { afterAppGoogleCallback, reauthElsewhereText } from './use-app-google';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const LOOPBACK = 'http://127.0.0.1:49152/callback';

let server: TestServer;
let tokens: FakeTokenStore;

/** Where the server's consent sends the browser back: the callback's query. */
function follow(address: string): Promise<URLSearchParams> {
  return new Promise((resolve, reject) => {
    request(address, (response) => {
      response.resume();
      const location = response.headers.location;
      if (response.statusCode !== 302 || !location) return reject(new Error(`consent answered ${response.statusCode}`));
      resolve(new URL(location).searchParams);
    })
      .on('error', reject)
      .end();
  });
}

type Browser = (opened: string, params: URLSearchParams) => URLSearchParams | null | Promise<URLSearchParams | null>;

/** The host's side: every opened address and the cancels, with what the browser does on the way back. */
function inHost(browser: Browser = (_opened, params) => params) {
  const seen = { opened: [] as string[], states: [] as string[], cancels: 0 };
  tokens = fakeTokenStore(null);
  const platform = fakePlatform(tokens);
  platform.signInInBrowser = (buildUrl, state): BrowserSignIn => {
    const opened = buildUrl(LOOPBACK);
    seen.opened.push(opened);
    seen.states.push(state);
    let cancel!: () => void;
    const cancelled = new Promise<null>((resolve) => (cancel = () => resolve(null)));
    const result = Promise.race([follow(opened).then((params) => browser(opened, params)), cancelled]);
    return {
      result,
      cancel: () => {
        seen.cancels += 1;
        cancel();
      },
    };
  };
  current.platform = platform;
  localStorage.setItem(SERVER_URL_KEY, server.url);
  return seen;
}

const exchanges = () => server.requests.filter((r) => r.method === 'POST' && r.path === '/api/v1/auth/app-handoff/exchange');

beforeAll(async () => {
  server = await startTestServer({ tls: false, origins: [location.origin] });
});
afterAll(() => server.close());
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  server.requests.length = 0;
  server.faults.clear();
  server.state.consent.outcome = 'allow';
  server.state.codeTtlMs = 60_000;
});
afterEach(() => {
  current.platform = null;
  vi.restoreAllMocks();
});

describe('startAppGoogleSignIn', () => {
  it('opens the app sign-in address with a challenge of the verifier and stores the token the exchange brings', async () => {
    const seen = inHost((opened, params) => {
      const record = readAppGooglePending();
      expect(record).toMatchObject({ server: server.url, purpose: 'sign-in', returnTo: '/' });
      expect(record?.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
      expect(record?.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
      const query = new URL(opened).searchParams;
      expect([...query.keys()]).toEqual(['challenge', 'state', 'return']);
      expect(query.get('state')).toBe(record?.state);
      expect(query.get('return')).toBe(LOOPBACK);
      return params;
    });
    const outcome = await startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' });
    expect(outcome).toEqual({ ok: true, purpose: 'sign-in', userId: null, returnTo: '/' });
    expect(seen.states).toHaveLength(1);
    expect(tokens.value).toBeTruthy();
    expect(exchanges()).toHaveLength(1);
    expect(localStorage.getItem(APP_GOOGLE_PENDING_KEY)).toBe('');
  });

  it('hands the state to the host and, for a reauth, the hint and the user to the record', async () => {
    const seen = inHost((opened, params) => {
      expect(new URL(opened).searchParams.get('hint')).toBe('me@example.test');
      expect(readAppGooglePending()).toMatchObject({ purpose: 'reauth', userId: 'u1', returnTo: '/w/x/settings/account' });
      return params;
    });
    const outcome = await startAppGoogleSignIn({ purpose: 'reauth', userId: 'u1', hint: 'me@example.test', returnTo: '/w/x/settings/account' });
    expect(outcome).toEqual({ ok: true, purpose: 'reauth', userId: 'u1', returnTo: '/w/x/settings/account' });
    expect(new URL(seen.opened[0]).searchParams.get('state')).toBe(seen.states[0]);
  });

  const edit = (change: (record: AppGooglePending) => void) => (_opened: string, params: URLSearchParams) => {
    const record = readAppGooglePending() as AppGooglePending;
    change(record);
    writeAppGooglePending(record);
    return params;
  };

  const cases: { what: string; browser?: Browser; setup?: () => void; message: string | null; exchanged: boolean }[] = [
    { what: 'a callback with another state', browser: (_o, p) => (p.set('state', 'someone-else'), p), message: null, exchanged: false },
    { what: 'a callback without a state', browser: (_o, p) => (p.delete('state'), p), message: null, exchanged: false },
    { what: 'an ended listener (null)', browser: () => null, message: null, exchanged: false },
    { what: 'a declined consent', setup: () => (server.state.consent.outcome = 'access_denied'), message: null, exchanged: false },
    {
      what: 'an e-mail that has a password account',
      setup: () => (server.state.consent.outcome = 'account_not_linked'),
      message: 'An account with this email already exists. Sign in with your password, then connect Google in Settings.',
      exchanged: false,
    },
    { what: 'a callback without a code', browser: (_o, p) => (p.delete('code'), p), message: "Google sign-in didn't work. Try again.", exchanged: false },
    { what: 'a code the server no longer takes', setup: () => (server.state.codeTtlMs = 0), message: 'That sign-in expired. Try again.', exchanged: true },
    {
      what: 'too many tries',
      setup: () => void server.faults.add({ method: 'POST', path: '/api/v1/auth/app-handoff/exchange', status: 429, code: 'RATE_LIMITED' }),
      message: 'Too many tries. Wait a minute.',
      exchanged: true,
    },
    {
      what: 'a server that cannot be reached',
      setup: () => void server.faults.add({ method: 'POST', path: '/api/v1/auth/app-handoff/exchange', reset: true }),
      message: "Can't reach the server. Check your connection and try again.",
      exchanged: true,
    },
    {
      what: 'another server failure',
      setup: () => void server.faults.add({ method: 'POST', path: '/api/v1/auth/app-handoff/exchange', status: 500 }),
      message: "Google sign-in didn't work. Try again.",
      exchanged: true,
    },
    { what: 'a record that expired meanwhile', browser: edit((r) => (r.expiresAt = Date.now() - 1)), message: 'That sign-in expired. Try again.', exchanged: false },
    {
      what: 'a server changed meanwhile',
      browser: (_o, p) => (localStorage.setItem(SERVER_URL_KEY, 'https://elsewhere.example.test'), p),
      message: "Google sign-in didn't work. Try again.",
      exchanged: false,
    },
    { what: 'a record removed meanwhile', browser: (_o, p) => (localStorage.setItem(APP_GOOGLE_PENDING_KEY, ''), p), message: null, exchanged: false },
  ];

  it.each(cases)('ends on $what with its message, and leaves no record', async ({ browser, setup, message, exchanged }) => {
    inHost(browser);
    setup?.();
    const outcome = await startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' });
    expect(outcome).toEqual({ ok: false, message });
    expect(exchanges().length > 0).toBe(exchanged);
    expect(tokens.value).toBeNull();
    expect(localStorage.getItem(APP_GOOGLE_PENDING_KEY)).toBe('');
  });

  it('fails without a browser sign-in or without a server, and asks nothing', async () => {
    current.platform = fakePlatform(fakeTokenStore());
    localStorage.setItem(SERVER_URL_KEY, server.url);
    expect(await startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' })).toEqual({ ok: false, message: "Google sign-in didn't work. Try again." });
    inHost();
    localStorage.setItem(SERVER_URL_KEY, '');
    expect(await startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' })).toEqual({ ok: false, message: "Google sign-in didn't work. Try again." });
    expect(server.requests).toEqual([]);
  });

  it('gives the failure text when the host refuses to start, and removes the record', async () => {
    inHost();
    (current.platform as { signInInBrowser: unknown }).signInInBrowser = () => {
      throw new Error('Command oauth_loopback_start not found');
    };
    expect(await startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' })).toEqual({ ok: false, message: "Google sign-in didn't work. Try again." });
    expect(localStorage.getItem(APP_GOOGLE_PENDING_KEY)).toBe('');
  });

  it('cancels the running attempt when a new one starts, and keeps the new record', async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let calls = 0;
    const seen = inHost(async (_opened, params) => {
      calls += 1;
      if (calls === 1) await held;
      return params;
    });
    const first = startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/first' });
    await vi.waitFor(() => expect(seen.opened).toHaveLength(1));
    const second = startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/second' });
    expect(await first).toEqual({ ok: false, message: null });
    expect(seen.cancels).toBe(1);
    expect(readAppGooglePending()?.returnTo).toBe('/second');
    expect(await second).toMatchObject({ ok: true, returnTo: '/second' });
    release();
    expect(exchanges()).toHaveLength(1);
  });

  it('ends silently when cancelled', async () => {
    const seen = inHost(() => new Promise(() => {}));
    const attempt = startAppGoogleSignIn({ purpose: 'sign-in', returnTo: '/' });
    await vi.waitFor(() => expect(seen.opened).toHaveLength(1));
    cancelAppGoogleSignIn();
    expect(await attempt).toEqual({ ok: false, message: null });
    expect(localStorage.getItem(APP_GOOGLE_PENDING_KEY)).toBe('');
  });
});

describe('completeAppGoogleCallback', () => {
  const SAME = { id: 'u-same', email: 'google.user@example.test' };

  /** A pending record as a start would have left it, and the callback the server's consent gives for it. */
  async function pendingCallback(change: Partial<AppGooglePending> = {}) {
    const verifier = 'v'.repeat(43);
    const record: AppGooglePending = {
      verifier,
      state: 's'.repeat(22),
      server: server.url,
      purpose: 'sign-in',
      returnTo: '/',
      expiresAt: Date.now() + APP_GOOGLE_TTL_MS,
      ...change,
    };
    writeAppGooglePending(record);
    const address = new URL('/api/v1/app-auth/google', server.url);
    address.searchParams.set('challenge', await challengeOf(verifier));
    address.searchParams.set('state', record.state);
    address.searchParams.set('return', LOOPBACK);
    return follow(address.toString());
  }

  beforeEach(() => {
    inHost();
    server.state.users.length = 0;
  });

  it.each([
    { what: 'another state', change: {}, params: (p: URLSearchParams) => (p.set('state', 'x'), p) },
    { what: 'no state', change: {}, params: (p: URLSearchParams) => (p.delete('state'), p) },
    { what: 'an expired record', change: { expiresAt: Date.now() - 1 }, params: (p: URLSearchParams) => p },
    { what: 'a record of another server', change: { server: 'https://elsewhere.example.test' }, params: (p: URLSearchParams) => p },
  ])('gives nothing for $what and exchanges nothing', async ({ change, params }) => {
    const callback = params(await pendingCallback(change));
    expect(await completeAppGoogleCallback(callback)).toBeNull();
    expect(exchanges()).toEqual([]);
  });

  it('gives nothing without a record', async () => {
    const callback = await pendingCallback();
    localStorage.setItem(APP_GOOGLE_PENDING_KEY, '');
    expect(await completeAppGoogleCallback(callback)).toBeNull();
  });

  const client = () => new QueryClient();

  it.each([
    { what: 'a sign-in', change: { purpose: 'sign-in' as const, returnTo: '/w/a' }, effects: { go: '/w/a' }, mark: null },
    {
      what: 'a reauth as the same user',
      change: { purpose: 'reauth' as const, returnTo: '/w/a/settings/account', userId: SAME.id },
      effects: { go: '/w/a/settings/account?delete=1' },
      mark: SAME.id,
    },
    {
      what: 'a reauth as another user',
      change: { purpose: 'reauth' as const, returnTo: '/w/a/settings/account', userId: 'u-other' },
      effects: { go: '/w/a/settings/account', success: reauthElsewhereText(SAME.email) },
      mark: null,
    },
  ])('completes $what and goes where it should', async ({ change, effects, mark }) => {
    // The Google account's user exists under a known id, so a reauth can name it.
    server.state.users.push({ id: SAME.id, name: 'G', email: SAME.email, password: null, google: { email: SAME.email }, emailVerified: true, role: 'admin' });
    const outcome = await completeAppGoogleCallback(await pendingCallback(change));
    expect(outcome?.ok).toBe(true);
    expect(localStorage.getItem(APP_GOOGLE_PENDING_KEY)).toBe('');
    expect(await afterAppGoogleCallback(client(), outcome!)).toEqual(effects);
    expect(sessionStorage.getItem(DELETE_REAUTH_USER_KEY)).toBe(mark);
  });

  it('turns a failure into its message, and a silent one into nothing', async () => {
    expect(await afterAppGoogleCallback(client(), { ok: false, message: 'No.' })).toEqual({ error: 'No.' });
    expect(await afterAppGoogleCallback(client(), { ok: false, message: null })).toEqual({});
  });
});

describe('the pending record', () => {
  const good = { verifier: 'v', state: 's', server: 'https://a.test', purpose: 'sign-in', returnTo: '/', expiresAt: 1 };
  it.each([
    ['an empty text', ''],
    ['not JSON', '{'],
    ['null', 'null'],
    ['a verifier that is not text', JSON.stringify({ ...good, verifier: 1 })],
    ['no server', JSON.stringify({ ...good, server: undefined })],
    ['an expiry that is text', JSON.stringify({ ...good, expiresAt: '1' })],
    ['another purpose', JSON.stringify({ ...good, purpose: 'link' })],
  ])('reads %s as none', (_what, text) => {
    expect(parseAppGooglePending(text)).toBeNull();
  });

  it('reads a good record', () => {
    expect(parseAppGooglePending(JSON.stringify(good))).toEqual(good);
  });
});

describe('oauthErrorText', () => {
  it.each([
    ['access_denied', null],
    ['account_not_linked', 'An account with this email already exists. Sign in with your password, then connect Google in Settings.'],
    ['account_already_linked_to_different_user', 'That Google account is connected to another Norvane account.'],
    ['SIGNUP_CLOSED', 'Sign-up is closed on this server'],
    ['MEMBER_LIMIT', 'This server has reached its member limit. Ask the server admin.'],
    ['ADMIN_SETUP_FIRST', 'Create the admin account with an email and password first.'],
    ['GOOGLE_ALREADY_CONNECTED', 'A Google account is already connected to this account.'],
    ['toString', "Google sign-in didn't work. Try again."],
    ['anything', "Google sign-in didn't work. Try again."],
  ])('%s gives its text', (error, text) => {
    expect(oauthErrorText(error)).toBe(text);
  });
});
