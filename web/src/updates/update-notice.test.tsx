// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import type { UpdateInfo } from '../platform/native-platform';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { dismiss: vi.fn(), loading: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
vi.mock('../workspaces/store-context', () => ({ useStore: () => ({ ctx: { flushMirror: async () => true } }) }));

const { UpdateNotice, UPDATE_TOAST_ID } = await import('./update-notice');
const { checkNow, dismissUpdate, resetUpdateStateForTests } = await import('./update-state');

const root = reactRootPerTest();
const targets = { sealedWriters: () => [], docManagers: () => [] };
const offer = (version: string, canInstall = true): UpdateInfo => ({ version, notes: null, canInstall });
const titles = () => toast.mock.calls.map((call) => call[0]);

function checksAnswering(...answers: (UpdateInfo | null | Error)[]) {
  resetUpdateStateForTests({
    check: async () => {
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next ?? null;
    },
    install: vi.fn(),
  });
}

describe('the update notice', () => {
  beforeEach(() => {
    localStorage.setItem('norvane:auto-update-check', '0');
    vi.clearAllMocks();
  });

  it('stays hidden for a dismissed version and shows a newer one', async () => {
    checksAnswering(offer('0.14.0'), offer('0.14.0'), offer('0.14.1'));
    root.render(<UpdateNotice targets={targets} />);
    await act(() => checkNow());
    expect(titles()).toEqual(['Norvane 0.14.0 is available']);
    expect(toast.mock.calls[0][1]).toMatchObject({ id: UPDATE_TOAST_ID, description: "See what's new after the update", action: { label: 'Update' }, cancel: { label: 'Later' } });
    act(() => dismissUpdate());
    expect(toast.dismiss).toHaveBeenCalledWith(UPDATE_TOAST_ID);
    await act(() => checkNow());
    expect(titles()).toEqual(['Norvane 0.14.0 is available']);
    await act(() => checkNow());
    expect(titles()).toEqual(['Norvane 0.14.0 is available', 'Norvane 0.14.1 is available']);
  });

  it('keeps the offer through a failed check', async () => {
    checksAnswering(offer('0.14.0'), new Error('offline'));
    root.render(<UpdateNotice targets={targets} />);
    await act(() => checkNow());
    expect(titles()).toEqual(['Norvane 0.14.0 is available']);
    vi.clearAllMocks();
    await act(() => checkNow());
    expect(toast.dismiss).not.toHaveBeenCalled();
  });

  it('offers the download page where the program cannot install itself', async () => {
    checksAnswering(offer('0.14.0', false));
    root.render(<UpdateNotice targets={targets} />);
    await act(() => checkNow());
    const options = toast.mock.calls[0][1];
    expect(options.description).toBeUndefined();
    expect(options.action.label).toBe('Download');
  });
});
