import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLayoutSaver, layoutKey, loadLayout } from './layout-saver';

function fakeStore(fail = false) {
  const writes: [string, unknown, number][] = [];
  return {
    writes,
    setMeta: vi.fn(async (key: string, value: unknown) => {
      writes.push([key, value, Date.now()]);
      if (fail) throw new Error('disk full');
    }),
  };
}

describe('layout saver', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  it('writes a second after the request, under the workspace key, the latest positions', () => {
    const store = fakeStore();
    const saver = createLayoutSaver(store, 'w1');
    saver.save({ a: [1, 2] });
    vi.advanceTimersByTime(500);
    saver.save({ a: [3, 4] });
    vi.advanceTimersByTime(499);
    expect(store.writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(store.writes).toEqual([['graph_layout:v3:w1', { a: [3, 4] }, 1000]]);
  });

  it('spaces writes ten seconds apart', () => {
    const store = fakeStore();
    const saver = createLayoutSaver(store, 'w1');
    saver.save({ a: [1, 1] });
    vi.advanceTimersByTime(1000);
    vi.advanceTimersByTime(3000);
    saver.save({ a: [2, 2] });
    vi.advanceTimersByTime(20000);
    // Asked at 4 s, written at 1 s + 10 s; a request long after the last write waits only the second.
    saver.save({ a: [3, 3] });
    vi.advanceTimersByTime(1000);
    expect(store.writes.map(([, value, at]) => [value, at])).toEqual([
      [{ a: [1, 1] }, 1000],
      [{ a: [2, 2] }, 11000],
      [{ a: [3, 3] }, 25000],
    ]);
  });

  it('flushes at once, cancels without writing, and clears to an empty layout', () => {
    const store = fakeStore();
    const saver = createLayoutSaver(store, 'w1');
    saver.flush();
    expect(store.writes).toEqual([]);
    saver.save({ a: [1, 1] });
    saver.flush();
    expect(store.writes).toEqual([['graph_layout:v3:w1', { a: [1, 1] }, 0]]);
    saver.save({ a: [2, 2] });
    saver.cancel();
    vi.advanceTimersByTime(60000);
    expect(store.writes).toHaveLength(1);
    saver.save({ a: [3, 3] });
    saver.clear();
    vi.advanceTimersByTime(60000);
    expect(store.writes.map(([, value]) => value)).toEqual([{ a: [1, 1] }, {}]);
  });

  it('ignores a failed write', async () => {
    const store = fakeStore(true);
    const saver = createLayoutSaver(store, 'w1');
    saver.save({ a: [1, 1] });
    saver.flush();
    await vi.runAllTimersAsync();
    expect(store.setMeta).toHaveBeenCalledTimes(1);
  });
});

describe('loadLayout', () => {
  it.each<[string, unknown, object]>([
    ['nothing stored', undefined, {}],
    ['not an object', [1, 2], {}],
    ['only finite points', { a: [1, 2], b: [NaN, 1], c: [1], d: 'x', e: [0, -3] }, { a: [1, 2], e: [0, -3] }],
  ])('reads %s', async (_, stored, expected) => {
    const getMeta = vi.fn(async () => stored);
    expect(await loadLayout({ getMeta } as never, 'w9')).toEqual(expected);
    expect(getMeta).toHaveBeenCalledWith(layoutKey('w9'));
  });

  it('reads an empty layout when the store fails', async () => {
    expect(await loadLayout({ getMeta: async () => Promise.reject(new Error('gone')) } as never, 'w9')).toEqual({});
  });
});
