// Resize handles per element type and the box a handle drag gives.
import type { CanvasElement } from '../canvas/element';
import type { Box, Point } from '../canvas/geometry/box';

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';

export const HANDLE_GRAB_PX = 8;
const CORNERS: Handle[] = ['nw', 'ne', 'se', 'sw'];
const ALL: Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

interface Limits {
  handles: Handle[];
  minW: number;
  maxW: number;
  minH: number;
  /** 'never', 'unless-shift' or 'with-shift'. */
  aspect: 'never' | 'unless-shift' | 'with-shift';
}

export function resizeLimits(type: CanvasElement['type']): Limits {
  switch (type) {
    case 'note':
      return { handles: ['w', 'e'], minW: 240, maxW: 1600, minH: 1, aspect: 'never' };
    case 'text':
      return { handles: ['w', 'e'], minW: 24, maxW: 1600, minH: 1, aspect: 'never' };
    case 'audio':
      return { handles: ['w', 'e'], minW: 240, maxW: 960, minH: 72, aspect: 'never' };
    case 'image':
    case 'video':
      return { handles: CORNERS, minW: 8, maxW: 100000, minH: 8, aspect: 'unless-shift' };
    case 'connector':
    case 'pen':
      return { handles: [], minW: 0, maxW: 0, minH: 0, aspect: 'never' };
    default:
      return { handles: ALL, minW: 8, maxW: 100000, minH: 8, aspect: 'with-shift' };
  }
}

/** The handle's point on the box. */
export function handlePoint(box: Box, handle: Handle): Point {
  const x = handle.includes('w') ? box.x : handle.includes('e') ? box.x + box.w : box.x + box.w / 2;
  const y = handle.includes('n') ? box.y : handle.includes('s') ? box.y + box.h : box.y + box.h / 2;
  return { x, y };
}

const clamp = (v: number, min: number, max: number): number => Math.min(max, Math.max(min, v));

/**
 * The box after dragging a handle by (dx, dy) world units. The opposite corner or edge stays put; with the aspect
 * kept, the side whose relative change is larger drives the other (width on a tie). `ratio` is the width-to-height
 * ratio to keep, the start box's when not given.
 */
export function resizedBox(type: CanvasElement['type'], start: Box, handle: Handle, dx: number, dy: number, shift: boolean, ratio?: number): Box {
  const limits = resizeLimits(type);
  const west = handle.includes('w');
  const north = handle.includes('n');
  const horizontal = west || handle.includes('e');
  const vertical = north || handle.includes('s');
  let w = horizontal ? start.w + (west ? -dx : dx) : start.w;
  let h = vertical ? start.h + (north ? -dy : dy) : start.h;
  const keep = horizontal && vertical && (limits.aspect === 'unless-shift' ? !shift : limits.aspect === 'with-shift' && shift);
  if (keep) {
    const r = ratio ?? start.w / Math.max(start.h, 1e-9);
    const relW = Math.abs(w - start.w) / Math.max(start.w, 1e-9);
    const relH = Math.abs(h - start.h) / Math.max(start.h, 1e-9);
    if (relW >= relH) h = w / r;
    else w = h * r;
  }
  w = clamp(w, limits.minW, limits.maxW);
  h = Math.max(limits.minH, h);
  return { x: west ? start.x + start.w - w : start.x, y: north ? start.y + start.h - h : start.y, w, h };
}

/** The handle of the box within grab reach of the view point, if any. */
export function handleAt(box: Box, handles: readonly Handle[], p: Point, zoom: number): Handle | null {
  const reach = HANDLE_GRAB_PX / zoom;
  for (const handle of handles) {
    const at = handlePoint(box, handle);
    if (Math.abs(at.x - p.x) <= reach && Math.abs(at.y - p.y) <= reach) return handle;
  }
  return null;
}
