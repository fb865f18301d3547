// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import type { HostBridge } from '../../platform/bridge';
import { loadNativePlatform, resetNativePlatformForTests } from '../../platform/load';
import type { EvictionState, LocalStoreHandle, StoreStartup } from '../../store/client/local-store';
import type { MirrorStatus } from '../../store/protocol';
import { BootedFrame } from './booted-frame';
import { NATIVE_DROP_EVENT } from '../../model/names/event-names';
import { dispatchNativeDrop } from './root';
import { CouldNotStartScreen } from './screens';
import { StoreProvider, useStore } from '../../workspaces/store-context';
import { resetPersistenceAtStartForTests } from '../../store/client/storage-persistence';
import { ThemeProvider, useTheme } from './theme';

const mount = reactRootPerTest();
afterEach(() => {
  resetNativePlatformForTests();
  vi.useRealTimers();
});

const render = mount.render;

/** A store handle whose states the test sets, with listeners like the real one. */
function fakeHandle(flushAnswers: boolean[] = []) {
  const state = {
    startup: { phase: 'ready' } as StoreStartup,
    eviction: 'ok' as EvictionState,
    mirror: null as MirrorStatus | null,
    paused: false,
  };
  const listeners = {
    startup: new Set<() => void>(),
    eviction: new Set<() => void>(),
    mirror: new Set<() => void>(),
    paused: new Set<() => void>(),
  };
  const on = (key: keyof typeof listeners) => (listener: () => void) => {
    listeners[key].add(listener);
    return () => listeners[key].delete(listener);
  };
  const flushMirror = vi.fn(async () => flushAnswers.shift() ?? false);
  const handle = {
    startup: () => state.startup,
    onStartupChange: on('startup'),
    eviction: () => state.eviction,
    onEvictionChange: on('eviction'),
    mirror: () => state.mirror,
    onMirrorChange: on('mirror'),
    paused: () => state.paused,
    onPausedChange: on('paused'),
    role: () => 'follower',
    onRoleChange: () => () => undefined,
    flushMirror,
    store: {},
  } as unknown as LocalStoreHandle;
  const set = <K extends keyof typeof state>(key: K, value: (typeof state)[K]) =>
    act(() => {
      state[key] = value;
      listeners[key].forEach((listener) => listener());
    });
  return { handle, set, flushMirror };
}

const registry = { listWorkspaces: async () => [] } as unknown as WorkspaceRegistry;

function frame(handle: LocalStoreHandle, workspaces = registry) {
  render(
    <StoreProvider value={{ ctx: handle, workspaces }}>
      <BootedFrame>
        <p>the page</p>
      </BootedFrame>
    </StoreProvider>,
  );
}

const text = () => mount.container.textContent ?? '';
const screen = () => mount.container.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null;

async function asDesktopHost() {
  const bridge: HostBridge = { invoke: vi.fn(async () => null), listen: vi.fn(async () => () => {}) };
  await loadNativePlatform({ isNativeHost: () => true, bridge: async () => bridge });
  return bridge;
}

describe('the booted frame', () => {
  it('shows the page once the store is ready', () => {
    frame(fakeHandle().handle);
    expect(text()).toBe('the page');
  });

  it('shows a loading bar while the mirror decides', () => {
    const { handle, set } = fakeHandle();
    set('startup', { phase: 'starting' });
    frame(handle);
    expect(screen()).toBe('starting');
  });

  it('counts the restore, "Starting..." before the first row', () => {
    const { handle, set } = fakeHandle();
    set('startup', { phase: 'restoring', rows: 0, bytes: 0 });
    frame(handle);
    expect(text()).toContain('Restoring your notes');
    expect(text()).toContain("Copying them back from the app's storage. This only happens once.");
    expect(mount.container.querySelector('[data-testid="restore-progress"]')?.textContent).toBe('Starting...');
    set('startup', { phase: 'restoring', rows: 12345, bytes: 5 * 1024 * 1024 });
    expect(mount.container.querySelector('[data-testid="restore-progress"]')?.textContent).toBe(`${(12345).toLocaleString()} items, 5.0 MB`);
    set('startup', { phase: 'ready' });
    expect(text()).toBe('the page');
  });

  it.each([
    [false, 'phone'],
    [true, 'computer'],
  ])('tells a failed start in a native host %s to restart the %s, with the error and "Try again"', async (native, device) => {
    if (native) await asDesktopHost();
    const { handle, set } = fakeHandle();
    set('startup', { phase: 'failed', error: 'native open failed: <img src=x onerror=alert(1)>' });
    frame(handle);
    expect(text()).toContain("Your notes can't be opened");
    expect(text()).toContain(
      `Norvane can't open its storage right now, so it hasn't started. Your notes were not changed. Try again; if it keeps happening, restart the ${device}.`,
    );
    expect(mount.container.querySelector('img')).toBeNull();
    expect(text()).toContain('native open failed: <img src=x onerror=alert(1)>');
    expect(mount.container.querySelector('button')?.textContent).toBe('Try again');
  });

  it('inside the host keeps flushing the mirror after an eviction and says when the notes are safe', async () => {
    vi.useFakeTimers();
    await asDesktopHost();
    const { handle, set, flushMirror } = fakeHandle([false, true]);
    set('mirror', { state: 'on', error: null, problem: null, saveError: false });
    frame(handle);
    set('eviction', 'evicted');
    expect(text()).toContain('Saving your last changes');
    expect(text()).toContain(
      "The app's working copy of your notes was deleted. Norvane is copying your last changes to the app's own storage. Keep the app open until this message changes.",
    );
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(flushMirror).toHaveBeenCalledTimes(2);
    expect(flushMirror).toHaveBeenCalledWith(5000);
    expect(text()).toContain('Quit the app to restore your notes');
    expect(text()).toContain(
      "The app's working copy of your notes was deleted. Your notes are safe in the app's own storage, and they come back when the app starts again. Quit Norvane and open it again.",
    );
    expect(document.cookie).toContain('deleted');
  });

  it.each([
    [{ state: 'retrying', error: 'disk full', problem: null, saveError: true } as MirrorStatus, 'Free up space to save your last changes'],
    [{ state: 'stopped', error: null, problem: null, saveError: false } as MirrorStatus, "Some changes can't be restored"],
  ])('inside the host shows the mirror state %o as "%s"', async (mirror, title) => {
    await asDesktopHost();
    const { handle, set } = fakeHandle();
    set('mirror', mirror);
    frame(handle);
    set('eviction', 'owner-gone');
    expect(text()).toContain(title);
  });

  it.each([
    ['a browser with client hints', false, 1],
    ['the desktop host', true, 0],
  ])('asks %s once per page load to keep its storage', async (_name, native, asked) => {
    if (native) await asDesktopHost();
    resetPersistenceAtStartForTests();
    const persist = vi.fn(async () => true);
    vi.stubGlobal('navigator', Object.assign(Object.create(navigator), { userAgentData: {}, storage: { persisted: async () => false, persist } }));
    try {
      frame(fakeHandle().handle);
      frame(fakeHandle().handle);
      await act(async () => {});
      expect(persist).toHaveBeenCalledTimes(asked);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('in a browser says when saving is paused by another tab, until it answers', () => {
    const { handle, set } = fakeHandle();
    frame(handle);
    set('paused', true);
    expect(text()).toContain('Saving is paused while another tab is busy. Your changes are kept for now.');
    set('paused', false);
    expect(text()).toBe('the page');
  });

  it.each([
    ['the owner tab is gone', 'owner-gone', [] as string[]],
    ['the store lists no workspace', 'evicted', [] as string[]],
  ] as const)('in a browser holding nothing in memory, restarts when %s', async (_case, eviction, names) => {
    const { handle, set } = fakeHandle();
    const listing = { listWorkspaces: async () => names.map((name, i) => ({ id: `w${i}`, name, createdAt: 0 })) } as unknown as WorkspaceRegistry;
    frame(handle, listing);
    set('eviction', eviction);
    await act(async () => {});
    expect(screen()).toBe('browser-restart');
    expect(document.cookie).toContain('deleted');
  });

  it('in a browser whose store was deleted lists its workspaces for download', async () => {
    const { handle, set } = fakeHandle();
    const listing = {
      listWorkspaces: async () => [
        { id: 'w1', name: 'Home', createdAt: 0 },
        { id: 'w2', name: 'Work', createdAt: 0, server: true },
      ],
    } as unknown as WorkspaceRegistry;
    frame(handle, listing);
    set('eviction', 'evicted');
    await act(async () => {});
    const rows = [...document.querySelectorAll('[data-loss-row]')].map((row) => row.textContent);
    expect(rows).toEqual(['HomeDownload backup', 'WorkDownload backup']);
    expect(document.body.textContent).toContain("Your browser deleted this site's storage");
  });

  it('installs the pause and close hooks inside the host only', async () => {
    const bridge = await asDesktopHost();
    frame(fakeHandle().handle);
    await act(async () => {});
    expect((bridge.listen as ReturnType<typeof vi.fn>).mock.calls.map(([event]) => event)).toEqual(['qb://close-requested', 'qb://pause']);
  });
});

describe('the boot screens and providers', () => {
  it('shows why the boot failed with a Reload button', () => {
    render(<CouldNotStartScreen message="The app's storage can't be opened: probe timed out" />);
    expect(text()).toContain('Norvane could not start');
    expect(text()).toContain("The app's storage can't be opened: probe timed out");
    expect(mount.container.querySelector('button')?.textContent).toBe('Reload');
  });

  it.each([
    ['useTheme', () => useTheme(), 'useTheme must be used within a ThemeProvider'],
    ['useStore', () => useStore(), 'useStore must be used within a StoreProvider'],
  ])('refuses %s outside its provider', (_name, use, message) => {
    function Probe() {
      use();
      return null;
    }
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow(message);
    errors.mockRestore();
  });

  it('stores a theme choice and applies it to the root at once', () => {
    let value: ReturnType<typeof useTheme> | null = null;
    function Probe() {
      value = useTheme();
      return null;
    }
    localStorage.setItem('quillbranch-theme', 'junk');
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(value!.theme).toBe('system');
    act(() => value!.setTheme('dark'));
    expect(localStorage.getItem('quillbranch-theme')).toBe('dark');
    expect(value!.resolvedTheme).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    act(() => value!.setTheme('light'));
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });
});

describe('native file drops', () => {
  it('dispatches a cancelable, bubbling event with the files at the element under the point', () => {
    mount.container.innerHTML = '<div id="zone"><span id="spot"></span></div>';
    const spot = mount.container.querySelector('#spot')!;
    const doc = { elementFromPoint: (x: number, y: number) => (x === 5 && y === 6 ? spot : null) } as unknown as Document;
    const heard = vi.fn((event: Event) => (event as CustomEvent).detail);
    mount.container.querySelector('#zone')!.addEventListener(NATIVE_DROP_EVENT, heard);
    const files = [new File(['x'], 'a.png', { type: 'image/png' })];
    dispatchNativeDrop({ x: 5, y: 6, files }, doc);
    dispatchNativeDrop({ x: 50, y: 60, files }, doc);
    expect(heard).toHaveBeenCalledTimes(1);
    const event = heard.mock.calls[0][0] as CustomEvent;
    expect(event.bubbles && event.cancelable).toBe(true);
    expect(event.detail).toEqual({ files, clientX: 5, clientY: 6 });
  });
});
