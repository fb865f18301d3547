// Widths of the docked sidebar and the assistant pane, as stored in browser storage and as changed by their
// resize handles.
import { AI_PANE_WIDTH_KEY, SIDEBAR_COLLAPSED_KEY, SIDEBAR_WIDTH_KEY } from '../../model/names/storage-keys';

export interface WidthRange {
  min: number;
  max: number;
  fallback: number;
  key: string;
}

export const SIDEBAR_WIDTH: WidthRange = { min: 200, max: 360, fallback: 240, key: SIDEBAR_WIDTH_KEY };
export const AI_PANE_WIDTH: WidthRange = { min: 300, max: 560, fallback: 380, key: AI_PANE_WIDTH_KEY };
export const RAIL_WIDTH = 52;

/** A stored width: anything that is not a number inside the range reads as the fallback. */
export function parseWidth(raw: string | null | undefined, range: WidthRange): number {
  if (raw === null || raw === undefined || raw.trim() === '') return range.fallback;
  const value = Number(raw);
  return Number.isFinite(value) && value >= range.min && value <= range.max ? value : range.fallback;
}

export function clampWidth(value: number, range: WidthRange): number {
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

/** Arrow keys on a handle: 8 pixels a press, 32 with Shift; `direction` is +1 for wider. */
export function stepWidth(width: number, direction: 1 | -1, shift: boolean, range: WidthRange): number {
  return clampWidth(width + direction * (shift ? 32 : 8), range);
}

export function readWidth(range: WidthRange): number {
  try {
    return parseWidth(localStorage.getItem(range.key), range);
  } catch {
    return range.fallback;
  }
}

export function writeWidth(range: WidthRange, width: number): void {
  try {
    localStorage.setItem(range.key, String(width));
  } catch {
    // Storage may be full or closed; the width still holds for this page.
  }
}

/** Docked only when the stored text is exactly "0". */
export function readDocked(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_COLLAPSED_KEY) === '0';
  } catch {
    return false;
  }
}

export function writeDocked(docked: boolean): void {
  try {
    localStorage.setItem(SIDEBAR_COLLAPSED_KEY, docked ? '0' : '1');
  } catch {
    // as above
  }
}
