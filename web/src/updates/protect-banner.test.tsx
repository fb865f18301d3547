// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn() }));
const world = vi.hoisted(() => ({ mode: 'persistent', server: null as string | null, eviction: 'ok', persisted: false as boolean | null, grant: false, native: false }));
vi.mock('sonner', () => ({ toast }));
vi.mock('../platform/load', () => ({ isNativeApp: () => world.native }));
vi.mock('../workspaces/workspace-provider', () => ({ useWorkspace: () => ({ info: { server: world.server } }) }));
vi.mock('../workspaces/store-context', () => ({
  useStore: () => ({ ctx: { mode: world.mode, eviction: () => world.eviction, onEvictionChange: () => () => {} } }),
  useHandleState: (get: () => unknown) => get(),
}));
vi.mock('../store/client/storage-persistence', async (original) => ({
  ...(await original<typeof import('../store/client/storage-persistence')>()),
  persistence: { persistent: () => world.persisted, request: async () => world.grant },
}));

const { ProtectNotesBanner, PROTECT_DISMISSED_KEY } = await import('./protect-banner');
const { offerProtection, PROTECT_AGAIN_AFTER_MS } = await import('../store/client/storage-persistence');

const root = reactRootPerTest();
const NOW = 10_000_000_000;
const banner = () => document.querySelector('[data-banner="protect-notes"]');
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label)!;

describe('offerProtection', () => {
  it.each<[string, boolean | null, number | null, boolean, boolean]>([
    ['not persistent, never dismissed', false, null, false, true],
    ['persistent', true, null, false, false],
    ['undetermined', null, null, false, false],
    ['dismissed 30 days ago', false, NOW - PROTECT_AGAIN_AFTER_MS, false, true],
    ['dismissed a moment less than 30 days ago', false, NOW - PROTECT_AGAIN_AFTER_MS + 1, false, false],
    ['inside the host', false, null, true, false],
  ])('%s', (_what, persisted, dismissedAt, native, offered) => {
    expect(offerProtection({ persisted, dismissedAt, now: NOW }, native)).toBe(offered);
  });
});

describe('the protect-notes banner', () => {
  beforeEach(() => {
    Object.assign(world, { mode: 'persistent', server: null, eviction: 'ok', persisted: false, grant: false, native: false });
    localStorage.clear();
    vi.clearAllMocks();
  });

  it.each([
    ['a store in memory', { mode: 'memory' }],
    ['a workspace on a server', { server: 'https://notes.example' }],
    ['a lost store', { eviction: 'evicted' }],
    ['the desktop host', { native: true }],
  ])('stays hidden for %s', (_what, change) => {
    Object.assign(world, change);
    root.render(<ProtectNotesBanner now={() => NOW} />);
    expect(banner()).toBeNull();
  });

  it('stores the dismissal and hides', () => {
    root.render(<ProtectNotesBanner now={() => NOW} />);
    expect(banner()?.textContent).toContain('This browser may delete these notes if the disk fills up.');
    act(() => button('Dismiss').click());
    expect(localStorage.getItem(PROTECT_DISMISSED_KEY)).toBe(String(NOW));
    expect(banner()).toBeNull();
  });

  it('treats a stored dismissal that is not a number as none', () => {
    localStorage.setItem(PROTECT_DISMISSED_KEY, 'soon');
    root.render(<ProtectNotesBanner now={() => NOW} />);
    expect(banner()).not.toBeNull();
  });

  it('hides once the browser agrees and says so when it refuses', async () => {
    root.render(<ProtectNotesBanner now={() => NOW} />);
    await act(async () => button('Protect notes').click());
    expect(toast.error).toHaveBeenCalledWith("Your browser didn't agree", { description: 'Back up your notes instead, and keep some disk space free.' });
    expect(banner()).not.toBeNull();
    world.grant = true;
    await act(async () => button('Protect notes').click());
    expect(banner()).toBeNull();
  });
});

describe('the banner\'s "Back up"', () => {
  beforeEach(() => {
    Object.assign(world, { mode: 'persistent', server: null, eviction: 'ok', persisted: false, grant: false, native: false });
    localStorage.clear();
  });

  it('runs the backup it is given and is disabled while that runs', () => {
    const run = vi.fn();
    root.render(<ProtectNotesBanner now={() => NOW} backup={{ busy: false, run }} />);
    act(() => button('Back up').click());
    expect(run).toHaveBeenCalledOnce();
    root.render(<ProtectNotesBanner now={() => NOW} backup={{ busy: true, run }} />);
    expect(button('Back up').disabled).toBe(true);
  });
});
