// A canvas frame drawn inside a page: its scale in the page's column, the dot grid behind it, and the page's
// frames in reading order.
import type { CanvasElement } from '../canvas/element';

export const FRAME_BLOCK_MAX_HEIGHT = 560;
const MAX_SCALE = 2;
const GRID = 24;
const MIN_GRID_PX = 12;
const ROW = 24;

export interface FrameBlockLayout {
  scale: number;
  height: number;
  left: number;
}

/** The scale, height and left offset of a frame drawn at width W. */
export function frameBlockLayout(width: number, frame: { w: number; h: number }): FrameBlockLayout {
  const fw = Math.max(1, frame.w);
  const fh = Math.max(1, frame.h);
  const scale = Math.min(width / fw, FRAME_BLOCK_MAX_HEIGHT / fh, MAX_SCALE);
  return { scale, height: width === 0 ? 0 : fh * scale, left: Math.max(0, (width - fw * scale) / 2) };
}

/** The board's grid spacing at a scale, doubled until it is at least 12 pixels. */
export function gridSpacing(scale: number): number {
  let spacing = GRID * scale;
  if (!(spacing > 0)) return MIN_GRID_PX;
  while (spacing < MIN_GRID_PX) spacing *= 2;
  return spacing;
}

/** The frames in reading order: rows of 24 units by the top edge, left to right, then by id. */
export function frameList(elements: readonly CanvasElement[]): { frameId: string; title: string }[] {
  return elements
    .filter((e): e is Extract<CanvasElement, { type: 'frame' }> => e.type === 'frame')
    .sort((a, b) => Math.floor(a.y / ROW) - Math.floor(b.y / ROW) || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
    .map((frame) => ({ frameId: frame.id, title: frame.title }));
}
