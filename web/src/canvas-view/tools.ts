// The board's tools and where a click or a drag with one of them puts a new element.
import { SHAPE_KINDS, type ShapeKind } from '../canvas/element';
import type { Box, Point } from '../canvas/geometry/box';

export type CanvasTool = 'select' | 'hand' | 'note' | 'text' | 'shape' | 'connector' | 'pen' | 'eraser' | 'image' | 'frame';

export const SHAPE_NAMES: Record<ShapeKind, string> = {
  rect: 'Rectangle',
  rounded: 'Rounded rectangle',
  ellipse: 'Ellipse',
  diamond: 'Diamond',
  triangle: 'Triangle',
};

export const nextShapeKind = (kind: ShapeKind): ShapeKind => SHAPE_KINDS[(SHAPE_KINDS.indexOf(kind) + 1) % SHAPE_KINDS.length];

/** Tools that leave the document as it is; a read-only board offers only these. */
export const VIEWING_TOOLS: ReadonlySet<CanvasTool> = new Set(['select', 'hand']);

export const NOTE_WIDTH = 360;
export const TEXT_LIFT = 12;
/** Pointer travel, in screen pixels, that turns a press into a drag. */
export const DRAG_START_PX = 3;
const MIN_DRAWN = 8;
export const DEFAULT_SHAPE_SIZE = { w: 160, h: 100 };
export const DEFAULT_FRAME_SIZE = { w: 480, h: 320 };

export const noteBoxAt = (p: Point): Box => ({ x: Math.round(p.x), y: Math.round(p.y), w: NOTE_WIDTH, h: 0 });

export const textPlaceAt = (p: Point): Point => ({ x: Math.round(p.x), y: Math.round(p.y - TEXT_LIFT) });

/**
 * The box a shape or frame tool draws from a press to a release (world points). A drag shorter than the drag
 * threshold is a click: the default size centred on the press.
 */
export function drawnBox(start: Point, end: Point, zoom: number, square: boolean, size: { w: number; h: number }): Box {
  let dx = end.x - start.x;
  let dy = end.y - start.y;
  if (Math.hypot(dx, dy) * zoom < DRAG_START_PX) {
    return { x: Math.round(start.x - size.w / 2), y: Math.round(start.y - size.h / 2), w: size.w, h: size.h };
  }
  if (square) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = Math.sign(dx || 1) * side;
    dy = Math.sign(dy || 1) * side;
  }
  const x = Math.round(Math.min(start.x, start.x + dx));
  const y = Math.round(Math.min(start.y, start.y + dy));
  return { x, y, w: Math.max(MIN_DRAWN, Math.round(Math.abs(dx))), h: Math.max(MIN_DRAWN, Math.round(Math.abs(dy))) };
}
