// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import { reactRootPerTest } from '../testing/react-root';
import { apiFetch } from './connection';
import { fakeFetch, fakePlatform, fakeTokenStore, json, resetEachTest } from './testing/fakes';
import { current } from './testing/platform-mock';
import { SERVER_INFO_KEY, SESSION_KEY, useServerWatch } from './use-session';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const root = reactRootPerTest();
resetEachTest();

function Watch() {
  useServerWatch();
  return null;
}

function mount(client: QueryClient) {
  root.render(
    <QueryClientProvider client={client}>
      <Watch />
    </QueryClientProvider>,
  );
}

describe('the mounted server watch', () => {
  it('asks again when the host reports the network back while no server answered', async () => {
    const platform = fakePlatform(fakeTokenStore('t'));
    current.platform = platform;
    localStorage.setItem(SERVER_URL_KEY, 'https://a.example.test');
    let up = false;
    const { requests } = fakeFetch(() => (up ? json(200, { name: 'A', version: '1.0.0', hasUsers: false, signup: 'open' }) : json(503, {})));
    const client = new QueryClient();
    mount(client);
    await vi.waitFor(() => expect(client.getQueryState(SERVER_INFO_KEY)?.status).toBe('success'));
    expect(client.getQueryData(SERVER_INFO_KEY)).toBeNull();
    up = true;
    await act(async () => platform.network.forEach((listener) => listener(false)));
    expect(requests).toHaveLength(1);
    await act(async () => platform.network.forEach((listener) => listener(true)));
    await vi.waitFor(() => expect(client.getQueryData(SERVER_INFO_KEY)).toMatchObject({ name: 'A' }));
  });

  it('drops the cached session on a 401', async () => {
    current.platform = fakePlatform(fakeTokenStore('t'));
    localStorage.setItem(SERVER_URL_KEY, 'https://a.example.test');
    fakeFetch((request) => (request.url.endsWith('/api/v1/server') ? json(503, {}) : json(401, {})));
    const client = new QueryClient();
    client.setQueryData(SESSION_KEY, { user: { id: 'u' } });
    mount(client);
    await apiFetch('/api/v1/account/methods').catch(() => undefined);
    await vi.waitFor(() => expect(client.getQueryState(SESSION_KEY)?.isInvalidated).toBe(true));
  });
});
