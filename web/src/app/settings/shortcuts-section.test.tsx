// @vitest-environment happy-dom
// The shortcuts settings over the browser's storage: rows in the table's order with their keys, recording a new
// chord (refusals keep recording, a free chord is stored), switching off and back on, and what stored conflicts show.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SHORTCUTS_KEY } from '../../model/names/storage-keys';
import { keyRecording, resetShortcutStoreForTests } from '../../navigation/shortcuts/shortcut-store';
import { reactRootPerTest } from '../../testing/react-root';
import { ShortcutsSection } from './shortcuts-section';

const root = reactRootPerTest();
const web = { platform: 'web' as const, apple: false };

beforeEach(() => {
  localStorage.clear();
  resetShortcutStoreForTests();
});
afterEach(() => localStorage.clear());

const row = (id: string) => root.container.querySelector<HTMLElement>(`[data-shortcut="${id}"]`)!;
const keysOf = (id: string) => [...row(id).querySelectorAll('[data-keys] kbd')].map((kbd) => kbd.textContent).join(' ') || row(id).textContent!.includes('Off') && 'Off';
const noteOf = (id: string) => row(id).querySelector('p')?.textContent ?? null;
const button = (label: string) => root.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`);
const status = () => root.container.querySelector('[role="status"]')!.textContent;
const stored = () => JSON.parse(localStorage.getItem(SHORTCUTS_KEY) ?? 'null');

function show(env = web) {
  root.render(<ShortcutsSection env={env} />);
}

function click(element: HTMLElement | null) {
  if (!element) throw new Error('nothing to click');
  act(() => element.click());
}

function press(key: string, code: string, mods: { ctrlKey?: boolean; shiftKey?: boolean; metaKey?: boolean } = {}) {
  const target = document.activeElement as HTMLElement;
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, code, ...mods, bubbles: true, cancelable: true }));
  });
}

describe('the shortcuts settings', () => {
  it('lists every shortcut with its keys in the table\'s order, and the editor\'s keys', () => {
    show();
    expect([...root.container.querySelectorAll('[data-shortcut]')].map((element) => element.getAttribute('data-shortcut'))).toEqual([
      'palette', 'new-page', 'journal', 'toggle-sidebar', 'full-width', 'cycle-theme', 'page-canvas', 'move-to', 'pin-tabs',
    ]);
    expect(['palette', 'new-page', 'toggle-sidebar', 'pin-tabs'].map(keysOf)).toEqual(['Ctrl K', 'Alt N', 'Ctrl \\', 'Ctrl Alt 1–9']);
    // A chord without Mod is typing in a field.
    expect(noteOf('new-page')).toBe("Doesn't work while typing.");
    expect(noteOf('journal')).toBeNull();
    expect(root.container.textContent).toContain('Saved on this device only.');
    expect(root.container.textContent).not.toContain('Reset all');
    const editorRow = [...root.container.querySelectorAll('tr')].find((tr) => tr.textContent?.startsWith('Move block up'))!;
    expect([...editorRow.querySelectorAll('kbd')].map((kbd) => kbd.textContent)).toEqual(['Ctrl', 'Shift', '↑']);
  });

  it('records a chord: refusals keep recording with their reason, a free chord is stored and announced', () => {
    show();
    click(button("Change Today's journal"));
    const recorder = button("Press keys for Today's journal");
    expect(document.activeElement).toBe(recorder);
    expect(keyRecording.get()).toBe(true);
    press('b', 'KeyB', { ctrlKey: true });
    expect(noteOf('journal')).toBe('Used by the editor: Bold.');
    press('L', 'KeyL', { ctrlKey: true, shiftKey: true });
    expect(noteOf('journal')).toBe('Already used by Switch theme.');
    press('j', 'KeyJ');
    expect(noteOf('journal')).toBe('Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key.');
    press('Shift', 'ShiftLeft', { shiftKey: true });
    expect(button("Press keys for Today's journal")).not.toBeNull();
    press('O', 'KeyO', { ctrlKey: true, shiftKey: true });
    expect(stored()).toEqual({ v: 1, keys: { journal: 'Mod+Shift+KeyO' } });
    expect(status()).toBe("Today's journal: Ctrl Shift O.");
    expect(keysOf('journal')).toBe('Ctrl Shift O');
    expect(keyRecording.get()).toBe(false);
    expect(document.activeElement).toBe(button("Change Today's journal"));
    click(button("Reset Today's journal"));
    expect(stored()).toEqual({ v: 1, keys: {} });
    expect(status()).toBe("Today's journal: reset.");
  });

  it.each<[string, string, string, string, string | false]>([
    ['Escape leaves it as it was', 'Escape', 'Escape', 'Not changed.', 'Ctrl Shift M'],
    ['its own chord leaves it as it was', 'M', 'KeyM', 'Not changed.', 'Ctrl Shift M'],
    ['Backspace switches it off', 'Backspace', 'Backspace', 'Move to… (open page): off.', 'Off'],
  ])('%s', (_, key, code, announced, keys) => {
    show();
    click(button('Change Move to… (open page)'));
    press(key, code, code === 'KeyM' ? { ctrlKey: true, shiftKey: true } : {});
    expect(status()).toBe(announced);
    expect(keysOf('move-to')).toBe(keys);
    expect(button('Press keys for Move to… (open page)')).toBeNull();
  });

  it('ends recording when the focus leaves', () => {
    show();
    click(button('Change Switch theme'));
    act(() => button('Press keys for Switch theme')!.blur());
    expect(button('Press keys for Switch theme')).toBeNull();
    expect(keyRecording.get()).toBe(false);
  });

  it('switches the pin tabs off and back on', () => {
    show();
    const toggle = () => root.container.querySelector<HTMLInputElement>('input[aria-label="Open pinned tab 1–9: on or off"]')!;
    expect(toggle().checked).toBe(true);
    click(toggle());
    expect(stored()).toEqual({ v: 1, keys: { 'pin-tabs': null } });
    expect(toggle().checked).toBe(false);
    click(toggle());
    expect(stored()).toEqual({ v: 1, keys: {} });
  });

  it('shows who keeps a chord that stored bindings give twice or that is reserved', () => {
    localStorage.setItem(SHORTCUTS_KEY, JSON.stringify({ v: 1, keys: { 'new-page': 'Mod+Shift+KeyL', 'pin-tabs': 'Mod+Alt+Digit1', journal: 'Mod+Alt+Digit4' } }));
    show();
    expect(noteOf('cycle-theme')).toBe('Now used by New page. Pick another key.');
    expect(row('cycle-theme').querySelector('[data-keys]')!.className).toContain('line-through');
    expect(noteOf('new-page')).toBeNull();
    expect(noteOf('pin-tabs')).toBe("Now used by Today's journal. Pick another key.");
    expect(root.container.textContent).toContain('Reset all');
    click([...root.container.querySelectorAll('button')].find((element) => element.textContent === 'Reset all')!);
    expect(stored()).toEqual({ v: 1, keys: {} });
    expect(noteOf('cycle-theme')).toBeNull();
  });

  it('names Apple\'s keys there', () => {
    show({ platform: 'web', apple: true });
    expect(keysOf('palette')).toBe('⌘ K');
    click(button('Change Search and commands'));
    press('k', 'KeyK', { ctrlKey: true });
    expect(noteOf('palette')).toBe('Use ⌘, ⌥ or ⇧ with a letter, digit, punctuation or F-key.');
  });
});
