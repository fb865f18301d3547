// @vitest-environment happy-dom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { SaveStatus } from '../../documents/doc-manager';
import { observable } from '../../documents/observable';
import type { MirrorStatus } from '../../store/protocol';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { StoreProvider, type StoreContextValue } from '../../workspaces/store-context';
import { ConfirmDialog } from './confirm-dialog';
import { SAVE_ERROR_TEXT, SAVING_TEXT } from './save-status';
import { TopBar } from './top-bar';
import { ShellContext, type ShellValue } from '../../navigation/shell-state/use-shell';

const mount = reactRootPerTest();
const render = mount.render;
afterEach(() => {
  vi.useRealTimers();
});

/** The real top bar over a document manager's save status and a store handle's mirror status, both movable. */
function mountTopBar(initial: { status?: SaveStatus; mirror?: MirrorStatus | null } = {}) {
  const saveStatus = observable<SaveStatus>(initial.status ?? 'saved');
  const mirror = observable<MirrorStatus | null>(initial.mirror ?? null);
  const store = { ctx: { mirror: mirror.get, onMirrorChange: mirror.subscribe } } as unknown as StoreContextValue;
  const workspace = { docs: { saveStatus } } as unknown as WorkspaceValue;
  const shell = { isMobile: false } as ShellValue;
  render(
    <StoreProvider value={store}>
      <WorkspaceValueProvider value={workspace}>
        <ShellContext.Provider value={shell}>
          <TopBar title="Page" />
        </ShellContext.Provider>
      </WorkspaceValueProvider>
    </StoreProvider>,
  );
  const shown = () => {
    const alert = mount.container.querySelector('[role="alert"]');
    return { text: mount.container.querySelector('header')!.textContent!.replace('Page', ''), title: alert?.getAttribute('title') ?? null };
  };
  return { saveStatus, mirror, shown };
}

const mirrorState = (state: MirrorStatus['state'], error: string | null, problem: string | null, saveError: boolean): MirrorStatus => ({ state, error, problem, saveError });

describe('the save status in the top bar', () => {
  it('shows "Saving…" only once saving has lasted 400 ms', () => {
    vi.useFakeTimers();
    const bar = mountTopBar({ status: 'saving' });
    act(() => vi.advanceTimersByTime(399));
    expect(bar.shown().text).toBe('');
    act(() => vi.advanceTimersByTime(1));
    expect(bar.shown().text).toBe(SAVING_TEXT);
  });

  it('flickers nothing for a save shorter than 400 ms', () => {
    vi.useFakeTimers();
    const bar = mountTopBar({ status: 'saving' });
    act(() => vi.advanceTimersByTime(300));
    act(() => bar.saveStatus.set('saved'));
    act(() => vi.advanceTimersByTime(1000));
    expect(bar.shown().text).toBe('');
  });

  it.each([
    ['a manager error', 'error', null, SAVE_ERROR_TEXT, null],
    ['a mirror failing for the third time', 'saved', mirrorState('retrying', 'Failed to fetch', null, true), SAVE_ERROR_TEXT, 'Failed to fetch'],
    ['a mirror stopped for good', 'saved', mirrorState('stopped', 'gap: expected 5 got 7', 'gap', false), SAVE_ERROR_TEXT, 'gap: expected 5 got 7'],
    ['a start that cannot reach the app\'s storage', 'saved', mirrorState('off', "Can't reach the app's storage: Failed to fetch", 'unreachable', true), SAVE_ERROR_TEXT, "Can't reach the app's storage: Failed to fetch"],
    ['a mirror retrying its first failures', 'saved', mirrorState('retrying', 'Failed to fetch', null, false), '', null],
    ['a mirror that is on', 'saved', mirrorState('on', null, null, false), '', null],
  ] as const)('for %s', (_, status, mirror, text, title) => {
    const bar = mountTopBar({ status, mirror });
    expect(bar.shown()).toEqual({ text, title });
  });

  it('shows a mirror that stops after the bar is up, and keeps showing it', () => {
    const bar = mountTopBar({ mirror: mirrorState('on', null, null, false) });
    expect(bar.shown().text).toBe('');
    act(() => bar.mirror.set(mirrorState('stopped', 'foreign store', 'foreign', false)));
    act(() => bar.saveStatus.set('saving'));
    act(() => bar.saveStatus.set('saved'));
    expect(bar.shown()).toEqual({ text: SAVE_ERROR_TEXT, title: 'foreign store' });
  });
});

function Confirm({ onConfirm, busyLabel }: { onConfirm(): Promise<void>; busyLabel?: string }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-open={String(open)} />
      <ConfirmDialog open={open} onOpenChange={setOpen} title="Empty the trash?" description="It goes." confirmLabel="Empty trash" busyLabel={busyLabel} onConfirm={onConfirm} />
    </>
  );
}

const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
const isOpen = () => mount.container.querySelector('[data-open]')!.getAttribute('data-open') === 'true';

describe('the confirmation dialog', () => {
  it('with a busy label stays open and refuses Escape until the action ends, also when it fails', async () => {
    let fail!: (error: Error) => void;
    render(<Confirm busyLabel="Emptying…" onConfirm={() => new Promise((_, reject) => (fail = reject))} />);
    await act(async () => button('Empty trash')!.click());
    expect(button('Emptying…')?.disabled).toBe(true);
    expect(button('Cancel')?.disabled).toBe(true);
    await act(async () => {
      document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(isOpen()).toBe(true);
    await act(async () => fail(new Error('disk full')));
    expect(isOpen()).toBe(false);
  });

  it('without a busy label closes first and then calls the action', async () => {
    const calls: boolean[] = [];
    render(<Confirm onConfirm={async () => void calls.push(isOpen())} />);
    await act(async () => button('Empty trash')!.click());
    expect(isOpen()).toBe(false);
    expect(calls).toEqual([false]);
  });
});
