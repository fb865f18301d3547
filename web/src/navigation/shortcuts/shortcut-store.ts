// The bindings of this device: read from the browser's storage, written back on every change, and shared with the
// other tabs through the storage event. A write the storage refuses is kept in memory until the page reloads.
import { useSyncExternalStore } from 'react';
import { SHORTCUTS_KEY } from '../../model/names/storage-keys';
import { isNativeApp } from '../../platform/load';
import { chordCaps, isApplePlatform, joinCaps, type Chord } from './chord';
import { readBindings, resolveBindings, withBinding, writeBindings, type ResolvedBindings, type ShortcutBindings } from './bindings';
import { shortcutDef, type KeyPlatformKind, type ShortcutId } from './shortcut-table';

export interface KeyEnvironment {
  platform: KeyPlatformKind;
  apple: boolean;
}

export function keyEnvironment(): KeyEnvironment {
  return { platform: isNativeApp() ? 'desktop' : 'web', apple: typeof navigator !== 'undefined' && isApplePlatform(navigator.platform) };
}

let kept: string | null = null;
let cache: { key: string; resolved: ResolvedBindings } | null = null;
const listeners = new Set<() => void>();

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function storedText(): string | null {
  if (kept !== null) return kept;
  try {
    return storage()?.getItem(SHORTCUTS_KEY) ?? null;
  } catch {
    return null;
  }
}

const notify = () => {
  for (const listener of [...listeners]) listener();
};

/** The bindings in effect, the same frozen object until the platform or the stored text changes. */
export function currentBindings(env: KeyEnvironment = keyEnvironment()): ResolvedBindings {
  const text = storedText();
  const key = env.platform + (env.apple ? ':apple:' : ':') + text;
  if (cache?.key !== key) cache = { key, resolved: resolveBindings(readBindings(text), env.platform, env.apple) };
  return cache.resolved;
}

function store(bindings: ShortcutBindings): void {
  const text = writeBindings(bindings);
  let stuck = false;
  try {
    const target = storage();
    target?.setItem(SHORTCUTS_KEY, text);
    stuck = target?.getItem(SHORTCUTS_KEY) === text;
  } catch {
    stuck = false;
  }
  kept = stuck ? null : text;
  notify();
}

export function setBinding(id: ShortcutId, value: Chord | null, env: KeyEnvironment = keyEnvironment()): void {
  shortcutDef(id);
  const next = withBinding(readBindings(storedText()), id, value, env.platform);
  if (next) store(next);
}

export function resetBinding(id: ShortcutId): void {
  shortcutDef(id);
  const next = readBindings(storedText());
  delete next[id];
  store(next);
}

export const resetAllBindings = (): void => store({});

export const effectiveChord = (id: ShortcutId, env: KeyEnvironment = keyEnvironment()): Chord | null => currentBindings(env)[shortcutDef(id).id].effective;

export function keyCaps(id: ShortcutId, env: KeyEnvironment = keyEnvironment()): string[] {
  const value = effectiveChord(id, env);
  return value ? chordCaps(value, env.apple) : [];
}

export const keyText = (id: ShortcutId, env: KeyEnvironment = keyEnvironment()): string => joinCaps(keyCaps(id, env), env.apple);

/** The keys of one pin tab, 1 to 9; empty while the pin tabs have no chord. */
export function pinKeyText(digit: number, env: KeyEnvironment = keyEnvironment()): string {
  const value = effectiveChord('pin-tabs', env);
  return value ? joinCaps(chordCaps({ ...value, code: 'Digit' + digit }, env.apple), env.apple) : '';
}

export function subscribeBindings(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1 && typeof window !== 'undefined') window.addEventListener('storage', onStorage);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && typeof window !== 'undefined') window.removeEventListener('storage', onStorage);
  };
}

// Another tab wrote the bindings, or cleared the storage.
function onStorage(event: StorageEvent): void {
  if (event.key !== null && event.key !== SHORTCUTS_KEY) return;
  kept = null;
  notify();
}

/** The bindings in effect, following every change. */
export function useBindings(): ResolvedBindings {
  return useSyncExternalStore(subscribeBindings, () => currentBindings(), () => currentBindings());
}

let recording = false;

/** While the settings page records keys, no shortcut runs. */
export const keyRecording = {
  get: (): boolean => recording,
  set(next: boolean): void {
    recording = next;
  },
};

/** Forgets what only memory held; for tests. */
export function resetShortcutStoreForTests(): void {
  kept = null;
  cache = null;
  recording = false;
}
