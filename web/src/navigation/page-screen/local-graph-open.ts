// Whether the local graph is open beside the page, and how wide its docked panel is. On wide screens both are kept
// in the browser; on narrow ones the panel is a sheet whose open state lasts only for this window.
import { useSyncExternalStore } from 'react';

export const LOCAL_GRAPH_OPEN_KEY = 'zq:local-graph-open';
export const LOCAL_GRAPH_WIDTH_KEY = 'zq:local-graph-width';
export const DOCKED_MIN_SCREEN = 1024;
export const WIDTH_MIN = 280;
export const WIDTH_MAX = 560;
export const WIDTH_DEFAULT = 360;

const listeners = new Set<() => void>();
let sheetOpen = false;

const wide = () => typeof window !== 'undefined' && window.innerWidth >= DOCKED_MIN_SCREEN;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // kept for this window only
  }
}

const emit = () => listeners.forEach((listener) => listener());

export function localGraphOpen(): boolean {
  return wide() ? read(LOCAL_GRAPH_OPEN_KEY) === '1' : sheetOpen;
}

export function setLocalGraphOpen(open: boolean): void {
  if (wide()) write(LOCAL_GRAPH_OPEN_KEY, open ? '1' : '0');
  else sheetOpen = open;
  emit();
}

/** What the page actions and the command palette call. */
export const openLocalGraph = () => setLocalGraphOpen(true);
export const toggleLocalGraph = () => setLocalGraphOpen(!localGraphOpen());

export const clampWidth = (width: number) => Math.round(Math.min(WIDTH_MAX, Math.max(WIDTH_MIN, width)));

export function localGraphWidth(): number {
  const stored = Number(read(LOCAL_GRAPH_WIDTH_KEY));
  return read(LOCAL_GRAPH_WIDTH_KEY) !== null && Number.isFinite(stored) ? clampWidth(stored) : WIDTH_DEFAULT;
}

export function saveLocalGraphWidth(width: number): void {
  write(LOCAL_GRAPH_WIDTH_KEY, String(clampWidth(width)));
  emit();
}

/** Arrow Left widens the docked panel (it sits at the right), Arrow Right narrows it; Shift moves further. */
export function keyedWidth(width: number, key: string, shift: boolean): number | null {
  const step = shift ? 64 : 16;
  if (key === 'ArrowLeft') return clampWidth(width + step);
  if (key === 'ArrowRight') return clampWidth(width - step);
  return null;
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  window.addEventListener('resize', listener);
  window.addEventListener('storage', listener);
  return () => {
    listeners.delete(listener);
    window.removeEventListener('resize', listener);
    window.removeEventListener('storage', listener);
  };
}

const snapshot = () => `${localGraphOpen() ? 1 : 0}:${wide() ? 1 : 0}:${localGraphWidth()}`;

export function useLocalGraphState(): { open: boolean; docked: boolean; width: number } {
  const [open, docked, width] = useSyncExternalStore(subscribe, snapshot, snapshot).split(':');
  return { open: open === '1', docked: docked === '1', width: Number(width) };
}
