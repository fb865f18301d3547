// What a key press does while the settings page records a new chord for one shortcut.
import { chordCaps, chordFromEvent, chordText, isBindable, sameChord, type Chord, type ChordEvent } from './chord';
import { chordsOf, type ResolvedBindings } from './bindings';
import { reservationOf, SHORTCUT_IDS, shortcutDef, type ShortcutId } from './shortcut-table';
import type { KeyEnvironment } from './shortcut-store';

export interface RecordedKey extends ChordEvent {
  key: string;
}

export type RecordStep =
  /** Not taken: Tab moves the focus as usual. */
  | { kind: 'pass' }
  /** A modifier alone: wait for the key. */
  | { kind: 'wait' }
  /** Recording goes on with the message. */
  | { kind: 'refuse'; message: string }
  | { kind: 'end'; message: string }
  | { kind: 'bind'; chord: Chord | null; message: string };

const MODIFIER_CODES = new Set(['MetaLeft', 'MetaRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'CapsLock', 'Fn', 'OSLeft', 'OSRight']);
const MODIFIER_KEYS = new Set(['Meta', 'Control', 'Alt', 'AltGraph', 'Shift', 'CapsLock', 'Fn', 'OS']);

export const NOT_CHANGED = 'Not changed.';

export function recordKey(event: RecordedKey, id: ShortcutId, bindings: ResolvedBindings, env: KeyEnvironment): RecordStep {
  const label = shortcutDef(id).label;
  const plain = !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;
  if (event.key === 'Tab' && !event.ctrlKey && !event.metaKey && !event.altKey) return { kind: 'pass' };
  if (MODIFIER_CODES.has(event.code) || MODIFIER_KEYS.has(event.key)) return { kind: 'wait' };
  if (event.key === 'Escape' && plain) return { kind: 'end', message: NOT_CHANGED };
  if ((event.key === 'Backspace' || event.key === 'Delete') && plain) return { kind: 'bind', chord: null, message: `${label}: off.` };
  const pressed = chordFromEvent(event, env.apple);
  if (!pressed || !isBindable(pressed)) {
    const keys = env.apple ? '⌘, ⌥ or ⇧' : 'Ctrl, Alt or Shift';
    return { kind: 'refuse', message: `Use ${keys} with a letter, digit, punctuation or F-key.` };
  }
  if (sameChord(pressed, bindings[id].stored)) return { kind: 'end', message: NOT_CHANGED };
  const text = chordText(pressed);
  const holder = SHORTCUT_IDS.find((other) => {
    const stored = bindings[other].stored;
    return other !== id && stored !== null && chordsOf(other, stored).some((value) => chordText(value) === text);
  });
  if (holder) return { kind: 'refuse', message: `Already used by ${shortcutDef(holder).label}.` };
  const reservation = reservationOf(pressed, id, env.platform, env.apple);
  if (reservation) return { kind: 'refuse', message: reservation.message };
  return { kind: 'bind', chord: pressed, message: `${label}: ${chordCaps(pressed, env.apple).join(' ')}.` };
}
