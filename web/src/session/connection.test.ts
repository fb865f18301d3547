// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { apiFetch, apiUrl, getServerUrl, onSessionRejected, serverOrigin, syncSocketUrl } from './connection';
import { WorkspaceRequestError } from './errors';
import { fakeFetch, fakePlatform, fakeTokenStore, json, rejection, resetEachTest, type FakeTokenStore } from './testing/fakes';
import { current } from './testing/platform-mock';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const SERVER = 'https://notes.example.test:8443';
let tokens: FakeTokenStore;

function inHost(token: string | null = 'tok-A', server: string | null = SERVER) {
  tokens = fakeTokenStore(token);
  current.platform = fakePlatform(tokens);
  localStorage.setItem(SERVER_URL_KEY, server ?? '');
}

const failure = (promise: Promise<unknown>) => rejection(promise, WorkspaceRequestError);

resetEachTest();

describe('apiFetch inside the host', () => {
  it('sends accept and the bearer to the server address and hands back a 2xx unread', async () => {
    inHost();
    const { requests } = fakeFetch(() => json(200, { ok: true }));
    const response = await apiFetch('/api/v1/thing');
    expect(response.bodyUsed).toBe(false);
    expect(requests[0]).toMatchObject({ url: SERVER + '/api/v1/thing', credentials: 'omit', headers: { accept: 'application/json', authorization: 'Bearer tok-A' } });
  });

  it.each([
    ['a refused connection', () => fakeFetch(() => Promise.reject(new TypeError('Failed to fetch'))), 'Failed to fetch'],
    ['a token that cannot be read', () => ((tokens.failGet = new Error('credential store: locked')), fakeFetch(() => json(200, {}))), 'credential store: locked'],
  ])('fails with status 0 on %s', async (_name, arrange, message) => {
    inHost();
    arrange();
    const error = await failure(apiFetch('/api/v1/thing'));
    expect({ status: error.status, message: error.message }).toEqual({ status: 0, message });
  });

  it.each([
    ['a JSON error', json(403, { error: { code: 'FORBIDDEN', message: 'Not yours' } }), { status: 403, code: 'FORBIDDEN', message: 'Not yours' }],
    ['a JSON error without a message', json(409, { error: { code: 'TAKEN' } }), { status: 409, code: 'TAKEN', message: 'Request failed (409)' }],
    ['an HTML page', new Response('<html>oops</html>', { status: 500 }), { status: 500, code: undefined, message: 'Request failed (500)', body: undefined }],
  ])('reads %s into the error', async (_name, answer, expected) => {
    inHost();
    fakeFetch(() => answer);
    expect(await failure(apiFetch('/api/v1/thing'))).toMatchObject(expected);
  });

  it('clears the token before a 401 fails, keeping its code and message, and tells the session it is gone', async () => {
    inHost();
    const heard = vi.fn();
    const stop = onSessionRejected(() => heard(tokens.value));
    fakeFetch(() => json(401, { error: { code: 'UNAUTHORIZED', message: 'Session expired' } }));
    const error = await failure(apiFetch('/api/v1/thing'));
    stop();
    expect(error).toMatchObject({ status: 401, code: 'UNAUTHORIZED', message: 'Session expired' });
    expect(tokens.value).toBeNull();
    expect(heard).toHaveBeenCalledWith(null);
  });

  it('keeps a token that replaced the rejected one while the request was out', async () => {
    inHost('old');
    fakeFetch(async () => {
      tokens.value = 'fresh';
      return json(401, {});
    });
    await failure(apiFetch('/api/v1/thing'));
    expect(tokens.value).toBe('fresh');
  });

  it("lets the caller's accept and authorization win", async () => {
    inHost();
    const { requests } = fakeFetch(() => new Response('x'));
    await apiFetch('/api/v1/file', { headers: { accept: 'text/plain', Authorization: 'Ticket t1' } });
    expect(requests[0].headers).toMatchObject({ accept: 'text/plain', authorization: 'Ticket t1' });
  });

  it('never sends the token to a path that leaves the server origin', async () => {
    inHost();
    const { requests } = fakeFetch(() => json(200, {}));
    await apiFetch('@elsewhere.test/steal');
    expect(new URL(requests[0].url).host).toBe('elsewhere.test');
    expect(requests[0].headers.authorization).toBeUndefined();
  });

  it('sends no authorization without a stored token', async () => {
    inHost(null);
    const { requests } = fakeFetch(() => json(200, {}));
    await apiFetch('/api/v1/thing');
    expect(requests[0].headers.authorization).toBeUndefined();
  });
});

describe('the server address', () => {
  it('is null in a browser even with the key set, and paths stay relative without a bearer', async () => {
    localStorage.setItem(SERVER_URL_KEY, SERVER);
    expect(getServerUrl()).toBeNull();
    expect(apiUrl('/api/v1/server')).toBe('/api/v1/server');
    expect(serverOrigin()).toBe(location.origin);
    const { requests } = fakeFetch(() => json(200, {}));
    await apiFetch('/api/v1/thing');
    expect(requests[0].url).toBe('/api/v1/thing');
    expect(requests[0].headers.authorization).toBeUndefined();
  });

  it('gives the sync socket the WebSocket form of the server address', () => {
    inHost();
    expect(syncSocketUrl()).toBe('wss://notes.example.test:8443/api/sync');
    localStorage.setItem(SERVER_URL_KEY, '');
    expect(syncSocketUrl()).toBe('/api/sync');
  });

  it('reads a blocked storage as no server', () => {
    inHost();
    const spy = vi.spyOn(localStorage, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(getServerUrl()).toBeNull();
    spy.mockRestore();
  });
});
