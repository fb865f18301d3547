import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MirrorStatus } from '../../store/protocol';
import { formatRestoreProgress } from './byte-size';
import { formatByteSize } from '../../ui/byte-size';
import { keepFlushing, mirrorSafety } from './eviction-state';

const status = (state: MirrorStatus['state'], saveError = false): MirrorStatus => ({ state, error: null, problem: null, saveError });

describe('mirrorSafety', () => {
  it.each([
    ['a stopped mirror', status('stopped'), true, 'lost'],
    ['a mirror that is off', status('off', true), false, 'lost'],
    ['a save error', status('retrying', true), false, 'failing'],
    ['a save error even after a flush', status('on', true), true, 'failing'],
    ['a confirmed flush', status('on'), true, 'safe'],
    ['no confirmation yet', status('copying'), false, 'saving'],
    ['no status at all', null, false, 'saving'],
  ])('shows %s as %s', (_what, mirror, flushed, expected) => {
    expect(mirrorSafety(mirror, flushed)).toBe(expected);
  });
});

describe('keepFlushing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('flushes with 5000 ms, waits 1000 ms after each false answer and stops at the first true', async () => {
    const answers = [false, false, true];
    const flush = vi.fn(async (_ms: number) => answers.shift() ?? true);
    const flushed = vi.fn();
    keepFlushing(flush, flushed);
    await vi.advanceTimersByTimeAsync(0);
    expect(flush).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(flush).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(flush).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(flush).toHaveBeenCalledTimes(3);
    expect(flushed).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(flush).toHaveBeenCalledTimes(3);
    expect(flush.mock.calls.every(([ms]) => ms === 5000)).toBe(true);
  });

  it('counts a failed flush as false and stops when told', async () => {
    const flush = vi.fn(() => Promise.reject(new Error('gone')));
    const stop = keepFlushing(flush, () => {});
    await vi.advanceTimersByTimeAsync(1000);
    expect(flush).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(flush).toHaveBeenCalledTimes(2);
  });
});

describe('sizes and counts of a restore', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024, '10 KB'],
    [1024 * 1024 * 5.25, '5.3 MB'],
    [1024 ** 3 * 12, '12 GB'],
    [1024 ** 5 * 3, '3072 TB'],
  ])('writes %d bytes as %s', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });

  it('groups the row count by the locale', () => {
    expect(formatRestoreProgress(1234567, 2048, 'en-US')).toBe('1,234,567 items, 2.0 KB');
  });
});
