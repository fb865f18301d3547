// How rows open from a database: beside it, over its centre, or as a page of their own. The choice between the two
// panels is kept per device.
import { useCallback, useSyncExternalStore } from 'react';
import type { PeekMode } from '../database-context';

export const PEEK_MODE_KEY = 'norvane:peek-mode';

const listeners = new Set<() => void>();
let fallback: PeekMode | null = null;

export function readPeekMode(): PeekMode {
  try {
    return globalThis.localStorage?.getItem(PEEK_MODE_KEY) === 'center' ? 'center' : 'side';
  } catch {
    return 'side';
  }
}

export function writePeekMode(mode: PeekMode): void {
  try {
    globalThis.localStorage?.setItem(PEEK_MODE_KEY, mode);
  } catch {
    // Storage refused (private window): the choice lasts as long as this screen.
    fallback = mode;
  }
  for (const listener of listeners) listener();
}

export function usePeekMode(): [PeekMode, (mode: PeekMode) => void] {
  const mode = useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => fallback ?? readPeekMode(),
  );
  return [mode, useCallback((next: PeekMode) => writePeekMode(next), [])];
}
