// @vitest-environment happy-dom
// The server connection form, the verification banner and the Google button, each mounted on its own.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRouter, RouterProvider } from '@tanstack/react-router';
import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SERVER_URL_KEY } from '../../model/names/storage-keys';
import type { BrowserSignIn, NativePlatform } from '../../platform/native-platform';
import { reactRootPerTest } from '../../testing/react-root';
import { CLOUD_ORIGIN } from '../normalise';
import type { AuthSession, ServerInfo } from '../server-info-shape';
import { fakePlatform, fakeTokenStore } from '../testing/fakes';
import { current } from '../testing/platform-mock';
import { SERVER_INFO_KEY, SESSION_KEY, type ServerKind } from '../use-session';
import { GoogleSignInButton } from './google-sign-in-button';
import { ServerConnectForm } from './server-connect-form';
import { connectedText } from './server-section';
import { button, click, hasButton, INFO, typeInto } from './testing/mount-screen';
import { VerificationBanner } from './verification-banner';

vi.mock('../../platform/load', () => import('../testing/platform-mock'));

const root = reactRootPerTest();

async function mount(node: ReactNode, { info = INFO, session = null }: { info?: ServerInfo | null; session?: AuthSession | null } = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(SERVER_INFO_KEY, info);
  client.setQueryData(SESSION_KEY, session);
  const router = createRouter({ history: createMemoryHistory({ initialEntries: ['/sign-in'] }), routeTree: createRootRoute({ component: () => <>{node}</> }) });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  await act(async () => {});
  return router;
}

beforeEach(() => {
  localStorage.clear();
  current.platform = fakePlatform(fakeTokenStore(null));
});
afterEach(() => {
  current.platform = null;
});

describe('the server connection form', () => {
  const address = () => root.container.querySelector<HTMLInputElement>('#server-address')!;

  async function form(busy: ServerKind | null = null) {
    const calls: [string, ServerKind][] = [];
    await mount(<ServerConnectForm connect={(a, k) => calls.push([a, k])} busy={busy} error={busy ? null : 'Nope.'} />);
    return calls;
  }

  it.each([
    { what: 'nothing stored', stored: '', shown: '' },
    { what: 'the hosted service', stored: CLOUD_ORIGIN, shown: '' },
    { what: 'a self-hosted server', stored: 'https://notes.example.test', shown: 'https://notes.example.test' },
  ])('starts the address field with $what', async ({ stored, shown }) => {
    localStorage.setItem(SERVER_URL_KEY, stored);
    await form();
    expect(address().value).toBe(shown);
  });

  it('keeps Connect disabled for a blank address and sends what was typed', async () => {
    const calls = await form();
    typeInto(address(), '   ');
    expect(button(root.container, 'Connect').disabled).toBe(true);
    typeInto(address(), 'notes.example.test');
    await click(button(root.container, 'Connect'));
    await click(button(root.container, 'Connect to Norvane Cloud'));
    expect(calls).toEqual([
      ['notes.example.test', 'self-hosted'],
      [CLOUD_ORIGIN, 'cloud'],
    ]);
    expect(root.container.querySelector('[role="alert"]')?.textContent).toBe('Nope.');
  });

  it('holds both buttons while a connect runs', async () => {
    await form('cloud');
    typeInto(address(), 'notes.example.test');
    expect(button(root.container, 'Connecting…').disabled).toBe(true);
    expect(button(root.container, 'Connect').disabled).toBe(true);
  });

  it('names the server a session belongs to', () => {
    expect(connectedText(CLOUD_ORIGIN)).toBe('Connected to Norvane Cloud. Sign out to switch servers.');
    expect(connectedText('https://notes.example.test:8443')).toBe('Connected to self-hosted server (notes.example.test:8443). Sign out to use another server.');
    expect(connectedText(null)).toBe('Connected to self-hosted server. Sign out to use another server.');
  });
});

describe('the verification banner', () => {
  const session = (emailVerified: boolean) => ({ session: {}, user: { id: 'u', email: 'me@example.test', name: 'Me', emailVerified } });
  it.each([
    { what: 'an unverified user on a server that mails', info: INFO, verified: false, shown: true },
    { what: 'a verified user', info: INFO, verified: true, shown: false },
    { what: 'a server that sends no e-mail', info: { ...INFO, email: false }, verified: false, shown: false },
  ])('shows for $what: $shown', async ({ info, verified, shown }) => {
    await mount(<VerificationBanner />, { info, session: session(verified) });
    expect(root.container.textContent).toBe(shown ? 'Check your inbox to verify me@example.testResend' : '');
  });
});

describe('the Google button in the host', () => {
  function withBrowser() {
    const attempts: { cancel: () => void }[] = [];
    const platform = fakePlatform(fakeTokenStore(null)) as NativePlatform;
    platform.signInInBrowser = (): BrowserSignIn => {
      let end!: (value: URLSearchParams | null) => void;
      const result = new Promise<URLSearchParams | null>((resolve) => (end = resolve));
      const attempt = { result, cancel: () => end(null) };
      attempts.push(attempt);
      return attempt;
    };
    current.platform = platform;
    localStorage.setItem(SERVER_URL_KEY, 'https://server.example.test');
    return attempts;
  }

  it('waits for the browser with a Cancel that ends the attempt quietly', async () => {
    const attempts = withBrowser();
    await mount(<GoogleSignInButton returnTo="/" errorReturnTo="/sign-in" />);
    await click(button(root.container, 'Continue with Google'));
    await vi.waitFor(() => expect(attempts).toHaveLength(1));
    expect(button(root.container, 'Waiting for your browser…').disabled).toBe(true);
    await click(button(root.container, 'Cancel'));
    await vi.waitFor(() => expect(hasButton(root.container, 'Continue with Google')).toBe(true));
    expect(hasButton(root.container, 'Cancel')).toBe(false);
    expect(root.container.querySelector('[role="alert"]')).toBeNull();
  });

  it.each([
    { what: 'the server offers no Google sign-in', info: { ...INFO, auth: { google: false } }, browser: true },
    { what: 'the host cannot sign in in the browser', info: INFO, browser: false },
  ])('is absent when $what', async ({ info, browser }) => {
    if (browser) withBrowser();
    await mount(<GoogleSignInButton returnTo="/" errorReturnTo="/sign-in" />, { info });
    expect(root.container.textContent).toBe('');
  });
});
