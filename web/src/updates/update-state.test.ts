import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo, Updates } from '../platform/native-platform';
import { checkNow, dismissUpdate, failureText, getUpdateState, resetUpdateStateForTests, subscribeUpdateState } from './update-state';

const offer = (version: string): UpdateInfo => ({ version, notes: null, canInstall: true });

function fakeUpdates(...answers: (UpdateInfo | null | Error | string)[]): Updates & { check: ReturnType<typeof vi.fn> } {
  const check = vi.fn(async () => {
    const next = answers.shift();
    if (next instanceof Error || typeof next === 'string') throw next;
    return next ?? null;
  });
  return { check, install: vi.fn() };
}

describe('the update store', () => {
  beforeEach(() => resetUpdateStateForTests(undefined));

  it('keeps a dismissal for the same version only', async () => {
    const updates = fakeUpdates(offer('0.14.0'), offer('0.14.0'), offer('0.14.1'), offer('0.14.1'), null, offer('0.14.1'));
    resetUpdateStateForTests(updates, () => 42);
    await checkNow();
    dismissUpdate();
    await checkNow();
    expect(getUpdateState()).toMatchObject({ available: offer('0.14.0'), dismissed: true, lastChecked: 42 });
    await checkNow();
    expect(getUpdateState()).toMatchObject({ available: offer('0.14.1'), dismissed: false });
    dismissUpdate();
    await checkNow();
    expect(getUpdateState().dismissed).toBe(true);
    await checkNow();
    expect(getUpdateState()).toMatchObject({ available: null, dismissed: false });
    await checkNow();
    expect(getUpdateState().dismissed).toBe(false);
  });

  it('keeps the found update through a failed check and clears the error on the next success', async () => {
    resetUpdateStateForTests(fakeUpdates(offer('0.14.0'), new Error('offline'), null), () => 7);
    await checkNow();
    await checkNow();
    expect(getUpdateState()).toEqual({ checking: false, available: offer('0.14.0'), lastError: 'offline', lastChecked: 7, dismissed: false });
    await checkNow();
    expect(getUpdateState()).toMatchObject({ available: null, lastError: null });
  });

  it('runs one check at a time and tells subscribers about each change', async () => {
    const updates = fakeUpdates(offer('0.14.0'));
    resetUpdateStateForTests(updates);
    const seen: boolean[] = [];
    subscribeUpdateState(() => seen.push(getUpdateState().checking));
    const first = checkNow();
    const second = checkNow();
    expect(second).toBe(first);
    await first;
    expect(updates.check).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([true, false]);
  });

  it('does nothing without the host updater', async () => {
    await checkNow();
    expect(getUpdateState()).toMatchObject({ checking: false, lastChecked: null });
  });

  it.each([
    ['a text', 'no network', 'no network'],
    ['an error', new Error('bad feed'), 'bad feed'],
    ['an empty text', '', 'The update check failed'],
    ['an error without a message', new Error(''), 'The update check failed'],
    ['something else', { code: 1 }, 'The update check failed'],
  ])('names a failure from %s', (_what, thrown, text) => {
    expect(failureText(thrown, 'The update check failed')).toBe(text);
  });
});
