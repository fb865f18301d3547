// A key chord: one key code with Mod, Alt and Shift. Mod is Command on Apple systems and Control elsewhere, so one
// stored chord works on both. Its text form ("Mod+Alt+Digit1") is what storage holds and what equality compares.

export interface Chord {
  code: string;
  mod: boolean;
  alt: boolean;
  shift: boolean;
}

const LETTERS = Array.from({ length: 26 }, (_, i) => 'Key' + String.fromCharCode(65 + i));
const DIGITS = Array.from({ length: 10 }, (_, i) => 'Digit' + i);
const F_KEYS = Array.from({ length: 12 }, (_, i) => 'F' + (i + 1));
/** The punctuation codes and the character each key shows. */
const PUNCTUATION: Record<string, string> = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
};

export const CHORD_CODES: ReadonlySet<string> = new Set([...LETTERS, ...DIGITS, ...F_KEYS, ...Object.keys(PUNCTUATION)]);

/** The code of a punctuation character, for keys written as characters (the editor's). */
export const codeOfCharacter = (character: string): string | null =>
  Object.entries(PUNCTUATION).find(([, shown]) => shown === character)?.[0] ?? null;

export function chord(code: string, flags: Partial<Omit<Chord, 'code'>> = {}): Chord {
  return { code, mod: flags.mod === true, alt: flags.alt === true, shift: flags.shift === true };
}

export function chordText(value: Chord): string {
  return [value.mod && 'Mod', value.alt && 'Alt', value.shift && 'Shift', value.code].filter(Boolean).join('+');
}

export function parseChord(text: string): Chord | null {
  const parts = text.split('+');
  const code = parts.pop() as string;
  if (!CHORD_CODES.has(code)) return null;
  const flags = { mod: false, alt: false, shift: false };
  for (const part of parts) {
    const flag = part === 'Mod' ? 'mod' : part === 'Alt' ? 'alt' : part === 'Shift' ? 'shift' : null;
    if (!flag || flags[flag]) return null;
    flags[flag] = true;
  }
  return { code, ...flags };
}

/** Only a chord with Mod or Alt can be bound: anything else is typing. */
export const isBindable = (value: Chord): boolean => value.mod || value.alt;

export const sameChord = (a: Chord | null, b: Chord | null): boolean => (a && b ? chordText(a) === chordText(b) : a === b);

export function keyLabel(code: string): string {
  if (code.startsWith('Key')) return code.slice(3);
  if (code.startsWith('Digit')) return code.slice(5);
  return PUNCTUATION[code] ?? code;
}

/** The modifiers' caps in the platform's order, then the key. */
export function chordCaps(value: Chord, apple: boolean): string[] {
  const mods = apple ? [value.alt && '⌥', value.mod && '⌘', value.shift && '⇧'] : [value.mod && 'Ctrl', value.alt && 'Alt', value.shift && 'Shift'];
  return [...mods.filter((cap): cap is string => typeof cap === 'string'), keyLabel(value.code)];
}

export const joinCaps = (caps: readonly string[], apple: boolean): string => caps.join(apple ? '' : '+');

export { isApplePlatform } from '../../ui/apple-platform';

export interface ChordEvent {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  getModifierState?(key: string): boolean;
}

/** The chord a key press makes, or null when it is no shortcut press (composing, AltGraph, the other Mod key). */
export function chordFromEvent(event: ChordEvent, apple: boolean): Chord | null {
  if (event.isComposing || !CHORD_CODES.has(event.code)) return null;
  if (!apple && event.getModifierState?.('AltGraph')) return null;
  const [mod, other] = apple ? [event.metaKey, event.ctrlKey] : [event.ctrlKey, event.metaKey];
  if (other) return null;
  return { code: event.code, mod, alt: event.altKey, shift: event.shiftKey };
}

export const matches = (value: Chord, event: ChordEvent, apple: boolean): boolean => sameChord(value, chordFromEvent(event, apple));

/** The nine chords of the pin tabs: the stored chord with its code set to Digit1 to Digit9. */
export const pinChords = (value: Chord): Chord[] => Array.from({ length: 9 }, (_, i) => ({ ...value, code: 'Digit' + (i + 1) }));

/** The tab, 1 to 9, a press asks for with the pin-tabs chord; null for any other press. */
export function pinDigit(event: ChordEvent, pinChord: Chord, apple: boolean): number | null {
  const pressed = chordFromEvent(event, apple);
  const digit = pressed ? /^Digit([1-9])$/.exec(pressed.code) : null;
  if (!pressed || !digit) return null;
  return pressed.mod === pinChord.mod && pressed.alt === pinChord.alt && pressed.shift === pinChord.shift ? Number(digit[1]) : null;
}
