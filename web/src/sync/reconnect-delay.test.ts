import { describe, expect, it } from 'vitest';
import { reconnectDelay } from './reconnect-delay';

describe('reconnectDelay', () => {
  const justBelowOne = 1 - Number.EPSILON;
  it.each([
    [0, 1000, 1000],
    [1, 1000, 2000],
    [2, 1000, 4000],
    [3, 1000, 8000],
    [4, 1000, 16000],
    [5, 1000, 30000],
    [6, 1000, 30000],
  ])('attempt %i waits from %i ms up to %i ms', (attempt, low, high) => {
    expect(reconnectDelay(attempt, 0)).toBe(low);
    expect(reconnectDelay(attempt, justBelowOne)).toBe(high);
  });

  it('spreads by the random number in between', () => {
    expect(reconnectDelay(2, 0.5)).toBe(2500);
  });
});
