// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import { AUTO_CHECK_KEY, CHECK_EVERY_MS, FIRST_CHECK_MS, setAutoCheck, useAutoUpdateCheck } from './auto-check';
import { resetUpdateStateForTests } from './update-state';

const root = reactRootPerTest();

function Checker() {
  useAutoUpdateCheck();
  return null;
}

describe('the automatic update check', () => {
  let check: ReturnType<typeof vi.fn<() => Promise<null>>>;
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    check = vi.fn(async () => null);
    resetUpdateStateForTests({ check, install: vi.fn() });
  });
  afterEach(() => vi.useRealTimers());

  it('checks 10 s after mounting and then once a day', async () => {
    root.render(<Checker />);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_MS - 1));
    expect(check).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(check).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS));
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('runs no check while the setting is "0"', async () => {
    localStorage.setItem(AUTO_CHECK_KEY, '0');
    root.render(<Checker />);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS * 2));
    expect(check).not.toHaveBeenCalled();
  });

  it('stops at once when turned off and starts over with the delay when turned on', async () => {
    root.render(<Checker />);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_MS));
    act(() => setAutoCheck(false));
    expect(localStorage.getItem(AUTO_CHECK_KEY)).toBe('0');
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS * 2));
    expect(check).toHaveBeenCalledTimes(1);
    act(() => setAutoCheck(true));
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_MS));
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('does nothing without the host updater', async () => {
    resetUpdateStateForTests(undefined);
    root.render(<Checker />);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_EVERY_MS));
    expect(check).not.toHaveBeenCalled();
  });
});
