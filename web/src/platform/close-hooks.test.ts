// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeHook, installNativeHooks, pauseAction, type Flushable } from './close-hooks';

const taking = (ms: number, log?: string[], name?: string): Flushable => ({
  flush: () => new Promise((resolve) => setTimeout(() => (log?.push(name ?? 'doc'), resolve(undefined)), ms)),
});
const failing: Flushable = { flush: () => Promise.reject(new Error('write failed')) };

function mirror(log: string[] = []) {
  const flushMirror = vi.fn(async (timeoutMs?: number) => {
    log.push(`mirror ${timeoutMs ?? 'default'}`);
    return true;
  });
  return flushMirror;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the close hook budget', () => {
  it.each([
    ['take 3000 ms', [3000], 1500, 3000],
    ['take 1000 ms', [1000], 1000, 3500],
    ['take exactly 1500 ms', [1500], 1500, 3000],
    ['are not there', [], 0, 4500],
  ])('gives the mirror what is left of 4500 ms when the documents %s', async (_what, durations, mirrorAt, mirrorBudget) => {
    const flushMirror = mirror();
    const hook = closeHook({ flushMirror, targets: { sealedWriters: () => [], docManagers: () => durations.map((ms) => taking(ms)) } });
    const done = hook();
    if (mirrorAt > 0) {
      await vi.advanceTimersByTimeAsync(mirrorAt - 1);
      expect(flushMirror).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
    } else {
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(flushMirror).toHaveBeenCalledWith(mirrorBudget);
    await done;
  });

  it('flushes sealed writers before the document managers and goes on past failures', async () => {
    const log: string[] = [];
    const flushMirror = mirror(log);
    const hook = closeHook({
      flushMirror,
      targets: { sealedWriters: () => [taking(100, log, 'sealed'), failing], docManagers: () => [failing, taking(50, log, 'manager')] },
    });
    const done = hook();
    await vi.advanceTimersByTimeAsync(150);
    await done;
    expect(log).toEqual(['sealed', 'manager', 'mirror 4350']);
  });

  it('never gives the mirror a negative wait, even when the clock jumped', async () => {
    let clock = 0;
    const flushMirror = mirror();
    const hook = closeHook({
      flushMirror,
      now: () => clock,
      targets: { sealedWriters: () => [], docManagers: () => [{ flush: async () => void (clock += 9000) }] },
    });
    await hook();
    expect(flushMirror).toHaveBeenCalledWith(0);
  });

  it('finishes even when the mirror flush fails', async () => {
    const hook = closeHook({ flushMirror: () => Promise.reject(new Error('gone')), targets: { sealedWriters: () => [], docManagers: () => [] } });
    await expect(hook()).resolves.toBeUndefined();
  });
});

describe('the pause action', () => {
  it('flushes the sealed writers, then the mirror with its default wait', async () => {
    const log: string[] = [];
    const action = pauseAction({ flushMirror: mirror(log), targets: { sealedWriters: () => [taking(10, log, 'sealed'), failing], docManagers: () => [] } });
    const done = action();
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(log).toEqual(['sealed', 'mirror default']);
  });

  it('runs on the platform pause, on a close and when the page is hidden, until removed', async () => {
    const hooks: Record<string, (() => unknown)[]> = { pause: [], close: [] };
    const platform = {
      onPause: (hook: () => unknown) => (hooks.pause.push(hook), () => (hooks.pause = [])),
      onCloseRequested: (hook: () => unknown) => (hooks.close.push(hook), () => (hooks.close = [])),
    };
    const flushMirror = mirror();
    const remove = installNativeHooks({ platform, flushMirror, targets: { sealedWriters: () => [], docManagers: () => [] }, visibility: document });
    await hooks.pause[0]();
    expect(flushMirror).toHaveBeenCalledTimes(1);
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(flushMirror).toHaveBeenCalledTimes(2);
    remove();
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(flushMirror).toHaveBeenCalledTimes(2);
    expect(hooks).toEqual({ pause: [], close: [] });
  });
});
