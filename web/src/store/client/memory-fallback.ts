// Where the in-memory store takes over when the page cannot keep a persistent one. Until that store exists, opening
// fails with a plain reason: a silent empty store would let the user write notes that vanish on reload.
import type { LocalStoreHandle } from './local-store';

export const MEMORY_UNAVAILABLE_PREFIX = "Norvane can't keep notes in this browser: ";

export function openMemoryFallback(reason: string): LocalStoreHandle {
  throw new Error(MEMORY_UNAVAILABLE_PREFIX + reason);
}
