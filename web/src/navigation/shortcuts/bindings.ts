// The person's rebindings on this device, their stored text, and the bindings in effect: each shortcut's chord
// unless something keeps it (a reservation, or another shortcut that took it first).
import { chordText, isBindable, parseChord, pinChords, sameChord, type Chord } from './chord';
import { defaultChord, reservationOf, SHORTCUT_DEFS, SHORTCUT_IDS, type KeyPlatformKind, type Reservation, type ShortcutId } from './shortcut-table';

/** Present ids only: a chord, or null for switched off; an absent id keeps its default. */
export type ShortcutBindings = Partial<Record<ShortcutId, Chord | null>>;

export type ShortcutProblem = { kind: 'reserved'; reservation: Reservation } | { kind: 'duplicate'; with: ShortcutId };

export interface ResolvedBinding {
  id: ShortcutId;
  stored: Chord | null;
  effective: Chord | null;
  default: Chord;
  changed: boolean;
  problem: ShortcutProblem | null;
}

export type ResolvedBindings = Readonly<Record<ShortcutId, Readonly<ResolvedBinding>>>;

const isShortcutId = (id: string): id is ShortcutId => (SHORTCUT_IDS as readonly string[]).includes(id);

/** Reads the stored text; anything unreadable counts as no rebindings, and each unusable entry is dropped alone. */
export function readBindings(text: string | null): ShortcutBindings {
  let value: unknown;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    return {};
  }
  if (!isObject(value) || value.v !== 1 || !isObject(value.keys)) return {};
  const bindings: ShortcutBindings = {};
  for (const [id, entry] of Object.entries(value.keys)) {
    if (!isShortcutId(id)) continue;
    if (entry === null) bindings[id] = null;
    else if (typeof entry === 'string') {
      const parsed = parseChord(entry);
      if (parsed && isBindable(parsed)) bindings[id] = parsed;
    }
  }
  return bindings;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

export function writeBindings(bindings: ShortcutBindings): string {
  const keys: Record<string, string | null> = {};
  for (const id of SHORTCUT_IDS) {
    if (!(id in bindings)) continue;
    const value = bindings[id];
    keys[id] = value ? chordText(value) : null;
  }
  return JSON.stringify({ v: 1, keys });
}

/** Every chord a binding answers: the nine digits for the pin tabs, else the one. */
export const chordsOf = (id: ShortcutId, value: Chord): Chord[] => (id === 'pin-tabs' ? pinChords(value) : [value]);

export function resolveBindings(bindings: ShortcutBindings, platform: KeyPlatformKind, apple: boolean): ResolvedBindings {
  const resolved = {} as Record<ShortcutId, ResolvedBinding>;
  for (const def of SHORTCUT_DEFS) {
    const fallback = defaultChord(def.id, platform);
    const present = def.id in bindings;
    let stored = present ? (bindings[def.id] ?? null) : fallback;
    if (def.fixed && stored && !sameChord(stored, fallback)) stored = fallback;
    const reservation = stored ? chordsOf(def.id, stored).map((value) => reservationOf(value, def.id, platform, apple)).find(Boolean) : null;
    resolved[def.id] = {
      id: def.id,
      stored,
      effective: reservation ? null : stored,
      default: fallback,
      changed: present && !sameChord(stored, fallback),
      problem: reservation ? { kind: 'reserved', reservation } : null,
    };
  }
  // A rebound shortcut wins a chord over a default one, then the table's order decides.
  const order = [...SHORTCUT_IDS.filter((id) => resolved[id].changed), ...SHORTCUT_IDS.filter((id) => !resolved[id].changed)];
  const taken = new Map<string, ShortcutId>();
  for (const id of order) {
    const effective = resolved[id].effective;
    if (!effective) continue;
    const texts = chordsOf(id, effective).map(chordText);
    const holder = texts.map((text) => taken.get(text)).find((other) => other !== undefined);
    if (holder) {
      resolved[id] = { ...resolved[id], effective: null, problem: { kind: 'duplicate', with: holder } };
      continue;
    }
    for (const text of texts) taken.set(text, id);
  }
  for (const id of SHORTCUT_IDS) Object.freeze(resolved[id]);
  return Object.freeze(resolved);
}

/** The rebindings after binding `id` to `value` (null: off); a fixed shortcut only switches. */
export function withBinding(bindings: ShortcutBindings, id: ShortcutId, value: Chord | null, platform: KeyPlatformKind): ShortcutBindings | null {
  const def = SHORTCUT_DEFS.find((entry) => entry.id === id);
  const fallback = defaultChord(id, platform);
  if (def?.fixed && value && !sameChord(value, fallback)) return null;
  const next = { ...bindings };
  if (value && sameChord(value, fallback)) delete next[id];
  else next[id] = value;
  return next;
}
