// @vitest-environment happy-dom
// The Google button's hook: only the newest attempt, and only while its screen is shown, sets what the button draws.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVER_URL_KEY } from '../model/names/storage-keys';
import type { BrowserSignIn, NativePlatform } from '../platform/native-platform';
import { reactRootPerTest } from '../testing/react-root';
import { fakeFetch, fakePlatform, fakeTokenStore, json } from './testing/fakes';
import { current } from './testing/platform-mock';
import { useAppGoogleSignIn } from './use-app-google';

vi.mock('../platform/load', () => import('./testing/platform-mock'));

const root = reactRootPerTest();

/** Each browser attempt ends when the test says, with the callback it gives. */
function browser() {
  const ends: ((params: URLSearchParams | null) => void)[] = [];
  const states: string[] = [];
  const platform = fakePlatform(fakeTokenStore(null)) as NativePlatform;
  platform.signInInBrowser = (_build, state): BrowserSignIn => {
    states.push(state);
    let end!: (params: URLSearchParams | null) => void;
    const result = new Promise<URLSearchParams | null>((resolve) => (end = resolve));
    ends.push(end);
    return { result, cancel: () => end(null) };
  };
  current.platform = platform;
  localStorage.setItem(SERVER_URL_KEY, 'https://server.example.test');
  return { ends, states };
}

let hook: ReturnType<typeof useAppGoogleSignIn>;
function Probe() {
  hook = useAppGoogleSignIn();
  return <p>{`${hook.pending}|${hook.message ?? ''}`}</p>;
}

function mount() {
  root.render(
    <QueryClientProvider client={new QueryClient()}>
      <Probe />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  fakeFetch((request) => (request.url.endsWith('/get-session') ? json(200, null) : json(200, {})));
});
afterEach(() => {
  current.platform = null;
  vi.unstubAllGlobals();
});

describe('useAppGoogleSignIn', () => {
  it('keeps the newer attempt pending when the older one ends, and shows the newer one\'s failure', async () => {
    const { ends, states } = browser();
    mount();
    let first!: Promise<unknown>;
    await act(async () => void (first = hook.start({ purpose: 'sign-in', returnTo: '/' })));
    await vi.waitFor(() => expect(states).toHaveLength(1));
    let second!: Promise<unknown>;
    await act(async () => void (second = hook.start({ purpose: 'sign-in', returnTo: '/' })));
    await act(async () => void (await first));
    await vi.waitFor(() => expect(states).toHaveLength(2));
    expect(root.container.textContent).toBe('true|');
    await act(async () => {
      ends[1](new URLSearchParams({ error: 'MEMBER_LIMIT', state: states[1] }));
      await second;
    });
    expect(root.container.textContent).toBe('false|This server has reached its member limit. Ask the server admin.');
  });

  it('gives the session after a success', async () => {
    const { ends, states } = browser();
    mount();
    let started!: Promise<{ ok: boolean }>;
    await act(async () => void (started = hook.start({ purpose: 'sign-in', returnTo: '/w/a' })));
    await vi.waitFor(() => expect(states).toHaveLength(1));
    await act(async () => ends[0](new URLSearchParams({ code: 'c', state: states[0] })));
    expect(await started).toMatchObject({ ok: true, session: null, result: { returnTo: '/w/a' } });
    expect(root.container.textContent).toBe('false|');
  });
});
