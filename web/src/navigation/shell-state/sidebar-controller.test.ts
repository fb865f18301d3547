import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSidebarController } from './sidebar-controller';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const collapsed = () => {
  const stored: boolean[] = [];
  return { controller: createSidebarController({ docked: false, onDockedChange: (d) => stored.push(d) }), stored };
};

describe('the sidebar controller', () => {
  it('opens the rail after the pointer rests 150 ms and closes it 200 ms after leaving', () => {
    const { controller } = collapsed();
    controller.pointerEnter();
    vi.advanceTimersByTime(149);
    expect(controller.mode.get()).toBe('collapsed');
    vi.advanceTimersByTime(1);
    expect(controller.mode.get()).toBe('hover-expanded');
    controller.pointerLeave();
    vi.advanceTimersByTime(199);
    expect(controller.mode.get()).toBe('hover-expanded');
    vi.advanceTimersByTime(1);
    expect(controller.mode.get()).toBe('collapsed');
  });

  it('does not open when the pointer leaves before 150 ms', () => {
    const { controller } = collapsed();
    controller.pointerEnter();
    vi.advanceTimersByTime(100);
    controller.pointerLeave();
    vi.advanceTimersByTime(500);
    expect(controller.mode.get()).toBe('collapsed');
  });

  it('stays open while held and closes once the hold is released', () => {
    const { controller } = collapsed();
    controller.focusIn();
    expect(controller.mode.get()).toBe('hover-expanded');
    const release = controller.hold();
    controller.focusOut();
    vi.advanceTimersByTime(1000);
    expect(controller.mode.get()).toBe('hover-expanded');
    release();
    vi.advanceTimersByTime(200);
    expect(controller.mode.get()).toBe('collapsed');
  });

  it('undocking under the pointer does not reopen until the pointer has left', () => {
    const stored: boolean[] = [];
    const controller = createSidebarController({ docked: true, onDockedChange: (d) => stored.push(d) });
    controller.pointerEnter();
    controller.toggle();
    controller.pointerEnter();
    vi.advanceTimersByTime(500);
    expect(controller.mode.get()).toBe('collapsed');
    controller.pointerLeave();
    controller.pointerEnter();
    vi.advanceTimersByTime(150);
    expect(controller.mode.get()).toBe('hover-expanded');
    controller.toggle();
    expect(controller.mode.get()).toBe('docked');
    expect(stored).toEqual([false, true]);
  });
});
