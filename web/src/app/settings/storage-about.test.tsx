// @vitest-environment happy-dom
// The Storage page's device rows and the About page: what each state reads as, the search index poll, the
// notices dialog and the server's health.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { NativePlatform } from '../../platform/native-platform';
import { SERVER_URL_KEY } from '../../model/names/storage-keys';
import { current } from '../../session/testing/platform-mock';
import { openMemoryFallback } from '../../store/client/memory-fallback';
import type { LocalStoreHandle } from '../../store/client/local-store';
import type { MirrorStatus } from '../../store/protocol';
import { reactRootPerTest } from '../../testing/react-root';
import { StoreProvider } from '../../workspaces/store-context';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { fetchHealth, healthStatus, serverType } from './server-health';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }) }));

const { DeviceStorageSection } = await import('./device-storage-section');
const { AboutPage } = await import('./about-page');

const root = reactRootPerTest();
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));

interface StoreSetup {
  mode?: 'persistent' | 'memory';
  mirror?: MirrorStatus | null;
  stats?: { pages: number; pending: boolean }[];
}

function mount(page: React.ReactNode, { mode = 'persistent', mirror = null, stats = [{ pages: 3, pending: false }] }: StoreSetup = {}) {
  const base = openMemoryFallback('test');
  const answers = [...stats];
  const searchStats = vi.fn(async () => (answers.length > 1 ? answers.shift()! : answers[0]));
  const ctx = { ...base, mode, store: { ...base.store, searchStats }, mirror: () => mirror, onMirrorChange: () => () => {} } as unknown as LocalStoreHandle;
  const value = { workspaceId: 'w1', info: { id: 'w1', name: 'Notes', createdAt: 0 }, indexDoc: new Y.Doc(), userDoc: new Y.Doc() } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={new QueryClient()}>
      <StoreProvider value={{ ctx, workspaces: {} as never }}>
        <WorkspaceValueProvider value={value}>{page}</WorkspaceValueProvider>
      </StoreProvider>
    </QueryClientProvider>,
  );
  return { searchStats };
}

const rowText = (label: string) => document.querySelector(`[data-row="${label}"]`)?.textContent ?? null;
const desktop = (mode: string) => ({ kind: 'desktop', storage: async () => ({ url: '', secret: '', transport: 'xhr', mode }) }) as unknown as NativePlatform;

beforeEach(() => {
  current.platform = null;
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the device rows of the Storage page', () => {
  it('says a window without a store keeps nothing', async () => {
    mount(<DeviceStorageSection />, { mode: 'memory' });
    await settle();
    expect(rowText('Saved on this device')).toContain("This window can't save notes. They will be lost when it closes.Off");
  });

  it('tells the browser store and its persistence', async () => {
    vi.stubGlobal('navigator', { ...navigator, storage: { persisted: async () => false, estimate: async () => ({ usage: 2048, quota: 1024 * 1024 }) } });
    mount(<DeviceStorageSection />);
    await settle();
    expect(rowText('Saved on this device')).toContain('Your notes are stored in this browser, on this device.');
    expect(rowText('Persistent storage')).toContain('Not protected: this browser may delete your notes if the disk fills up.');
    expect(rowText('Persistent storage')).toContain('Protect notes');
    expect(rowText('Usage')).toContain('2.0 KB of 1.0 MB');
    expect(rowText('Search index')).toContain('3 pages');
  });

  it.each([
    ['direct', null, "Notes are stored directly in the app's database file on your computer.On"],
    ['mirror', { state: 'on', error: null, problem: null, saveError: false }, 'Up to date'],
    ['mirror', { state: 'copying', error: null, problem: null, saveError: false }, 'Copying...'],
    ['mirror', { state: 'stopped', error: 'disk full', problem: null, saveError: true }, 'Stopped'],
  ] as const)('in the desktop host with a %s connection, reads %j', async (mode, mirror, text) => {
    current.platform = desktop(mode);
    mount(<DeviceStorageSection />, { mirror });
    await settle();
    expect(rowText('Saved on this device')).toContain('Your notes are stored in the app, on this computer.');
    expect(rowText('Stored in the app')).toContain(text);
    expect(rowText('Persistent storage')).toBeNull();
    expect(rowText('Storage problem')).toBe(mirror?.error ? 'Storage problemdisk fullStorage problem' : null);
  });

  it('asks the search index again each second while it has work pending, then stops', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { searchStats } = mount(<DeviceStorageSection />, {
      stats: [
        { pages: 1, pending: true },
        { pages: 2, pending: true },
        { pages: 5, pending: false },
      ],
    });
    await act(async () => {});
    expect(rowText('Search index')).toContain('1 page');
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(rowText('Search index')).toContain('2 pages');
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(rowText('Search index')).toContain('5 pages');
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(searchStats).toHaveBeenCalledTimes(3);
  });
});

describe('the server health', () => {
  const answer = (status: number, body: unknown) => async () => new Response(JSON.stringify(body), { status });

  it.each([
    [200, { status: 'ok' }, 'Ok'],
    [503, { status: 'degraded' }, 'Degraded'],
  ])('reads an answer %i as a report', async (status, body, shown) => {
    expect(healthStatus({ answer: await fetchHealth(answer(status, body)), failed: false })).toBe(shown);
  });

  it('fails on any other status', async () => {
    await expect(fetchHealth(answer(500, {}))).rejects.toThrow('Health check failed with HTTP 500');
  });

  it.each([
    [{ failed: true }, 'Server not running'],
    [{ failed: false }, 'Checking'],
  ])('reads %j as %s', (state, shown) => {
    expect(healthStatus(state)).toBe(shown);
  });

  it.each([
    ['https://notes.example.org:8443', 'Self-hosted · notes.example.org:8443'],
    [null, 'Self-hosted'],
    ['not an address', 'Self-hosted'],
  ])('names the server at %j', (address, type) => {
    expect(serverType(address)).toBe(type);
  });
});

describe('the About page', () => {
  function stubFetch(notices: Response | Error, health: Response | Error = new Response(JSON.stringify({ status: 'ok', version: '2.1.0', runtime: 'node 22', db: 'ok', pgvector: '0.8', queue: { status: 'idle' } }), { status: 200 })) {
    const seen: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      seen.push(url);
      const reply = url.endsWith('/third-party-notices.txt') ? notices : health;
      if (reply instanceof Error) throw reply;
      return reply.clone();
    });
    return seen;
  }

  it('shows the version and the server health rows of the configured server', async () => {
    current.platform = desktop('direct');
    localStorage.setItem(SERVER_URL_KEY, 'https://notes.example.org');
    const seen = stubFetch(new Response('x'));
    mount(<AboutPage />);
    await settle();
    expect(rowText('Version')).toContain('0.13.0');
    const health = document.querySelector('[data-section="server-health"]')!;
    await vi.waitFor(() => expect(health.querySelector('h2 + *')?.textContent).toBe('Ok'));
    expect([...health.querySelectorAll('[data-row]')].map((row) => row.textContent)).toEqual([
      'TypeSelf-hosted · notes.example.org',
      'Version2.1.0',
      'Runtimenode 22',
      'Databaseok',
      'pgvector0.8',
      'Queueidle',
    ]);
    expect(seen).toContain('https://notes.example.org/api/health');
  });

  it('says the server is not running when the check fails, and asks no server in the host without one', async () => {
    stubFetch(new Response('x'), new TypeError('Failed to fetch'));
    mount(<AboutPage />);
    await vi.waitFor(() => expect(document.querySelector('[data-section="server-health"] h2 + *')?.textContent).toBe('Server not running'));
    root.render(null);
    current.platform = desktop('direct');
    mount(<AboutPage />);
    await settle();
    expect(document.querySelector('[data-section="server-health"]')).toBeNull();
  });

  it.each([
    ['the notices', new Response('react MIT\n', { status: 200 }), 'react MIT'],
    ['a failure', new Response('', { status: 404 }), "Couldn't load the third-party notices."],
  ])('opens the third-party notices with %s', async (_name, reply, shown) => {
    stubFetch(reply);
    mount(<AboutPage />);
    await act(async () => document.querySelector<HTMLButtonElement>('[data-row="Third-party notices"] button')!.click());
    await vi.waitFor(() => expect(document.querySelector('[data-notices]')?.textContent?.trim()).toBe(shown.trim()));
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('The packages Norvane includes, with their licenses.');
  });

  it('opens the license of this version', async () => {
    stubFetch(new Response('x'));
    mount(<AboutPage />);
    await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Norvane License')!.click());
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('The license of this version of Norvane.');
  });
});
