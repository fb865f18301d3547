// What the menus remember in the browser's storage: the recent slash items and the last colour used.

import { LAST_COLOR_KEY, SLASH_RECENT_KEY } from '../../model/names/storage-keys';
import { isColorName, type ColorName } from '../schema';
import { FRAME_PREFIX } from './slash-items';

const RECENT_KEPT = 3;

type KeyValueStore = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStore(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readJson(store: KeyValueStore | null, key: string): unknown {
  try {
    const raw = store?.getItem(key);
    return raw ? (JSON.parse(raw) as unknown) : null;
  } catch {
    return null;
  }
}

function writeJson(store: KeyValueStore | null, key: string, value: unknown): void {
  try {
    store?.setItem(key, JSON.stringify(value));
  } catch {
    // A full or blocked storage only loses the suggestion.
  }
}

/** Recent slash item ids, newest first; anything malformed reads as none. */
export function readSlashRecent(store: KeyValueStore | null = defaultStore()): string[] {
  const value = readJson(store, SLASH_RECENT_KEY);
  if (!Array.isArray(value)) return [];
  return value.filter((id): id is string => typeof id === 'string').slice(0, RECENT_KEPT);
}

/** Puts the item first; frames and "Ask AI" are not remembered. */
export function recordSlashRecent(id: string, store: KeyValueStore | null = defaultStore()): string[] {
  const current = readSlashRecent(store);
  if (id === 'ai' || id.startsWith(FRAME_PREFIX)) return current;
  const next = [id, ...current.filter((other) => other !== id)].slice(0, RECENT_KEPT);
  writeJson(store, SLASH_RECENT_KEY, next);
  return next;
}

export interface LastColor {
  kind: 'text' | 'highlight';
  color: ColorName;
}

export function readLastColor(store: KeyValueStore | null = defaultStore()): LastColor | null {
  const value = readJson(store, LAST_COLOR_KEY) as Partial<LastColor> | null;
  if (!value || typeof value !== 'object') return null;
  if ((value.kind !== 'text' && value.kind !== 'highlight') || !isColorName(value.color) || value.color === 'default') return null;
  return { kind: value.kind, color: value.color };
}

export function recordLastColor(color: LastColor, store: KeyValueStore | null = defaultStore()): void {
  writeJson(store, LAST_COLOR_KEY, color);
}
