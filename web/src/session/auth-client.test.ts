// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { appGoogleUrl, exchangeAppHandoff } from './app-handoff';
import { authCall, createAuthClient, getAuthClient, readAuthFailure } from './auth-client';
import { AuthRequestError } from './errors';
import { fakeFetch, fakePlatform, fakeTokenStore, json, rejection, resetEachTest, type FakeTokenStore } from './testing/fakes';
import { current } from './testing/platform-mock';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const SERVER = 'https://a.example.test';
let tokens: FakeTokenStore;

function hostClient(token: string | null = null, tokenOrigin: string | null = SERVER, navigate = vi.fn()) {
  tokens = fakeTokenStore(token);
  return { client: createAuthClient({ baseURL: SERVER, native: fakePlatform(tokens), tokenOrigin, navigate }), navigate };
}

const authFailure = (promise: Promise<unknown>) => rejection(promise, AuthRequestError);

resetEachTest();

describe('the sign-in client inside the host', () => {
  it('posts JSON under the auth base path with the bearer and no cookies', async () => {
    const { client } = hostClient('tok');
    const { requests } = fakeFetch(() => json(200, { ok: true }));
    await client.signOut();
    expect(requests[0]).toMatchObject({
      url: SERVER + '/api/v1/auth/sign-out',
      method: 'POST',
      body: '{}',
      credentials: 'omit',
      headers: { authorization: 'Bearer tok', 'content-type': 'application/json' },
    });
  });

  it('sends the token to no origin but the stored server', async () => {
    const { client } = hostClient('tok', null);
    const { requests } = fakeFetch(() => json(200, null));
    await client.getSession();
    expect(requests[0].headers.authorization).toBeUndefined();
    expect(tokens.log).not.toContain('get');
  });

  it.each([
    ['a 2xx', 200, ['set new-token'], 'new-token'],
    ['a refusal', 401, [], 'old'],
  ])('keeps the token header of %s only after success', async (_name, status, writes, kept) => {
    const { client } = hostClient('old');
    fakeFetch(() => json(status, {}, { 'set-auth-token': 'new-token' }));
    await client.signInEmail({ email: 'a@b.test', password: 'pw' });
    expect(tokens.log.filter((entry) => entry.startsWith('set'))).toEqual(writes);
    expect(tokens.value).toBe(kept);
  });

  it("fails a signed-in call with the store's text when the token cannot be kept", async () => {
    const { client } = hostClient();
    tokens.failSet = new Error('credential store: no keyring');
    fakeFetch(() => json(200, { token: 't' }, { 'set-auth-token': 't' }));
    const error = await authFailure(authCall(client.signInEmail({ email: 'a@b.test', password: 'pw' })));
    expect(error.message).toBe('credential store: no keyring');
    expect(error.status).toBe(200);
  });

  it.each([
    ['a refused connection', () => fakeFetch(() => Promise.reject(new TypeError('Load failed')))],
    ['an unreadable token', () => ((tokens.failGet = new Error('credential store: locked')), fakeFetch(() => json(200, {})))],
  ])('reports %s as status 0', async (_name, arrange) => {
    const { client } = hostClient('tok');
    arrange();
    expect((await authFailure(authCall(client.getSession()))).status).toBe(0);
  });
});

describe('auth errors', () => {
  it.each([
    ['nested', { error: { code: 'INVALID_PASSWORD', message: 'Wrong' } }, { status: 401, code: 'INVALID_PASSWORD', message: 'Wrong' }],
    ['bare', { code: 'USER_ALREADY_EXISTS', message: 'Taken' }, { status: 422, code: 'USER_ALREADY_EXISTS', message: 'Taken' }],
    ['empty', {}, { status: 500, message: 'Request failed' }],
    ['not JSON', null, { status: 502, message: 'Request failed' }],
  ])('are read when %s', async (_name, body, expected) => {
    const { client } = hostClient();
    fakeFetch(() => (body === null ? new Response('<html>', { status: expected.status }) : json(expected.status, body)));
    const error = await authFailure(authCall(client.signInEmail({ email: 'e', password: 'p' })));
    expect({ status: error.status, code: error.code, message: error.message }).toEqual({ code: undefined, ...expected });
  });

  it('take the message and code only when they are texts', () => {
    expect(readAuthFailure({ error: { code: 7, message: '' } }, 400)).toEqual({ status: 400 });
  });
});

describe('social sign-in', () => {
  it.each([
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['data:text/html,<script>1</script>', false],
    ['vbscript:msgbox(1)', false],
    ['https://accounts.example.test/o?x=1', true],
  ])('follows %s: %s', async (url, followed) => {
    const { client, navigate } = hostClient();
    fakeFetch(() => json(200, { url, redirect: true }));
    await client.signInSocial({ provider: 'google', callbackURL: '/', errorCallbackURL: '/sign-in' });
    expect(navigate).toHaveBeenCalledTimes(followed ? 1 : 0);
  });
});

describe('in a browser', () => {
  it('sends cookies, no token, and keeps no token header', async () => {
    const client = createAuthClient({ baseURL: location.origin, native: null, tokenOrigin: null });
    const { requests } = fakeFetch(() => json(200, {}, { 'set-auth-token': 'x' }));
    await client.signInEmail({ email: 'e', password: 'p' });
    expect(requests[0]).toMatchObject({ credentials: 'include', url: location.origin + '/api/v1/auth/sign-in/email' });
    expect(requests[0].headers.authorization).toBeUndefined();
  });
});

describe('the app sign-in hand-off', () => {
  beforeEach(() => {
    tokens = fakeTokenStore();
    current.platform = fakePlatform(tokens);
    localStorage.setItem(SERVER_URL_KEY, SERVER);
  });

  it('builds the app sign-in address with the hint last and only when given', () => {
    expect(appGoogleUrl({ challenge: 'c', state: 's', returnUrl: 'http://127.0.0.1:5000/callback' })).toBe(
      SERVER + '/api/v1/app-auth/google?challenge=c&state=s&return=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback',
    );
    expect(appGoogleUrl({ challenge: 'c', state: 's', returnUrl: 'r', hint: 'a@b.test' })).toMatch(/&return=r&hint=a%40b.test$/);
  });

  it('exchanges the code and keeps the token the answer carries', async () => {
    const { requests } = fakeFetch(() => json(200, { ok: true }, { 'set-auth-token': 'handed' }));
    await exchangeAppHandoff({ code: 'k', verifier: 'v' });
    expect(requests[0]).toMatchObject({ url: SERVER + '/api/v1/auth/app-handoff/exchange', body: '{"code":"k","verifier":"v"}' });
    expect(tokens.value).toBe('handed');
  });

  it('rebuilds the client when the server changes', () => {
    const first = getAuthClient();
    expect(getAuthClient()).toBe(first);
    localStorage.setItem(SERVER_URL_KEY, 'https://b.example.test');
    expect(getAuthClient()).not.toBe(first);
  });
});
