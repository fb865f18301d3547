import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProbedStore } from '../../store/client/local-store';
import { checkStorageHealth, decideStorageHealth, type CookieState, type HealthInput } from './storage-health';
import type { CookieJar } from './store-cookie';

const A = 'a'.repeat(32);
const B = 'b'.repeat(32);
const id = (value: string): CookieState => ({ kind: 'id', value });
const none: CookieState = { kind: 'none' };
const blocked: CookieState = { kind: 'blocked' };
const start = (lostNotice: boolean, writeCookie: boolean, hello = true) => ({ kind: 'start', lostNotice, writeCookie, hello });

describe('decideStorageHealth', () => {
  // [what, chromium, storeId, cookie, marker, restartOk, expected]
  const cases: [string, boolean, string | undefined, CookieState, string | null, string | null, object][] = [
    ['first start ever writes the cookie without a notice', true, A, none, null, null, start(false, true)],
    ['the same store again writes nothing', true, A, id(A), A, null, start(false, false)],
    ['a chromium cookie naming another store asks for a restart', true, A, id(B), A, null, { kind: 'restart' }],
    ['another browser ignores a cookie naming another store', false, A, id(B), null, null, start(false, true)],
    ['a marker naming another store shows the notes-gone notice', true, A, id(A), B, null, start(true, false)],
    ['blocked cookies and another marker ask chromium for a restart', true, A, blocked, B, null, { kind: 'restart' }],
    ['a confirmed restart lets the store open with the notice', true, A, blocked, B, A, start(true, false)],
    ['a confirmed restart of another store does not count', true, A, blocked, B, B, { kind: 'restart' }],
    ['blocked cookies outside chromium open with the notice', false, A, blocked, B, null, start(true, false)],
    ['blocked cookies and the same marker open quietly', true, A, blocked, A, null, start(false, false)],
    ['no store id with a chromium cookie cannot be checked', true, undefined, id(A), A, null, { kind: 'cannot-check' }],
    ['no store id without a cookie starts without any flag', true, undefined, none, A, null, start(false, false, false)],
    ['no store id outside chromium starts without any flag', false, undefined, id(A), null, null, start(false, false, false)],
    ['a "deleted" cookie outside chromium is overwritten', false, A, id('deleted'), A, null, start(false, true)],
  ];
  it.each(cases)('%s', (_what, chromium, storeId, cookie, marker, restartOk, expected) => {
    const input: HealthInput = { chromium, storeId, cookie, marker, restartOk };
    expect(decideStorageHealth(input)).toEqual(expected);
  });
});

function fakeProbe(storeIds: (string | undefined)[], persistent = true) {
  const discarded: number[] = [];
  let made = 0;
  const probe = vi.fn(async (): Promise<ProbedStore> => {
    const n = made++;
    const storeId = storeIds[Math.min(n, storeIds.length - 1)];
    return {
      persistent,
      storeId,
      reason: persistent ? undefined : 'no OPFS',
      open: () => {
        throw new Error('not opened in these tests');
      },
      discard: () => discarded.push(n),
    };
  });
  return { probe, discarded };
}

function fakeJar(initial: string | null, works = true): CookieJar & { value: string | null; writes: string[] } {
  const jar = {
    value: initial,
    writes: [] as string[],
    read: () => jar.value,
    write: (value: string) => {
      jar.writes.push(value);
      if (works) jar.value = value;
    },
    works: () => works,
  };
  return jar;
}

const storage = (entries: Record<string, string>) => ({ getItem: (key: string) => entries[key] ?? null });

describe('checkStorageHealth', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('goes straight to restart-deleted in chromium when the cookie says deleted, without probing', async () => {
    const { probe } = fakeProbe([A]);
    const outcome = await checkStorageHealth({ probe, chromium: true, cookies: fakeJar('deleted'), storage: storage({}) });
    expect(outcome).toEqual({ kind: 'restart-deleted' });
    expect(probe).not.toHaveBeenCalled();
  });

  it('writes the new store id into the cookie on a first start and keeps the probe', async () => {
    const { probe, discarded } = fakeProbe([A]);
    const jar = fakeJar(null);
    const outcome = await checkStorageHealth({ probe, chromium: true, cookies: jar, storage: storage({}) });
    expect(outcome.kind).toBe('start');
    expect(jar.writes).toEqual([A]);
    expect(discarded).toEqual([]);
  });

  it('probes up to three times 150 ms apart while a cookie exists but no id is readable, then cannot check', async () => {
    const { probe, discarded } = fakeProbe([undefined]);
    const result = checkStorageHealth({ probe, chromium: true, cookies: fakeJar(A), storage: storage({ 'qb:store': A }) });
    await vi.advanceTimersByTimeAsync(149);
    expect(probe).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(probe).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(150);
    expect(await result).toEqual({ kind: 'cannot-check' });
    expect(probe).toHaveBeenCalledTimes(3);
    expect(discarded).toEqual([0, 1, 2]);
  });

  it('stops retrying as soon as a probe reads the id', async () => {
    const { probe } = fakeProbe([undefined, A]);
    const result = checkStorageHealth({ probe, chromium: true, cookies: fakeJar(A), storage: storage({ 'qb:store': A }) });
    await vi.advanceTimersByTimeAsync(150);
    const outcome = await result;
    expect(outcome.kind).toBe('start');
    expect(probe).toHaveBeenCalledTimes(2);
  });

  it('does not retry a probe that is not persistent', async () => {
    const { probe } = fakeProbe([undefined], false);
    const outcome = await checkStorageHealth({ probe, chromium: true, cookies: fakeJar(A), storage: storage({}) });
    expect(probe).toHaveBeenCalledTimes(1);
    // Without a persistent store there is no id: a chromium cookie then means the deletion cannot be ruled out.
    expect(outcome).toEqual({ kind: 'cannot-check' });
  });

  it('carries the store id on restart and discards the probe, opening nothing', async () => {
    const { probe, discarded } = fakeProbe([A]);
    const jar = fakeJar(B);
    const outcome = await checkStorageHealth({ probe, chromium: true, cookies: jar, storage: storage({ 'qb:store': B }) });
    expect(outcome).toEqual({ kind: 'restart', storeId: A });
    expect(discarded).toEqual([0]);
    expect(jar.writes).toEqual([]);
  });

  it('reads a blocked cookie jar and the restart confirmation from storage', async () => {
    const { probe } = fakeProbe([A]);
    const outcome = await checkStorageHealth({
      probe,
      chromium: true,
      cookies: fakeJar(null, false),
      storage: storage({ 'qb:store': B, 'qb:restart-ok': A }),
    });
    expect(outcome.kind === 'start' && outcome.decision).toEqual({
      kind: 'start',
      lostNotice: true,
      writeCookie: false,
      hello: true,
    });
  });

  it('treats storage that throws on reading as holding nothing', async () => {
    const { probe } = fakeProbe([A]);
    const throwing = {
      getItem: () => {
        throw new Error('SecurityError');
      },
    };
    const outcome = await checkStorageHealth({ probe, chromium: true, cookies: fakeJar(A), storage: throwing });
    expect(outcome.kind === 'start' && outcome.decision.lostNotice).toBe(false);
  });
});
