// @vitest-environment happy-dom
import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../testing/react-root';
import { CANVAS_HINT_DELAY_MS, HINTS_OFF_KEY, ModeSwitch, useCanvasHint, type ViewMode } from './mode-switch';

const root = reactRootPerTest();

interface Setup {
  journal?: boolean;
  seen?: boolean;
}

let marked = 0;
let setMode: (mode: ViewMode) => void = () => {};

function Screen({ journal = false, seen: seenAtFirst = false }: Setup) {
  const [mode, changeMode] = useState<ViewMode>('page');
  const [seen, setSeen] = useState(seenAtFirst);
  setMode = changeMode;
  const { hint, hintSeen } = useCanvasHint({
    pageId: 'p1',
    mode,
    journal,
    seen,
    markSeen: () => {
      marked++;
      setSeen(true);
    },
  });
  return <ModeSwitch mode={mode} onMode={changeMode} shortcut={['Ctrl', 'Alt', 'C']} hint={hint} onHintSeen={hintSeen} />;
}

/** matchMedia answering as a device with the given width and hover. */
function device({ narrow = false, hover = true }: { narrow?: boolean; hover?: boolean }) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: query.includes('max-width') ? narrow : query.includes('hover') ? hover : false,
    media: query,
    addEventListener() {},
    removeEventListener() {},
  }));
}

const hintShown = () => document.querySelector('[aria-label="Canvas mode"]') !== null;
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  marked = 0;
  localStorage.clear();
  device({});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.querySelectorAll('[data-test-dialog]').forEach((node) => node.remove());
});

describe('the canvas mode hint over a page', () => {
  it('opens once the page has been shown a while, and "Got it" marks it seen', () => {
    root.render(<Screen />);
    wait(CANVAS_HINT_DELAY_MS - 1);
    expect(hintShown()).toBe(false);
    wait(1);
    expect(hintShown()).toBe(true);
    const gotIt = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Got it')!;
    act(() => gotIt.click());
    expect(hintShown()).toBe(false);
    expect(marked).toBe(1);
  });

  it.each([
    ['on the mobile layout', () => device({ narrow: true })],
    ['on a device without hover', () => device({ hover: false })],
    ['with hints off', () => localStorage.setItem(HINTS_OFF_KEY, '1')],
    ['while a dialog is open', () => {
      const dialog = document.createElement('div');
      dialog.setAttribute('role', 'dialog');
      dialog.dataset.testDialog = '';
      document.body.appendChild(dialog);
    }],
  ])('stays closed %s', (_name, arrange) => {
    arrange();
    root.render(<Screen />);
    wait(CANVAS_HINT_DELAY_MS * 2);
    expect(hintShown()).toBe(false);
  });

  it.each([
    ['a journal page', { journal: true }],
    ['a person who saw it', { seen: true }],
  ])('stays closed for %s', (_name, setup: Setup) => {
    root.render(<Screen {...setup} />);
    wait(CANVAS_HINT_DELAY_MS * 2);
    expect(hintShown()).toBe(false);
  });

  it('is marked seen when the page switches to canvas while it shows, as the shortcut does', () => {
    root.render(<Screen />);
    wait(CANVAS_HINT_DELAY_MS);
    expect(hintShown()).toBe(true);
    act(() => setMode('canvas'));
    expect(hintShown()).toBe(false);
    expect(marked).toBeGreaterThan(0);
    act(() => setMode('page'));
    wait(CANVAS_HINT_DELAY_MS * 2);
    expect(hintShown()).toBe(false);
  });

  it('does not open when the page leaves page mode before the wait ends', () => {
    root.render(<Screen />);
    wait(CANVAS_HINT_DELAY_MS / 2);
    act(() => setMode('canvas'));
    wait(CANVAS_HINT_DELAY_MS * 2);
    expect(hintShown()).toBe(false);
    expect(marked).toBe(0);
  });
});
