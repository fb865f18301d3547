// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  clampWidth,
  keyedWidth,
  LOCAL_GRAPH_OPEN_KEY,
  LOCAL_GRAPH_WIDTH_KEY,
  localGraphOpen,
  localGraphWidth,
  openLocalGraph,
  saveLocalGraphWidth,
  setLocalGraphOpen,
  toggleLocalGraph,
} from './local-graph-open';

const screenWidth = (width: number) => Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });

describe('the local graph open state', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    setLocalGraphOpen(false);
    screenWidth(1024);
  });

  it('is kept in the browser on a wide screen', () => {
    screenWidth(1024);
    expect(localGraphOpen()).toBe(false);
    openLocalGraph();
    expect(localStorage.getItem(LOCAL_GRAPH_OPEN_KEY)).toBe('1');
    toggleLocalGraph();
    expect(localStorage.getItem(LOCAL_GRAPH_OPEN_KEY)).toBe('0');
    localStorage.setItem(LOCAL_GRAPH_OPEN_KEY, '1');
    expect(localGraphOpen()).toBe(true);
  });

  it('lasts only for the window as a sheet on a narrow screen, apart from the docked flag', () => {
    screenWidth(1023);
    openLocalGraph();
    expect(localGraphOpen()).toBe(true);
    expect(localStorage.getItem(LOCAL_GRAPH_OPEN_KEY)).toBeNull();
    screenWidth(1280);
    expect(localGraphOpen()).toBe(false);
  });
});

describe('the docked panel width', () => {
  beforeEach(() => localStorage.clear());

  it.each<[string | null, number]>([
    [null, 360],
    ['400', 400],
    ['100', 280],
    ['9000', 560],
    ['401.6', 402],
    ['wide', 360],
  ])('stored %s reads as %d', (stored, width) => {
    if (stored !== null) localStorage.setItem(LOCAL_GRAPH_WIDTH_KEY, stored);
    expect(localGraphWidth()).toBe(width);
  });

  it('saves a clamped, rounded width', () => {
    saveLocalGraphWidth(612.4);
    expect(localStorage.getItem(LOCAL_GRAPH_WIDTH_KEY)).toBe('560');
    expect(clampWidth(300.4)).toBe(300);
  });

  it.each<[string, boolean, number | null]>([
    ['ArrowLeft', false, 376],
    ['ArrowLeft', true, 424],
    ['ArrowRight', false, 344],
    ['ArrowRight', true, 296],
    ['ArrowUp', false, null],
  ])('%s (shift %s) from 360 gives %s', (key, shift, width) => {
    expect(keyedWidth(360, key, shift)).toBe(width);
  });

  it('never leaves the limits by the keys', () => {
    expect(keyedWidth(550, 'ArrowLeft', true)).toBe(560);
    expect(keyedWidth(290, 'ArrowRight', false)).toBe(280);
  });
});
