// @vitest-environment happy-dom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import type { SaveStatus } from '../../documents/doc-manager';
import { ConfirmDialog } from './confirm-dialog';
import { SAVE_ERROR_TEXT, SAVING_TEXT, useShownSaveStatus } from './save-status';

const mount = reactRootPerTest();
const render = mount.render;
afterEach(() => {
  vi.useRealTimers();
});

function Status({ status, mirrorError = false }: { status: SaveStatus; mirrorError?: boolean }) {
  const shown = useShownSaveStatus(status, mirrorError);
  return <span>{shown === 'error' ? SAVE_ERROR_TEXT : shown === 'saving' ? SAVING_TEXT : ''}</span>;
}

describe('the save status', () => {
  it('shows "Saving…" only once saving has lasted 400 ms', () => {
    vi.useFakeTimers();
    render(<Status status="saving" />);
    act(() => vi.advanceTimersByTime(399));
    expect(mount.container.textContent).toBe('');
    act(() => vi.advanceTimersByTime(1));
    expect(mount.container.textContent).toBe('Saving…');
  });

  it('flickers nothing for a save shorter than 400 ms', () => {
    vi.useFakeTimers();
    render(<Status status="saving" />);
    act(() => vi.advanceTimersByTime(300));
    render(<Status status="saved" />);
    act(() => vi.advanceTimersByTime(1000));
    expect(mount.container.textContent).toBe('');
  });

  it('says "Changes aren\'t being saved" at once for a manager or mirror error', () => {
    render(<Status status="error" />);
    expect(mount.container.textContent).toBe("Changes aren't being saved");
    render(<Status status="saved" mirrorError />);
    expect(mount.container.textContent).toBe("Changes aren't being saved");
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
