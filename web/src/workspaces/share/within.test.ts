import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { within } from './within';

describe('within: waiting for a link preview at most so long', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const settling = (ms: number, outcome: 'value' | 'none' | 'fail') =>
    new Promise<string | null>((resolve, reject) =>
      setTimeout(() => (outcome === 'fail' ? reject(new Error('429')) : resolve(outcome === 'value' ? 'preview' : null)), ms),
    );

  it.each([
    ['an answer in time', 2999, 'value', 'preview'],
    ['an answer too late', 3001, 'value', null],
    ['no preview', 10, 'none', null],
    ['a failure', 10, 'fail', null],
  ] as const)('%s', async (_name, ms, outcome, expected) => {
    const result = within(settling(ms, outcome), 3000);
    await vi.advanceTimersByTimeAsync(3100);
    await expect(result).resolves.toBe(expected);
  });
});
