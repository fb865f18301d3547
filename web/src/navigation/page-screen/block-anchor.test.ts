// @vitest-environment happy-dom
// A block named by the address's hash is awaited until the editor draws it, then centred and tinted; canvas
// addresses are not blocks, and a block that never shows is given up on.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ANCHOR_WAIT_MS, anchorBlockId, bringBlockIntoView } from './block-anchor';

describe('the block a hash names', () => {
  it.each([
    ['block-abc', 'abc'],
    ['abc', 'abc'],
    ['#block-abc', 'abc'],
    ['block-a%20b', 'a b'],
    ['%E0%A4%A', '%E0%A4%A'],
    ['', null],
    ['block-', null],
    ['canvas:el1', null],
    ['canvas:el1:abc', null],
  ])('%j names %j', (hash, id) => {
    expect(anchorBlockId(hash)).toBe(id);
  });
});

describe('bringing a block into view', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  function block(id: string): HTMLElement {
    const element = document.createElement('div');
    element.dataset.nodeType = 'blockContainer';
    element.dataset.id = id;
    element.scrollIntoView = vi.fn();
    element.animate = vi.fn() as never;
    return element;
  }
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('centres and tints a block already drawn, found by its exact id', () => {
    const root = document.createElement('div');
    // A hostile id is compared as text, never put into a selector.
    const target = block('a"] , *[x="');
    root.append(block('other'), target);
    bringBlockIntoView(root, 'a"] , *[x="');
    expect(target.scrollIntoView).toHaveBeenCalledWith({ block: 'center' });
    expect(target.animate).toHaveBeenCalledWith([{ backgroundColor: 'Highlight' }, { backgroundColor: 'transparent' }], { duration: 1500, easing: 'ease-out' });
  });

  it('scrolls to the folded placeholder a far block stands in, which lays out nothing inside', () => {
    const root = document.createElement('div');
    const placeholder = document.createElement('div');
    placeholder.dataset.deferred = '5000';
    placeholder.dataset.folded = '';
    placeholder.scrollIntoView = vi.fn();
    const target = block('far');
    placeholder.append(target);
    root.append(placeholder);
    bringBlockIntoView(root, 'far');
    expect(placeholder.scrollIntoView).toHaveBeenCalledWith({ block: 'center' });
    expect(target.scrollIntoView).not.toHaveBeenCalled();
    expect(target.animate).toHaveBeenCalled();
  });

  it('waits for a block the editor draws later', async () => {
    const root = document.createElement('div');
    document.body.append(root);
    bringBlockIntoView(root, 'late');
    const late = block('late');
    root.append(late);
    await flush();
    expect(late.scrollIntoView).toHaveBeenCalledTimes(1);
  });

  it('gives up once the wait is over, and when told to stop', async () => {
    vi.useFakeTimers();
    const root = document.createElement('div');
    document.body.append(root);
    bringBlockIntoView(root, 'never');
    vi.advanceTimersByTime(ANCHOR_WAIT_MS);
    const tooLate = block('never');
    root.append(tooLate);
    await vi.runAllTimersAsync();
    expect(tooLate.scrollIntoView).not.toHaveBeenCalled();

    const stop = bringBlockIntoView(root, 'stopped');
    stop();
    const stopped = block('stopped');
    root.append(stopped);
    await vi.runAllTimersAsync();
    expect(stopped.scrollIntoView).not.toHaveBeenCalled();
  });
});
