// The application's shortcuts with their default keys, the keys the editor and the canvas keep for themselves, and
// which chords are spoken for (so a person cannot bind them).
import { chord, chordText, codeOfCharacter, parseChord, type Chord } from './chord';

export type ShortcutId = 'palette' | 'new-page' | 'journal' | 'toggle-sidebar' | 'full-width' | 'cycle-theme' | 'page-canvas' | 'move-to' | 'pin-tabs';
export type KeyPlatformKind = 'web' | 'desktop';

export interface ShortcutDef {
  id: ShortcutId;
  label: string;
  defaults: Record<KeyPlatformKind, string>;
  /** Can be switched off and on, never rebound. */
  fixed?: boolean;
}

// A browser keeps Mod+N for a new window, so there a new page takes Alt+N.
export const SHORTCUT_DEFS: readonly ShortcutDef[] = [
  { id: 'palette', label: 'Search and commands', defaults: { web: 'Mod+KeyK', desktop: 'Mod+KeyK' } },
  { id: 'new-page', label: 'New page', defaults: { web: 'Alt+KeyN', desktop: 'Mod+KeyN' } },
  { id: 'journal', label: "Today's journal", defaults: { web: 'Mod+KeyJ', desktop: 'Mod+KeyJ' } },
  { id: 'toggle-sidebar', label: 'Show or hide the sidebar', defaults: { web: 'Mod+Backslash', desktop: 'Mod+Backslash' } },
  { id: 'full-width', label: 'Full width (open page)', defaults: { web: 'Mod+Shift+KeyF', desktop: 'Mod+Shift+KeyF' } },
  { id: 'cycle-theme', label: 'Switch theme', defaults: { web: 'Mod+Shift+KeyL', desktop: 'Mod+Shift+KeyL' } },
  { id: 'page-canvas', label: 'Page ↔ Canvas (open page)', defaults: { web: 'Mod+Alt+KeyC', desktop: 'Mod+Alt+KeyC' } },
  { id: 'move-to', label: 'Move to… (open page)', defaults: { web: 'Mod+Shift+KeyM', desktop: 'Mod+Shift+KeyM' } },
  { id: 'pin-tabs', label: 'Open pinned tab 1–9', defaults: { web: 'Mod+Alt+Digit1', desktop: 'Mod+Digit1' }, fixed: true },
];

export const SHORTCUT_IDS: readonly ShortcutId[] = SHORTCUT_DEFS.map((def) => def.id);

export function shortcutDef(id: string): ShortcutDef {
  const def = SHORTCUT_DEFS.find((entry) => entry.id === id);
  if (!def) throw new Error('unknown shortcut ' + id);
  return def;
}

export function defaultChord(id: ShortcutId, platform: KeyPlatformKind): Chord {
  const parsed = parseChord(shortcutDef(id).defaults[platform]);
  if (!parsed) throw new Error('bad default for ' + id);
  return parsed;
}

/** The editor's own keys, in its key form; listed on the settings page and never bindable. */
export const editorKeyTable: readonly { keys: string; label: string }[] = [
  { keys: 'Mod-b', label: 'Bold' },
  { keys: 'Mod-i', label: 'Italic' },
  { keys: 'Mod-u', label: 'Underline' },
  { keys: 'Mod-e', label: 'Inline code' },
  { keys: 'Mod-Shift-s', label: 'Strikethrough' },
  { keys: 'Mod-Shift-h', label: 'Highlight' },
  { keys: 'Mod-Shift-e', label: 'Inline equation' },
  { keys: 'Mod-k', label: 'Link' },
  { keys: 'Mod-Shift-j', label: 'Ask AI' },
  { keys: 'Mod-z', label: 'Undo' },
  { keys: 'Mod-Shift-z', label: 'Redo' },
  { keys: 'Mod-y', label: 'Redo' },
  { keys: 'Mod-a', label: 'Select all' },
  { keys: 'Mod-d', label: 'Duplicate block' },
  { keys: 'Mod-/', label: 'Block menu' },
  { keys: 'Mod-Shift-ArrowUp', label: 'Move block up' },
  { keys: 'Mod-Shift-ArrowDown', label: 'Move block down' },
  { keys: 'Mod-Enter', label: 'Leave code block' },
  { keys: 'Mod-Backspace', label: 'Delete word before' },
  { keys: 'Mod-Delete', label: 'Delete word after' },
  { keys: 'Mod-Shift-v', label: 'Paste without formatting' },
  { keys: 'Mod-f', label: 'Find in page' },
  { keys: 'Mod-p', label: 'Print' },
  { keys: 'Mod-End', label: 'Go to page end' },
  { keys: 'Mod-ArrowDown', label: 'Go to page end' },
];

export const canvasKeyTable: readonly { chord: string; label: string }[] = [
  { chord: 'Mod+Equal', label: 'Zoom in' },
  { chord: 'Mod+Shift+Equal', label: 'Zoom in' },
  { chord: 'Mod+Minus', label: 'Zoom out' },
  { chord: 'Mod+Digit0', label: 'Reset zoom' },
  { chord: 'Mod+KeyZ', label: 'Undo' },
  { chord: 'Mod+Shift+KeyZ', label: 'Redo' },
  { chord: 'Mod+KeyY', label: 'Redo' },
  { chord: 'Mod+KeyA', label: 'Select all' },
  { chord: 'Mod+KeyD', label: 'Duplicate' },
  { chord: 'Mod+BracketRight', label: 'Bring forward' },
  { chord: 'Mod+BracketLeft', label: 'Send backward' },
  { chord: 'Mod+Alt+BracketRight', label: 'Bring to front' },
  { chord: 'Mod+Alt+BracketLeft', label: 'Send to back' },
  { chord: 'Alt+KeyA', label: 'Align left' },
  { chord: 'Alt+KeyH', label: 'Align center' },
  { chord: 'Alt+KeyD', label: 'Align right' },
  { chord: 'Alt+KeyW', label: 'Align top' },
  { chord: 'Alt+KeyV', label: 'Align middle' },
  { chord: 'Alt+KeyS', label: 'Align bottom' },
  { chord: 'Alt+Shift+KeyH', label: 'Distribute horizontally' },
  { chord: 'Alt+Shift+KeyV', label: 'Distribute vertically' },
];

const ALIASES: Record<string, string> = { cmd: 'Meta', m: 'Meta', c: 'Ctrl', control: 'Ctrl', a: 'Alt', s: 'Shift' };
const MODIFIER_ORDER = ['Alt', 'Ctrl', 'Meta', 'Mod', 'Shift'];

/** An editor key's modifier parts in one spelling and order ("shift-Mod" and "Mod-Shift" alike). */
export function editorKeyParts(keys: string): { modifiers: string[]; key: string } {
  const parts = keys.split('-');
  // "Mod--" names the minus key: the empty part before it is the key's own "-".
  const key = parts.pop() || (parts.pop(), '-');
  const modifiers = parts
    .map((part) => ALIASES[part.toLowerCase()] ?? part.charAt(0).toUpperCase() + part.slice(1).toLowerCase())
    .sort((a, b) => MODIFIER_ORDER.indexOf(a) - MODIFIER_ORDER.indexOf(b));
  return { modifiers, key };
}

/** The chord an editor key takes, or null when it cannot collide with one (arrows, Enter, a Ctrl or Meta part). */
export function editorKeyChord(keys: string): Chord | null {
  const { modifiers, key } = editorKeyParts(keys);
  let code: string | null = null;
  if (/^[a-z]$/.test(key)) code = 'Key' + key.toUpperCase();
  else if (/^[0-9]$/.test(key)) code = 'Digit' + key;
  else if (/^F([1-9]|1[0-2])$/.test(key)) code = key;
  else if (key.length === 1) code = codeOfCharacter(key);
  if (!code || modifiers.some((part) => part === 'Ctrl' || part === 'Meta' || !MODIFIER_ORDER.includes(part))) return null;
  return chord(code, { mod: modifiers.includes('Mod'), alt: modifiers.includes('Alt'), shift: modifiers.includes('Shift') });
}

export type ReservationKind = 'editor' | 'canvas' | 'text' | 'browser' | 'app-menu' | 'app';

export interface Reservation {
  kind: ReservationKind;
  message: string;
  owner: string;
}

const labelsByChord = (entries: { chord: Chord | null; label: string }[]): Map<string, string> => {
  const map = new Map<string, string>();
  // Where two keys make one chord, the first one's label names it.
  for (const entry of entries) if (entry.chord && !map.has(chordText(entry.chord))) map.set(chordText(entry.chord), entry.label);
  return map;
};

const EDITOR_CHORDS = labelsByChord(editorKeyTable.map((entry) => ({ chord: editorKeyChord(entry.keys), label: entry.label })));
const CANVAS_CHORDS = labelsByChord(canvasKeyTable.map((entry) => ({ chord: parseChord(entry.chord), label: entry.label })));
const TEXT_CHORDS = new Set(['Mod+KeyC', 'Mod+KeyV', 'Mod+KeyX', 'Mod+KeyA', 'Mod+KeyZ']);
const BROWSER_CHORDS = new Set(['Mod+KeyN', 'Mod+KeyT', 'Mod+KeyW', 'Mod+Shift+KeyN', 'Mod+Shift+KeyT', 'Mod+Shift+KeyW', 'Mod+KeyQ', 'Mod+KeyL', 'Mod+KeyR', 'Mod+KeyP', 'Mod+KeyF', 'Mod+KeyS']);
const APPLE_MENU_CHORDS = new Set(['Mod+KeyQ', 'Mod+KeyW', 'Mod+KeyH', 'Mod+Alt+KeyH', 'Mod+KeyM']);
const APP_CHORDS = new Set(['Mod+KeyQ', 'Mod+KeyW', 'Alt+F4']);

/** Who keeps the chord from the shortcut `id`, the first that applies in this order; null when nobody does. */
export function reservationOf(value: Chord, id: ShortcutId, platform: KeyPlatformKind, apple: boolean): Reservation | null {
  const text = chordText(value);
  const editor = EDITOR_CHORDS.get(text);
  // The palette may share Mod+K with the editor's link: with text selected the editor gets it.
  if (editor && !(id === 'palette' && text === 'Mod+KeyK')) return { kind: 'editor', message: `Used by the editor: ${editor}.`, owner: `the editor: ${editor}` };
  const canvas = CANVAS_CHORDS.get(text);
  if (canvas) return { kind: 'canvas', message: `Used on the canvas: ${canvas}.`, owner: `the canvas: ${canvas}` };
  if (TEXT_CHORDS.has(text)) return { kind: 'text', message: 'Used for copy and paste.', owner: 'copy and paste' };
  if (platform === 'web' && BROWSER_CHORDS.has(text)) return { kind: 'browser', message: 'Your browser keeps this key.', owner: 'your browser' };
  if (platform === 'desktop' && apple && APPLE_MENU_CHORDS.has(text)) return { kind: 'app-menu', message: "The app's menu uses this key.", owner: "the app's menu" };
  if (platform === 'desktop' && !apple && APP_CHORDS.has(text)) return { kind: 'app', message: 'The app uses this key.', owner: 'the app' };
  return null;
}

const EDITOR_MODIFIER_CAPS: Record<string, [apple: string, other: string]> = {
  Mod: ['⌘', 'Ctrl'],
  Shift: ['⇧', 'Shift'],
  Alt: ['⌥', 'Alt'],
  Ctrl: ['⌃', 'Ctrl'],
  Meta: ['⌘', 'Win'],
};
const ARROWS: Record<string, string> = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→' };
const APPLE_KEYS: Record<string, string> = { Enter: '↵', Backspace: '⌫', Delete: '⌦' };

/** An editor key's caps as the settings page lists them. */
export function editorKeyCaps(keys: string, apple: boolean): string[] {
  const { modifiers, key } = editorKeyParts(keys);
  const caps = modifiers.map((part) => EDITOR_MODIFIER_CAPS[part]?.[apple ? 0 : 1] ?? part);
  const shown = ARROWS[key] ?? (apple ? APPLE_KEYS[key] : undefined) ?? (key.length === 1 ? key.toUpperCase() : key);
  return [...caps, shown];
}
