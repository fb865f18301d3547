import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocalWorkspace } from '../documents/workspace-registry';
import { ACCESS_REFRESH_MS, runnerActive, sameAccess, startAccessRunner } from './access-runner';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function harness(active = () => true) {
  const passes: Array<() => void> = [];
  let visible: () => void = () => {};
  const pass = vi.fn(() => new Promise<void>((resolve) => passes.push(resolve)));
  const runner = startAccessRunner({
    isActive: active,
    pass,
    onVisible: (listener) => {
      visible = listener;
      return () => (visible = () => {});
    },
  });
  const finish = async () => {
    passes.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { runner, pass, finish, visible: () => visible() };
}

describe('the access runner', () => {
  it('runs at once, and one more pass for any number of requests during a pass', async () => {
    const t = harness();
    expect(t.pass).toHaveBeenCalledTimes(1);
    t.runner.refresh();
    t.visible();
    await vi.advanceTimersByTimeAsync(ACCESS_REFRESH_MS);
    expect(t.pass).toHaveBeenCalledTimes(1);
    await t.finish();
    expect(t.pass).toHaveBeenCalledTimes(2);
    await t.finish();
    expect(t.pass).toHaveBeenCalledTimes(2);
    t.runner.stop();
  });

  it.each([
    ['the page becomes visible', (t: ReturnType<typeof harness>) => t.visible()],
    ['five minutes pass', () => vi.advanceTimersByTimeAsync(ACCESS_REFRESH_MS)],
    ['someone asks', (t: ReturnType<typeof harness>) => t.runner.refresh()],
  ])('runs again when %s', async (_name, trigger) => {
    const t = harness();
    await t.finish();
    await trigger(t);
    expect(t.pass).toHaveBeenCalledTimes(2);
    t.runner.stop();
  });

  it('stays idle while inactive and stops between passes once inactive', async () => {
    let active = false;
    const t = harness(() => active);
    t.visible();
    await vi.advanceTimersByTimeAsync(ACCESS_REFRESH_MS * 2);
    expect(t.pass).not.toHaveBeenCalled();
    active = true;
    t.runner.refresh();
    t.runner.refresh();
    active = false;
    await t.finish();
    expect(t.pass).toHaveBeenCalledTimes(1);
    t.runner.stop();
  });

  it('swallows a failed pass and ends every trigger when stopped', async () => {
    let fail = true;
    const pass = vi.fn(() => (fail ? Promise.reject(new Error('offline')) : Promise.resolve()));
    const runner = startAccessRunner({ isActive: () => true, pass, onVisible: () => () => {} });
    await vi.advanceTimersByTimeAsync(0);
    fail = false;
    runner.refresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(pass).toHaveBeenCalledTimes(2);
    runner.stop();
    runner.refresh();
    await vi.advanceTimersByTimeAsync(ACCESS_REFRESH_MS);
    expect(pass).toHaveBeenCalledTimes(2);
  });
});

describe('when the runner may run', () => {
  const entry = (extra: Partial<LocalWorkspace>): LocalWorkspace => ({ id: 'w', name: 'W', createdAt: 0, server: true, accountId: 'A', ...extra });
  it.each([
    ['its own account', entry({}), false, 'A', true],
    ['another account', entry({}), false, 'B', false],
    ['no session', entry({}), false, null, false],
    ['signed out', entry({}), true, 'A', false],
    ['a local workspace', { id: 'w', name: 'W', createdAt: 0 }, false, 'A', false],
    ['a server workspace of no account', entry({ accountId: undefined }), false, 'A', false],
  ] as const)('for %s: %s', (_name, info, signedOut, user, expected) => {
    expect(runnerActive(info, signedOut, user)).toBe(expected);
  });

  it('replaces the open entry only for a change access follows', () => {
    const base = entry({ role: 'member' });
    expect(sameAccess(base, { ...base, createdAt: 5 })).toBe(true);
    for (const change of [{ name: 'X' }, { accountId: 'B' }, { role: 'viewer' }, { removed: true as const }]) {
      expect(sameAccess(base, { ...base, ...change }), JSON.stringify(change)).toBe(false);
    }
  });
});
