import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parkDocManager, takeDocManager } from './doc-handoff';
import type { DocManager } from './doc-manager';

function fakeManager(): DocManager {
  return { destroy: vi.fn() } as unknown as DocManager;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('manager hand-off', () => {
  it('gives the parked manager to the next taker once', () => {
    const manager = fakeManager();
    parkDocManager('w1', manager);
    expect(takeDocManager('w1')).toBe(manager);
    expect(takeDocManager('w1')).toBeUndefined();
    vi.advanceTimersByTime(20000);
    expect(manager.destroy).not.toHaveBeenCalled();
  });

  it('destroys a manager nobody takes within 10000 ms', () => {
    const manager = fakeManager();
    parkDocManager('w1', manager);
    vi.advanceTimersByTime(9999);
    expect(manager.destroy).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(manager.destroy).toHaveBeenCalledOnce();
    expect(takeDocManager('w1')).toBeUndefined();
  });

  it('destroys the manager parked before for the same workspace, unless it is the same one', () => {
    const first = fakeManager();
    const second = fakeManager();
    parkDocManager('w1', first, 500);
    parkDocManager('w1', first, 500);
    expect(first.destroy).not.toHaveBeenCalled();
    parkDocManager('w1', second, 500);
    expect(first.destroy).toHaveBeenCalledOnce();
    expect(takeDocManager('w1')).toBe(second);
  });
});
