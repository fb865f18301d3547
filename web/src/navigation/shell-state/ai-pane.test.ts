import { describe, expect, it } from 'vitest';
import { createAiPane } from './ai-pane';
import { createValueStore } from './value-store';

describe('the value store', () => {
  it('calls listeners only when the value really changes', () => {
    const store = createValueStore<number | null>(null);
    const heard: (number | null)[] = [];
    store.subscribe((value) => heard.push(value));
    store.set(null);
    store.set(1);
    store.set(1);
    store.set(NaN);
    store.set(NaN);
    expect(heard).toEqual([1, NaN]);
  });
});

describe('the assistant pane', () => {
  it('numbers each block request and starts fresh only when the pane was closed', () => {
    const pane = createAiPane();
    pane.openWithBlocks({ blocks: ['a'] });
    expect(pane.selection.get()).toEqual({ blocks: ['a'], requestId: 1, startFresh: true });
    pane.openWithBlocks({ blocks: ['b'] });
    expect(pane.selection.get()).toEqual({ blocks: ['b'], requestId: 2, startFresh: false });
    pane.openPane();
    expect(pane.selection.get()).toBeNull();
    expect(pane.open.get()).toBe(true);
  });
});
