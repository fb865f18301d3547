// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHORTCUTS_KEY } from '../../model/names/storage-keys';
import { parseChord, type Chord } from './chord';
import { onPaletteKey, onShortcutKey, type ActionShortcut, type ShortcutHost } from './dispatch';
import { currentBindings, keyText, pinKeyText, resetAllBindings, resetBinding, resetShortcutStoreForTests, setBinding, subscribeBindings } from './shortcut-store';
import type { KeyPlatformKind, ShortcutId } from './shortcut-table';

const c = (text: string) => parseChord(text) as Chord;
const web = { platform: 'web' as KeyPlatformKind, apple: false };
const desktop = { platform: 'desktop' as KeyPlatformKind, apple: false };
const mac = { platform: 'web' as KeyPlatformKind, apple: true };

beforeEach(() => {
  localStorage.clear();
  resetShortcutStoreForTests();
});
afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

interface Pressed {
  code: string;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  meta?: boolean;
  altGraph?: boolean;
  /** Where the key goes: the body, a text field or an editable block. */
  at?: 'body' | 'input' | 'editor';
}

function keyEvent({ code, ctrl, alt, shift, meta, altGraph, at = 'body' }: Pressed): { event: KeyboardEvent; target: HTMLElement } {
  const target = at === 'input' ? document.createElement('input') : document.createElement('div');
  if (at === 'editor') {
    target.setAttribute('contenteditable', 'true');
    target.textContent = 'Some text';
  }
  document.body.appendChild(target);
  const event = new KeyboardEvent('keydown', { code, ctrlKey: !!ctrl, altKey: !!alt, shiftKey: !!shift, metaKey: !!meta, bubbles: true, cancelable: true });
  Object.defineProperty(event, 'target', { value: target });
  // The DOM stand-in reads AltGraph as Alt; a browser tells them apart.
  Object.defineProperty(event, 'getModifierState', { value: (key: string) => (key === 'AltGraph' ? !!altGraph : false) });
  return { event, target };
}

function host(env = web, extra: Partial<ShortcutHost> & { togglePalette?: () => void } = {}) {
  const ran: string[] = [];
  return {
    ran,
    host: {
      apple: env.apple,
      bindings: () => currentBindings(env),
      quiet: () => false,
      mobile: () => false,
      openPinTab: (digit: number) => {
        ran.push('pin ' + digit);
        return digit <= 2;
      },
      run: (id: ActionShortcut) => {
        ran.push(id);
        return id !== 'full-width';
      },
      togglePalette: () => ran.push('palette'),
      ...extra,
    },
  };
}

/** What one press does: the palette's capture, then the bubble dispatch, as the window hears them. */
function pressed(press: Pressed, env = web, extra: Partial<ShortcutHost> = {}) {
  const { ran, host: h } = host(env, extra);
  const { event } = keyEvent(press);
  onPaletteKey(event, h);
  onShortcutKey(event, h);
  return { ran, prevented: event.defaultPrevented };
}

describe('the key dispatcher', () => {
  it.each<[string, Pressed, typeof web, string[], boolean]>([
    ['Ctrl+K opens the palette', { code: 'KeyK', ctrl: true }, web, ['palette'], true],
    ['⌘K on Apple', { code: 'KeyK', meta: true }, mac, ['palette'], true],
    ['Ctrl+K on Apple is nothing', { code: 'KeyK', ctrl: true }, mac, [], false],
    ['Ctrl+K in a text field', { code: 'KeyK', ctrl: true, at: 'input' }, web, ['palette'], true],
    ['Alt+N is a new page in a browser', { code: 'KeyN', alt: true }, web, ['new-page'], true],
    ['Alt+N while typing in a page does nothing', { code: 'KeyN', alt: true, at: 'editor' }, web, [], false],
    ['Alt+N in a text field does nothing', { code: 'KeyN', alt: true, at: 'input' }, web, [], false],
    ['Ctrl+N is a new page in the desktop app', { code: 'KeyN', ctrl: true }, desktop, ['new-page'], true],
    ['Ctrl+N in a browser is left to it', { code: 'KeyN', ctrl: true }, web, [], false],
    ['Ctrl+J is the journal, also in a page', { code: 'KeyJ', ctrl: true, at: 'editor' }, web, ['journal'], true],
    ['Ctrl+\\ toggles the sidebar', { code: 'Backslash', ctrl: true }, web, ['toggle-sidebar'], true],
    ['Ctrl+Shift+F without an open page is not taken', { code: 'KeyF', ctrl: true, shift: true }, web, ['full-width'], false],
    ['Ctrl+Shift+L switches the theme', { code: 'KeyL', ctrl: true, shift: true }, web, ['cycle-theme'], true],
    ['Ctrl+Alt+C switches page and canvas', { code: 'KeyC', ctrl: true, alt: true }, web, ['page-canvas'], true],
    ['Ctrl+Shift+M moves', { code: 'KeyM', ctrl: true, shift: true }, web, ['move-to'], true],
    ['Ctrl+Alt+2 opens the second pin in a browser', { code: 'Digit2', ctrl: true, alt: true }, web, ['pin 2'], true],
    ['Ctrl+2 opens it in the desktop app', { code: 'Digit2', ctrl: true }, desktop, ['pin 2'], true],
    ['a pin that is not there leaves the key alone', { code: 'Digit3', ctrl: true, alt: true }, web, ['pin 3'], false],
    ['AltGr with the new page\'s key types a character', { code: 'KeyN', ctrl: true, alt: true, altGraph: true }, web, [], false],
    ['Ctrl+Alt+K is nobody\'s', { code: 'KeyK', ctrl: true, alt: true }, web, [], false],
  ])('%s', (_, press, env, ran, prevented) => {
    expect(pressed(press, env)).toEqual({ ran, prevented });
  });

  it('follows rebindings: the new chord runs, the old one is free, and off is off', () => {
    setBinding('journal', c('Alt+Shift+KeyJ'), web);
    setBinding('toggle-sidebar', null, web);
    setBinding('new-page', c('Mod+Shift+KeyL'), web);
    expect(pressed({ code: 'KeyJ', alt: true, shift: true }).ran).toEqual(['journal']);
    expect(pressed({ code: 'KeyJ', ctrl: true }).ran).toEqual([]);
    expect(pressed({ code: 'Backslash', ctrl: true }).ran).toEqual([]);
    // The rebound new page wins the chord over the theme's default.
    expect(pressed({ code: 'KeyL', ctrl: true, shift: true }).ran).toEqual(['new-page']);
    setBinding('palette', c('Alt+KeyP'), web);
    expect(pressed({ code: 'KeyP', alt: true }).ran).toEqual(['palette']);
    // A palette chord without Mod is typing in a field.
    expect(pressed({ code: 'KeyP', alt: true, at: 'input' }).ran).toEqual([]);
  });

  it('leaves Mod+K to the editor\'s link while text is selected there', () => {
    const { ran, host: h } = host();
    const { event, target } = keyEvent({ code: 'KeyK', ctrl: true, at: 'editor' });
    const range = document.createRange();
    range.selectNodeContents(target);
    document.getSelection()?.removeAllRanges();
    document.getSelection()?.addRange(range);
    onPaletteKey(event, h);
    expect(ran).toEqual([]);
    document.getSelection()?.removeAllRanges();
    onPaletteKey(keyEvent({ code: 'KeyK', ctrl: true, at: 'editor' }).event, h);
    expect(ran).toEqual(['palette']);
  });

  it.each<[string, Partial<ShortcutHost>, (event: KeyboardEvent) => void]>([
    ['while keys are recorded or a dialog holds the screen', { quiet: () => true }, () => {}],
    ['for a key already handled', {}, (event) => event.preventDefault()],
  ])('does nothing %s', (_, extra, before) => {
    const { ran, host: h } = host(web, extra);
    for (const press of [{ code: 'KeyK', ctrl: true }, { code: 'KeyJ', ctrl: true }, { code: 'Digit1', ctrl: true, alt: true }]) {
      const { event } = keyEvent(press);
      before(event);
      onPaletteKey(event, h);
      onShortcutKey(event, h);
    }
    expect(ran).toEqual([]);
  });

  it('opens no pin on the narrow layout, and does not take the key', () => {
    expect(pressed({ code: 'Digit1', ctrl: true, alt: true }, web, { mobile: () => true })).toEqual({ ran: [], prevented: false });
  });
});

describe('the stored bindings', () => {
  it.each<[ShortcutId, typeof web, string]>([
    ['toggle-sidebar', web, 'Ctrl+\\'],
    ['toggle-sidebar', mac, '⌘\\'],
    ['palette', web, 'Ctrl+K'],
    ['new-page', web, 'Alt+N'],
    ['new-page', desktop, 'Ctrl+N'],
    ['new-page', mac, '⌥N'],
    ['journal', desktop, 'Ctrl+J'],
  ])('%s shows on %o as %s', (id, env, text) => {
    expect(keyText(id, env)).toBe(text);
  });

  it.each<[typeof web, number, string]>([
    [web, 3, 'Ctrl+Alt+3'],
    [desktop, 9, 'Ctrl+9'],
    [mac, 1, '⌥⌘1'],
  ])('a pin tab on %o shows its digit: %i as %s', (env, digit, text) => {
    expect(pinKeyText(digit, env)).toBe(text);
  });

  it('writes each change, tells subscribers, and shows the keys in effect', () => {
    const heard = vi.fn();
    const stop = subscribeBindings(heard);
    setBinding('journal', c('Alt+Shift+KeyJ'), web);
    setBinding('pin-tabs', null, web);
    expect(JSON.parse(localStorage.getItem(SHORTCUTS_KEY)!)).toEqual({ v: 1, keys: { journal: 'Alt+Shift+KeyJ', 'pin-tabs': null } });
    expect([keyText('journal', web), pinKeyText(1, web)]).toEqual(['Alt+Shift+J', '']);
    resetBinding('journal');
    expect(keyText('journal', web)).toBe('Ctrl+J');
    resetAllBindings();
    expect(JSON.parse(localStorage.getItem(SHORTCUTS_KEY)!)).toEqual({ v: 1, keys: {} });
    expect(heard).toHaveBeenCalledTimes(4);
    stop();
  });

  it.each<[string, Pick<Storage, 'getItem' | 'setItem'>]>([
    ['throws', { getItem: () => null, setItem: () => { throw new DOMException('full', 'QuotaExceededError'); } }],
    ['drops it without a word', { getItem: () => null, setItem: () => {} }],
  ])('keeps a write in memory when the storage %s', (_, storage) => {
    vi.stubGlobal('localStorage', storage);
    try {
      setBinding('journal', c('Alt+Shift+KeyJ'), web);
      expect(keyText('journal', web)).toBe('Alt+Shift+J');
      setBinding('move-to', null, web);
      expect([keyText('journal', web), keyText('move-to', web)]).toEqual(['Alt+Shift+J', '']);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('takes another tab\'s change from the storage event, and a cleared storage as the defaults', () => {
    const heard = vi.fn();
    const stop = subscribeBindings(heard);
    localStorage.setItem(SHORTCUTS_KEY, JSON.stringify({ v: 1, keys: { journal: 'Alt+KeyJ' } }));
    window.dispatchEvent(new StorageEvent('storage', { key: SHORTCUTS_KEY }));
    expect(keyText('journal', web)).toBe('Alt+J');
    window.dispatchEvent(new StorageEvent('storage', { key: 'another-key' }));
    localStorage.clear();
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(keyText('journal', web)).toBe('Ctrl+J');
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });

  it('gives the same frozen map until the stored text or the platform changes', () => {
    const first = currentBindings(web);
    expect(currentBindings(web)).toBe(first);
    expect(currentBindings(desktop)).not.toBe(first);
    setBinding('journal', null, web);
    expect(currentBindings(web)).not.toBe(first);
  });

  it.each([
    ['an unknown id', () => setBinding('print' as ShortcutId, null, web), 'unknown shortcut print'],
    ['an unknown id to reset', () => resetBinding('print' as ShortcutId), 'unknown shortcut print'],
  ])('refuses %s', (_, call, message) => {
    expect(call).toThrow(message);
  });
});
