import { describe, expect, it } from 'vitest';
import { isApplePlatform, keyCaps, keysText, type SidebarShortcut } from './shortcut-keys';

const web = { apple: false, desktop: false };
const desktop = { apple: false, desktop: true };
const mac = { apple: true, desktop: false };

describe('the sidebar shortcut keys', () => {
  it.each<[SidebarShortcut, typeof web, string[], string]>([
    ['toggle-sidebar', web, ['Ctrl', '\\'], 'Ctrl+\\'],
    ['toggle-sidebar', mac, ['⌘', '\\'], '⌘\\'],
    ['palette', web, ['Ctrl', 'K'], 'Ctrl+K'],
    ['new-page', web, ['Alt', 'N'], 'Alt+N'],
    ['new-page', desktop, ['Ctrl', 'N'], 'Ctrl+N'],
    ['new-page', mac, ['⌥', 'N'], '⌥N'],
    ['journal', desktop, ['Ctrl', 'J'], 'Ctrl+J'],
  ])('%s on %j: %j, %s', (id, platform, caps, text) => {
    expect(keyCaps(id, platform)).toEqual(caps);
    expect(keysText(id, platform)).toBe(text);
  });

  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['iPad', true],
    ['Linux x86_64', false],
    ['Win32', false],
  ])('reads %s as Apple: %s', (text, apple) => {
    expect(isApplePlatform(text)).toBe(apple);
  });
});
