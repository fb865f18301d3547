// @vitest-environment happy-dom
import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONTINUE_LOCAL_KEY, SERVER_URL_KEY } from '../model/names/storage-keys';
import { AuthRequestError } from './errors';
import { fetchServerInfo, fetchSession } from './server-state';
import { fakeFetch, fakePlatform, fakeTokenStore, json, type FakeTokenStore, type SeenRequest } from './testing/fakes';
import { current } from './testing/platform-mock';
import {
  CONNECT_FAILED,
  SERVER_INFO_KEY,
  SERVER_TOO_OLD,
  SESSION_KEY,
  connectServer,
  disconnectServer,
  refetchServerInfoIfLost,
  refreshAuthState,
  serverInfoQueryOptions,
  signOut,
  signUp,
  watchSyncForServerInfo,
  type SyncStatus,
} from './use-session';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const A = 'https://a.example.test';
const B = 'https://b.example.test';
const INFO = { name: 'A', version: '0.2.0', hasUsers: true, signup: 'open' };
const SESSION = { session: { expiresAt: '2030-01-01' }, user: { id: 'u1', email: 'u@a.test', name: 'U', emailVerified: true } };

let tokens: FakeTokenStore;
let client: QueryClient;

function inHost(server: string | null, token: string | null = 'tok-A') {
  tokens = fakeTokenStore(token);
  current.platform = fakePlatform(tokens);
  localStorage.setItem(SERVER_URL_KEY, server ?? '');
}

/** A server at each origin: its info, its session, and whatever else answers 200. */
function servers(overrides: Partial<Record<string, (r: SeenRequest) => Response>> = {}) {
  return fakeFetch((request) => {
    const { origin, pathname } = new URL(request.url, location.href);
    const own = overrides[pathname];
    if (own) return own(request);
    if (pathname === '/api/v1/server') return json(200, { ...INFO, name: origin });
    if (pathname === '/api/v1/auth/get-session') return json(200, request.headers.authorization ? SESSION : null);
    return json(200, {});
  });
}

beforeEach(() => {
  localStorage.clear();
  client = new QueryClient();
});
afterEach(() => {
  current.platform = null;
  client.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('fetching the server state', () => {
  it('asks nothing inside the host without a server address', async () => {
    inHost(null);
    const { requests } = servers();
    expect(await fetchServerInfo()).toBeNull();
    expect(await fetchSession()).toBeNull();
    expect(requests).toEqual([]);
  });

  it('asks an explicit address without the token', async () => {
    inHost(A);
    const { requests } = servers();
    expect((await fetchServerInfo(undefined, B))?.name).toBe(B);
    expect(requests[0].url).toBe(B + '/api/v1/server');
    expect(requests[0].headers.authorization).toBeUndefined();
  });

  it('gives up on a silent server after 2.5 s', async () => {
    inHost(A);
    vi.useFakeTimers();
    vi.stubGlobal(
      'fetch',
      vi.fn((_url: string, init: RequestInit) => new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new Error('aborted'))))),
    );
    const pending = fetchServerInfo();
    await vi.advanceTimersByTimeAsync(2499);
    let settled = false;
    void pending.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toBeNull();
  });

  it('forgets a token that names no session', async () => {
    inHost(A);
    servers({ '/api/v1/auth/get-session': () => json(200, null) });
    expect(await fetchSession()).toBeNull();
    expect(tokens.value).toBeNull();
  });
});

describe('the actions', () => {
  it('refreshes both records, and skips the session call once signed out', async () => {
    inHost(A);
    const { requests } = servers();
    expect(await refreshAuthState(client, false)).toEqual(SESSION);
    expect(client.getQueryData(SERVER_INFO_KEY)).toMatchObject({ name: A });
    const before = requests.length;
    expect(await refreshAuthState(client, true)).toBeNull();
    expect(requests.slice(before).map((r) => new URL(r.url).pathname)).toEqual(['/api/v1/server']);
    expect(client.getQueryData(SESSION_KEY)).toBeNull();
  });

  it.each([
    ['an answer with a token', { token: 't' }, ['/sign-up/email']],
    ['an answer without one', { token: null }, ['/sign-up/email', '/sign-in/email']],
  ])('signs up, then signs in after %s', async (_name, answer, calls) => {
    inHost(A, null);
    const { requests } = servers({ '/api/v1/auth/sign-up/email': () => json(200, answer, { 'set-auth-token': 'new' }) });
    await signUp(client, { name: 'N', email: 'n@a.test', password: 'pw-long-enough' });
    const auth = requests.map((r) => new URL(r.url).pathname).filter((p) => p.startsWith('/api/v1/auth/') && !p.endsWith('get-session'));
    expect(auth).toEqual(calls.map((c) => '/api/v1/auth' + c));
    expect(client.getQueryData(SESSION_KEY)).toEqual(SESSION);
  });

  it('forgets the token and the session when the sign-out call fails, and still reports the failure', async () => {
    inHost(A);
    client.setQueryData(SESSION_KEY, SESSION);
    servers({ '/api/v1/auth/sign-out': () => json(503, { error: { message: 'down' } }) });
    await expect(signOut(client)).rejects.toBeInstanceOf(AuthRequestError);
    expect(tokens.value).toBeNull();
    expect(client.getQueryData(SESSION_KEY)).toBeNull();
  });

  it('forgets the server, the choice and the token on disconnect', async () => {
    inHost(A);
    localStorage.setItem(CONTINUE_LOCAL_KEY, '1');
    client.setQueryData(SERVER_INFO_KEY, INFO);
    client.setQueryData(SESSION_KEY, SESSION);
    await disconnectServer(client);
    expect([localStorage.getItem(SERVER_URL_KEY), localStorage.getItem(CONTINUE_LOCAL_KEY), tokens.value]).toEqual(['', '0', null]);
    expect(client.getQueryCache().getAll()).toEqual([]);
  });
});

describe('connecting to a server', () => {
  it.each([
    ['', "That doesn't look like a web address."],
    ['http://a.example.test', 'The app only connects over HTTPS. Put your server behind HTTPS, for example with Tailscale Serve or Caddy.'],
    ['unreachable.example.test', CONNECT_FAILED],
    ['old.example.test', SERVER_TOO_OLD],
  ])('refuses %j and stores nothing', async (typed, error) => {
    inHost(A);
    servers({
      '/api/v1/server': (r) => (r.url.startsWith('https://old.') ? json(200, { ...INFO, version: '0.0.9-rc1' }) : json(502, {})),
    });
    expect(await connectServer(client, typed)).toEqual({ error });
    expect([localStorage.getItem(SERVER_URL_KEY), tokens.value]).toEqual([A, 'tok-A']);
  });

  it('forgets the old server\'s token before it stores a new origin', async () => {
    inHost(A);
    const order: string[] = [];
    const setItem = localStorage.setItem.bind(localStorage);
    vi.spyOn(localStorage, 'setItem').mockImplementation((key, value) => {
      if (key === SERVER_URL_KEY) order.push('store ' + value);
      setItem(key, value);
    });
    tokens.clear = async () => {
      order.push('forget');
      tokens.value = null;
    };
    client.setQueryData(SESSION_KEY, SESSION);
    servers();
    const outcome = await connectServer(client, ' b.example.test ');
    expect(outcome).toMatchObject({ info: { name: B } });
    expect(order).toEqual(['forget', 'store ' + B]);
    expect(client.getQueryData(SERVER_INFO_KEY)).toMatchObject({ name: B });
    expect(client.getQueryState(SESSION_KEY)).toBeUndefined();
    expect(localStorage.getItem(CONTINUE_LOCAL_KEY)).toBe('0');
  });

  it('keeps the token when the same server is connected again', async () => {
    inHost(A);
    servers();
    await connectServer(client, A + '/');
    expect(tokens.value).toBe('tok-A');
  });

  it('stores nothing when the old token cannot be forgotten', async () => {
    inHost(A);
    tokens.failClear = new Error('credential store: locked');
    servers();
    expect(await connectServer(client, B)).toEqual({ error: 'credential store: locked' });
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe(A);
  });
});

describe('bringing a lost server back', () => {
  it('polls every 15 s while no server answers, and stops once one does', async () => {
    inHost(A);
    vi.useFakeTimers();
    let up = false;
    const { requests } = servers({ '/api/v1/server': () => (up ? json(200, INFO) : json(503, {})) });
    const observer = new QueryObserver(client, serverInfoQueryOptions());
    const stop = observer.subscribe(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(client.getQueryData(SERVER_INFO_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(requests).toHaveLength(1);
    up = true;
    await vi.advanceTimersByTimeAsync(1);
    expect(client.getQueryData(SERVER_INFO_KEY)).toMatchObject({ name: 'A' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests).toHaveLength(2);
    stop();
  });

  it.each([
    ['no server answered', A, null, 1],
    ['a server answers', A, INFO, 0],
    ['no server is set', null, null, 0],
  ])('refetches on the network trigger when %s', async (_name, server, cached, refetches) => {
    inHost(server);
    const { requests } = servers();
    client.setQueryData(SERVER_INFO_KEY, cached);
    refetchServerInfoIfLost(client);
    await vi.waitFor(() => expect(requests).toHaveLength(refetches));
  });

  it.each<[SyncStatus, number]>([
    ['synced', 1],
    ['syncing', 1],
    ['error', 1],
    ['connecting', 0],
    ['offline', 0],
  ])('refetches when sync becomes %s while no server information is cached', async (status, refetches) => {
    inHost(A);
    const { requests } = servers();
    client.setQueryData(SERVER_INFO_KEY, null);
    let emit: (s: SyncStatus) => void = () => undefined;
    const stop = watchSyncForServerInfo(client, { status: () => 'connecting', onStatus: (l) => ((emit = l), () => undefined) });
    emit(status);
    await vi.waitFor(() => expect(requests).toHaveLength(refetches));
    stop();
  });
});
