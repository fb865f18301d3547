import { describe, expect, it } from 'vitest';
import { chordCaps, chordFromEvent, chordText, isApplePlatform, joinCaps, parseChord, pinDigit, type ChordEvent } from './chord';
import { readBindings, resolveBindings, withBinding, writeBindings, type ShortcutBindings } from './bindings';
import { recordKey, type RecordedKey } from './recorder';
import { editorKeyCaps, editorKeyChord, reservationOf, SHORTCUT_IDS, type KeyPlatformKind, type ShortcutId } from './shortcut-table';

const c = (text: string) => {
  const parsed = parseChord(text);
  if (!parsed) throw new Error('test chord ' + text);
  return parsed;
};

const press = (code: string, mods: Partial<ChordEvent> = {}): ChordEvent => ({ code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

/** Each id's effective chord as text, "-" when it has none. */
const effective = (bindings: ShortcutBindings, platform: KeyPlatformKind = 'web', apple = false) => {
  const resolved = resolveBindings(bindings, platform, apple);
  return Object.fromEntries(SHORTCUT_IDS.map((id) => [id, resolved[id].effective ? chordText(resolved[id].effective!) : '-']));
};

describe('chord text', () => {
  it.each([
    ['Mod+KeyK', 'Mod+KeyK'],
    ['Shift+Alt+Mod+Digit1', 'Mod+Alt+Shift+Digit1'],
    ['Alt+F12', 'Alt+F12'],
    ['Mod+Backslash', 'Mod+Backslash'],
    ['Slash', 'Slash'],
  ])('%s reads and is written as %s', (text, written) => {
    expect(chordText(c(text))).toBe(written);
  });

  it.each(['Mod+Mod+KeyK', 'Ctrl+KeyK', 'Mod+K', 'Mod+ArrowUp', 'KeyK+Mod', '', 'Mod+', 'mod+KeyK', 'Mod+Digit10'])('%j is not a chord', (text) => {
    expect(parseChord(text)).toBeNull();
  });

  it.each<[string, boolean, string[], string]>([
    ['Mod+Backslash', false, ['Ctrl', '\\'], 'Ctrl+\\'],
    ['Mod+Backslash', true, ['⌘', '\\'], '⌘\\'],
    ['Alt+KeyN', false, ['Alt', 'N'], 'Alt+N'],
    ['Alt+KeyN', true, ['⌥', 'N'], '⌥N'],
    ['Mod+Alt+Shift+Digit3', true, ['⌥', '⌘', '⇧', '3'], '⌥⌘⇧3'],
    ['Mod+Alt+Shift+Digit3', false, ['Ctrl', 'Alt', 'Shift', '3'], 'Ctrl+Alt+Shift+3'],
    ['Mod+F5', false, ['Ctrl', 'F5'], 'Ctrl+F5'],
    ['Mod+Quote', false, ['Ctrl', "'"], "Ctrl+'"],
    ['Mod+Backquote', false, ['Ctrl', '`'], 'Ctrl+`'],
  ])('%s shows on Apple=%s as %j, %s', (text, apple, caps, joined) => {
    expect(chordCaps(c(text), apple)).toEqual(caps);
    expect(joinCaps(chordCaps(c(text), apple), apple)).toBe(joined);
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

describe('key presses as chords', () => {
  it.each<[string, ChordEvent, boolean, string | null]>([
    ['Ctrl+K elsewhere', press('KeyK', { ctrlKey: true }), false, 'Mod+KeyK'],
    ['⌘K on Apple', press('KeyK', { metaKey: true }), true, 'Mod+KeyK'],
    ['Ctrl+K on Apple (Control is no shortcut there)', press('KeyK', { ctrlKey: true }), true, null],
    ['Win+K elsewhere (Meta is no shortcut there)', press('KeyK', { metaKey: true, ctrlKey: true }), false, null],
    ['Alt+Shift+N', press('KeyN', { altKey: true, shiftKey: true }), false, 'Alt+Shift+KeyN'],
    ['a key outside the set', press('ArrowUp', { ctrlKey: true }), false, null],
    ['a key while composing', press('KeyK', { ctrlKey: true, isComposing: true }), false, null],
    ['AltGraph elsewhere', press('KeyQ', { ctrlKey: true, altKey: true, getModifierState: (key) => key === 'AltGraph' }), false, null],
    ['AltGraph on Apple does not count', press('KeyQ', { metaKey: true, altKey: true, getModifierState: (key) => key === 'AltGraph' }), true, 'Mod+Alt+KeyQ'],
  ])('%s', (_, event, apple, text) => {
    const pressed = chordFromEvent(event, apple);
    expect(pressed && chordText(pressed)).toBe(text);
  });

  it.each<[string, string, ChordEvent, boolean, number | null]>([
    ['Ctrl+Alt+3 in a browser', 'Mod+Alt+Digit1', press('Digit3', { ctrlKey: true, altKey: true }), false, 3],
    ['Ctrl+3 in a browser (Alt missing)', 'Mod+Alt+Digit1', press('Digit3', { ctrlKey: true }), false, null],
    ['Ctrl+9 in the desktop app', 'Mod+Digit1', press('Digit9', { ctrlKey: true }), false, 9],
    ['Ctrl+Alt+9 in the desktop app (Alt extra)', 'Mod+Digit1', press('Digit9', { ctrlKey: true, altKey: true }), false, null],
    ['Ctrl+Shift+1 (Shift extra)', 'Mod+Digit1', press('Digit1', { ctrlKey: true, shiftKey: true }), false, null],
    ['Ctrl+Meta+1 elsewhere than Apple', 'Mod+Digit1', press('Digit1', { ctrlKey: true, metaKey: true }), false, null],
    ['⌥⌘2 on Apple', 'Mod+Alt+Digit1', press('Digit2', { metaKey: true, altKey: true }), true, 2],
    ['Ctrl+Alt+2 on Apple', 'Mod+Alt+Digit1', press('Digit2', { ctrlKey: true, altKey: true }), true, null],
    ['Ctrl+0 (no tab 0)', 'Mod+Digit1', press('Digit0', { ctrlKey: true }), false, null],
    ['while composing', 'Mod+Digit1', press('Digit1', { ctrlKey: true, isComposing: true }), false, null],
    ['a rebound Alt+Shift tab chord', 'Alt+Shift+Digit1', press('Digit7', { altKey: true, shiftKey: true }), false, 7],
  ])('pin tab of %s', (_, pins, event, apple, digit) => {
    expect(pinDigit(event, c(pins), apple)).toBe(digit);
  });
});

describe('reservations', () => {
  it.each<[string, ShortcutId, KeyPlatformKind, boolean, string | null]>([
    ['Mod+KeyB', 'journal', 'web', false, 'Used by the editor: Bold.'],
    ['Mod+KeyK', 'journal', 'web', false, 'Used by the editor: Link.'],
    ['Mod+KeyK', 'palette', 'web', false, null],
    ['Mod+Slash', 'journal', 'desktop', false, 'Used by the editor: Block menu.'],
    ['Mod+Shift+KeyV', 'journal', 'desktop', false, 'Used by the editor: Paste without formatting.'],
    ['Mod+KeyZ', 'journal', 'desktop', false, 'Used by the editor: Undo.'],
    ['Mod+Digit0', 'journal', 'desktop', false, 'Used on the canvas: Reset zoom.'],
    ['Alt+KeyA', 'new-page', 'web', false, 'Used on the canvas: Align left.'],
    ['Mod+KeyC', 'journal', 'desktop', false, 'Used for copy and paste.'],
    ['Mod+KeyN', 'new-page', 'web', false, 'Your browser keeps this key.'],
    ['Mod+KeyN', 'new-page', 'desktop', false, null],
    ['Mod+KeyQ', 'journal', 'desktop', true, "The app's menu uses this key."],
    ['Mod+KeyM', 'journal', 'desktop', true, "The app's menu uses this key."],
    ['Mod+KeyM', 'journal', 'desktop', false, null],
    ['Mod+KeyW', 'journal', 'desktop', false, 'The app uses this key.'],
    ['Alt+F4', 'journal', 'desktop', false, 'The app uses this key.'],
    ['Alt+F4', 'journal', 'web', false, null],
    ['Mod+KeyG', 'journal', 'web', false, null],
  ])('%s for %s on %s (Apple %s): %s', (text, id, platform, apple, message) => {
    expect(reservationOf(c(text), id, platform, apple)?.message ?? null).toBe(message);
  });

  it.each<[string, string | null]>([
    ['Mod-b', 'Mod+KeyB'],
    ['shift-Mod-s', 'Mod+Shift+KeyS'],
    ['Mod-/', 'Mod+Slash'],
    ['Mod-Shift-ArrowUp', null],
    ['Mod-Enter', null],
    ['Ctrl-b', null],
    ['cmd-b', null],
    ['a-Mod-1', 'Mod+Alt+Digit1'],
    ['Mod-F2', 'Mod+F2'],
  ])('the editor key %s collides with %s', (keys, text) => {
    const value = editorKeyChord(keys);
    expect(value && chordText(value)).toBe(text);
  });

  it.each<[string, boolean, string[]]>([
    ['Mod-Shift-ArrowUp', true, ['⌘', '⇧', '↑']],
    ['Mod-Shift-ArrowUp', false, ['Ctrl', 'Shift', '↑']],
    ['Mod-Backspace', true, ['⌘', '⌫']],
    ['Mod-Backspace', false, ['Ctrl', 'Backspace']],
    ['Mod-Enter', true, ['⌘', '↵']],
    ['Mod-/', false, ['Ctrl', '/']],
    ['Mod-b', false, ['Ctrl', 'B']],
    ['Meta-b', false, ['Win', 'B']],
    ['Ctrl-b', true, ['⌃', 'B']],
    ['Mod-End', true, ['⌘', 'End']],
  ])('the editor key %s is listed on Apple=%s as %j', (keys, apple, caps) => {
    expect(editorKeyCaps(keys, apple)).toEqual(caps);
  });
});

describe('resolved bindings', () => {
  const DEFAULTS_WEB = {
    palette: 'Mod+KeyK',
    'new-page': 'Alt+KeyN',
    journal: 'Mod+KeyJ',
    'toggle-sidebar': 'Mod+Backslash',
    'full-width': 'Mod+Shift+KeyF',
    'cycle-theme': 'Mod+Shift+KeyL',
    'page-canvas': 'Mod+Alt+KeyC',
    'move-to': 'Mod+Shift+KeyM',
    'pin-tabs': 'Mod+Alt+Digit1',
  };

  it.each<[string, ShortcutBindings, KeyPlatformKind, Partial<Record<ShortcutId, string>>]>([
    ['the defaults in a browser', {}, 'web', {}],
    ['the defaults in the desktop app', {}, 'desktop', { 'new-page': 'Mod+KeyN', 'pin-tabs': 'Mod+Digit1' }],
    ['a rebinding and a switched-off one', { journal: c('Mod+Shift+KeyO'), 'move-to': null }, 'web', { journal: 'Mod+Shift+KeyO', 'move-to': '-' }],
    // A rebound shortcut keeps its chord; the default one it collides with loses it.
    ['new-page on cycle-theme\'s default', { 'new-page': c('Mod+Shift+KeyL') }, 'web', { 'new-page': 'Mod+Shift+KeyL', 'cycle-theme': '-' }],
    ['two rebound to one chord: the first in the table keeps it', { 'move-to': c('Mod+Shift+KeyO'), journal: c('Mod+Shift+KeyO') }, 'web', { journal: 'Mod+Shift+KeyO', 'move-to': '-' }],
    ['a chord among the pin tabs\' nine', { journal: c('Mod+Alt+Digit5') }, 'web', { journal: 'Mod+Alt+Digit5', 'pin-tabs': '-' }],
    ['a fixed shortcut rebound in storage keeps its default', { 'pin-tabs': c('Alt+Shift+Digit1') }, 'web', {}],
    ['a fixed shortcut switched off', { 'pin-tabs': null }, 'web', { 'pin-tabs': '-' }],
    ['a reserved chord from storage is no binding', { journal: c('Mod+KeyB') }, 'web', { journal: '-' }],
    ['Mod+KeyN for a new page is reserved in a browser only', { 'new-page': c('Mod+KeyN') }, 'web', { 'new-page': '-' }],
  ])('%s', (_, bindings, platform, changes) => {
    const expected = { ...DEFAULTS_WEB, ...(platform === 'desktop' ? { 'new-page': 'Mod+KeyN', 'pin-tabs': 'Mod+Digit1' } : {}), ...changes };
    expect(effective(bindings, platform)).toEqual(expected);
  });

  it('tells what kept a chord, what was changed, and gives one frozen map', () => {
    const resolved = resolveBindings({ 'new-page': c('Mod+Shift+KeyL'), journal: c('Mod+KeyB'), palette: c('Mod+KeyK'), 'move-to': null }, 'web', false);
    expect(resolved['cycle-theme']).toMatchObject({ changed: false, problem: { kind: 'duplicate', with: 'new-page' } });
    expect(resolved.journal).toMatchObject({ changed: true, effective: null, problem: { kind: 'reserved', reservation: { kind: 'editor', owner: 'the editor: Bold' } } });
    // The palette's own default written out is no change.
    expect(resolved.palette).toMatchObject({ changed: false, problem: null });
    expect(resolved['move-to']).toMatchObject({ stored: null, effective: null, changed: true, problem: null });
    expect(Object.isFrozen(resolved) && Object.isFrozen(resolved.journal)).toBe(true);
  });
});

describe('stored bindings', () => {
  it('round-trips through the stored text, chords in text form and off as null', () => {
    const bindings: ShortcutBindings = { journal: c('Alt+Shift+KeyJ'), 'move-to': null };
    const text = writeBindings(bindings);
    expect(JSON.parse(text)).toEqual({ v: 1, keys: { journal: 'Alt+Shift+KeyJ', 'move-to': null } });
    expect(readBindings(text)).toEqual(bindings);
  });

  it.each<[string, string | null, ShortcutBindings]>([
    ['nothing stored', null, {}],
    ['not JSON', '{v:1', {}],
    ['not an object', '[1]', {}],
    ['JSON null', 'null', {}],
    ['another version', '{"v":2,"keys":{"journal":"Alt+KeyJ"}}', {}],
    ['keys not an object', '{"v":1,"keys":"Alt+KeyJ"}', {}],
    ['an unknown id', '{"v":1,"keys":{"print":"Alt+KeyP","journal":"Alt+KeyJ"}}', { journal: c('Alt+KeyJ') }],
    ['a value neither null nor text', '{"v":1,"keys":{"journal":3,"move-to":null}}', { 'move-to': null }],
    ['a chord with a Ctrl part', '{"v":1,"keys":{"palette":"Ctrl+KeyK"}}', {}],
    ['a chord that is typing', '{"v":1,"keys":{"journal":"Shift+KeyJ"}}', {}],
  ])('%s', (_, text, bindings) => {
    expect(readBindings(text)).toEqual(bindings);
  });

  it.each<[string, ShortcutBindings, ShortcutId, string | null, ShortcutBindings | null]>([
    ['a new chord is stored', {}, 'journal', 'Alt+KeyJ', { journal: c('Alt+KeyJ') }],
    ['off is stored as null', {}, 'journal', null, { journal: null }],
    ['the default removes the entry', { journal: c('Alt+KeyJ') }, 'journal', 'Mod+KeyJ', {}],
    ['a fixed shortcut is not rebound', {}, 'pin-tabs', 'Alt+Digit1', null],
    ['a fixed shortcut switches off', {}, 'pin-tabs', null, { 'pin-tabs': null }],
    ['a fixed shortcut switches back on with its default', { 'pin-tabs': null }, 'pin-tabs', 'Mod+Alt+Digit1', {}],
  ])('%s', (_, bindings, id, text, next) => {
    expect(withBinding(bindings, id, text === null ? null : c(text), 'web')).toEqual(next);
  });
});

describe('recording a chord', () => {
  const key = (keyName: string, code: string, mods: Partial<ChordEvent> = {}): RecordedKey => ({ key: keyName, ...press(code, mods) });
  const web = { platform: 'web' as const, apple: false };

  it.each<[string, ShortcutId, RecordedKey, ShortcutBindings, { kind: string; message?: string; chord?: string | null }]>([
    ['Tab moves on', 'journal', key('Tab', 'Tab'), {}, { kind: 'pass' }],
    ['Shift+Tab moves back', 'journal', key('Tab', 'Tab', { shiftKey: true }), {}, { kind: 'pass' }],
    ['Ctrl+Tab is taken', 'journal', key('Tab', 'Tab', { ctrlKey: true }), {}, { kind: 'refuse', message: 'Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key.' }],
    ['a modifier alone waits', 'journal', key('Control', 'ControlLeft', { ctrlKey: true }), {}, { kind: 'wait' }],
    ['Escape ends', 'journal', key('Escape', 'Escape'), {}, { kind: 'end', message: 'Not changed.' }],
    ['Backspace switches off', 'journal', key('Backspace', 'Backspace'), {}, { kind: 'bind', chord: null, message: "Today's journal: off." }],
    ['Delete switches off', 'move-to', key('Delete', 'Delete'), {}, { kind: 'bind', chord: null, message: 'Move to… (open page): off.' }],
    ['a plain letter is typing', 'journal', key('j', 'KeyJ'), {}, { kind: 'refuse', message: 'Use Ctrl, Alt or Shift with a letter, digit, punctuation or F-key.' }],
    ['the current chord', 'journal', key('j', 'KeyJ', { ctrlKey: true }), {}, { kind: 'end', message: 'Not changed.' }],
    ['another shortcut\'s chord', 'new-page', key('L', 'KeyL', { ctrlKey: true, shiftKey: true }), {}, { kind: 'refuse', message: 'Already used by Switch theme.' }],
    ['a pin tab\'s digit', 'journal', key('4', 'Digit4', { ctrlKey: true, altKey: true }), {}, { kind: 'refuse', message: 'Already used by Open pinned tab 1–9.' }],
    ['the editor\'s bold', 'journal', key('b', 'KeyB', { ctrlKey: true }), {}, { kind: 'refuse', message: 'Used by the editor: Bold.' }],
    ['a browser key', 'new-page', key('n', 'KeyN', { ctrlKey: true }), {}, { kind: 'refuse', message: 'Your browser keeps this key.' }],
    ['a free chord', 'journal', key('O', 'KeyO', { ctrlKey: true, shiftKey: true }), {}, { kind: 'bind', chord: 'Mod+Shift+KeyO', message: "Today's journal: Ctrl Shift O." }],
    ['a chord freed by switching its owner off', 'new-page', key('L', 'KeyL', { ctrlKey: true, shiftKey: true }), { 'cycle-theme': null }, { kind: 'bind', chord: 'Mod+Shift+KeyL', message: 'New page: Ctrl Shift L.' }],
  ])('%s', (_, id, event, bindings, step) => {
    const result = recordKey(event, id, resolveBindings(bindings, 'web', false), web);
    const shown = result.kind === 'bind' ? { ...result, chord: result.chord && chordText(result.chord) } : result;
    expect(shown).toEqual(step);
  });

  it('names Apple\'s keys when a chord cannot be bound there', () => {
    const result = recordKey(key('F', 'KeyF', { ctrlKey: true }), 'journal', resolveBindings({}, 'web', true), { platform: 'web', apple: true });
    expect(result).toEqual({ kind: 'refuse', message: 'Use ⌘, ⌥ or ⇧ with a letter, digit, punctuation or F-key.' });
  });
});
