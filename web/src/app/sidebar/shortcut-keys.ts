// The key caps of the default shortcuts the sidebar names in its hints and tooltips. Shortcuts cannot be rebound
// yet, so the defaults are the current keys. Apple systems show "⌥ ⌘ ⇧" and join caps with nothing; elsewhere
// "Ctrl Alt Shift" joined with "+".

export type SidebarShortcut = 'palette' | 'new-page' | 'journal' | 'toggle-sidebar' | 'pin-tabs';

interface Chord {
  mod?: boolean;
  alt?: boolean;
  shift?: boolean;
  key: string;
}

/** The default chords: the desktop app takes Mod+N for a new page, a browser keeps it for a new window. */
const DEFAULTS: Record<SidebarShortcut, { web: Chord; desktop: Chord }> = {
  palette: { web: { mod: true, key: 'K' }, desktop: { mod: true, key: 'K' } },
  'new-page': { web: { alt: true, key: 'N' }, desktop: { mod: true, key: 'N' } },
  journal: { web: { mod: true, key: 'J' }, desktop: { mod: true, key: 'J' } },
  'toggle-sidebar': { web: { mod: true, key: '\\' }, desktop: { mod: true, key: '\\' } },
  // Nine chords, one per digit; the caps show the first.
  'pin-tabs': { web: { mod: true, alt: true, key: '1' }, desktop: { mod: true, key: '1' } },
};

export interface KeyPlatform {
  apple: boolean;
  desktop: boolean;
}

export function keyCaps(id: SidebarShortcut, platform: KeyPlatform): string[] {
  const chord = DEFAULTS[id][platform.desktop ? 'desktop' : 'web'];
  const caps = platform.apple
    ? [chord.alt && '⌥', chord.mod && '⌘', chord.shift && '⇧']
    : [chord.mod && 'Ctrl', chord.alt && 'Alt', chord.shift && 'Shift'];
  return [...caps.filter((cap): cap is string => typeof cap === 'string'), chord.key];
}

/** The caps as one string, for hints and titles. */
export function keysText(id: SidebarShortcut, platform: KeyPlatform): string {
  return keyCaps(id, platform).join(platform.apple ? '' : '+');
}

/** The pin-tabs chord of one tab position, 1 to 9. */
export function pinKeysText(digit: number, platform: KeyPlatform): string {
  return keyCaps('pin-tabs', platform).slice(0, -1).concat(String(digit)).join(platform.apple ? '' : '+');
}

export function isApplePlatform(platformText: string): boolean {
  return /Mac|iPhone|iPad/.test(platformText);
}

export interface KeyChordEvent {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
}

/** The tab position, 1 to 9, a key press asks for with the pin-tabs chord; null for any other press. */
export function pinDigit(event: KeyChordEvent, platform: KeyPlatform): number | null {
  const match = /^Digit([1-9])$/.exec(event.code);
  if (!match || event.isComposing) return null;
  // Mod is Command on Apple systems and Control elsewhere; the other one down makes it no shortcut.
  const [mod, other] = platform.apple ? [event.metaKey, event.ctrlKey] : [event.ctrlKey, event.metaKey];
  const chord = DEFAULTS['pin-tabs'][platform.desktop ? 'desktop' : 'web'];
  if (other || mod !== !!chord.mod || event.altKey !== !!chord.alt || event.shiftKey !== !!chord.shift) return null;
  return Number(match[1]);
}
