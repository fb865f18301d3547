// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserWhenQuiet } from './doc-manager';

// The page's frames come only when the test says: a long change holds the first frame back as long as it is drawn.
let frames: FrameRequestCallback[] = [];
const drawFrame = (): void => frames.splice(0).forEach((callback) => callback(performance.now()));
const press = (): void => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z' }));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the pause before a large change is encoded', () => {
  // Milliseconds after the first frame: keys pressed then (those that waited behind the change's drawing reach the
  // page right after that frame), and when the encoding runs.
  it.each([
    { what: 'a change drawn late, nothing pressed after', drawnAfter: 2000, keys: [], runsAt: 250 },
    { what: 'keys that waited behind the drawing', drawnAfter: 2000, keys: [0, 50, 100], runsAt: 350 },
    { what: 'a change drawn at once, typing going on', drawnAfter: 16, keys: [100, 300], runsAt: 550 },
  ])('$what', async ({ drawnAfter, keys, runsAt }) => {
    const run = vi.fn();
    browserWhenQuiet(run);
    await vi.advanceTimersByTimeAsync(drawnAfter);
    drawFrame();
    expect(run).not.toHaveBeenCalled();
    let at = 0;
    for (const key of keys) {
      await vi.advanceTimersByTimeAsync(key - at);
      at = key;
      press();
    }
    await vi.advanceTimersByTimeAsync(runsAt - at - 1);
    expect(run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs at once outside a page', async () => {
    vi.unstubAllGlobals();
    vi.stubGlobal('requestAnimationFrame', undefined);
    const run = vi.fn();
    browserWhenQuiet(run);
    await vi.advanceTimersByTimeAsync(0);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('stops: nothing runs and no key is listened to after', async () => {
    const run = vi.fn();
    const listening = vi.spyOn(window, 'removeEventListener');
    const stop = browserWhenQuiet(run);
    drawFrame();
    stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(run).not.toHaveBeenCalled();
    expect(listening.mock.calls.map(([name]) => name).sort()).toEqual(['beforeinput', 'keydown', 'pointerdown']);
  });
});
