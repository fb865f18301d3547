// Boxes, points and sides, and the box an element takes once the view has measured its text.
import type { CanvasElement, Side } from '../element';

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Measured sizes: element id → height (notes, texts), "w:" + id → width of a text that does not wrap. */
export type MeasuredSizes = ReadonlyMap<string, number>;

export const NO_SIZES: MeasuredSizes = new Map();

export const SIDE_VECTORS: Record<Side, Point> = {
  top: { x: 0, y: -1 },
  right: { x: 1, y: 0 },
  bottom: { x: 0, y: 1 },
  left: { x: -1, y: 0 },
};

export const OPPOSITE_SIDE: Record<Side, Side> = { top: 'bottom', right: 'left', bottom: 'top', left: 'right' };

export function effectiveBox(element: CanvasElement, sizes: MeasuredSizes = NO_SIZES): Box {
  const box = { x: element.x, y: element.y, w: element.w, h: element.h };
  if (element.type === 'text') {
    const width = sizes.get('w:' + element.id);
    if (!element.wrap && width !== undefined) box.w = width;
    const height = sizes.get(element.id);
    if (height !== undefined) box.h = height;
  } else if (element.type === 'note') {
    const height = sizes.get(element.id);
    if (height !== undefined) box.h = height;
  }
  return box;
}

export const centerOf = (box: Box): Point => ({ x: box.x + box.w / 2, y: box.y + box.h / 2 });

export function grow(box: Box, by: number): Box {
  return { x: box.x - by, y: box.y - by, w: box.w + 2 * by, h: box.h + 2 * by };
}

export function union(boxes: readonly Box[]): Box | null {
  if (boxes.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const box of boxes) {
    left = Math.min(left, box.x);
    top = Math.min(top, box.y);
    right = Math.max(right, box.x + box.w);
    bottom = Math.max(bottom, box.y + box.h);
  }
  return { x: left, y: top, w: right - left, h: bottom - top };
}

export function boundsOfPoints(points: readonly Point[]): Box | null {
  return union(points.map((p) => ({ x: p.x, y: p.y, w: 0, h: 0 })));
}

/** Boxes that touch count as intersecting, so a marquee edge on an element's edge still finds it. */
export function intersects(a: Box, b: Box): boolean {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

export function containsBox(outer: Box, inner: Box): boolean {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

export function containsPoint(box: Box, p: Point): boolean {
  return p.x >= box.x && p.x <= box.x + box.w && p.y >= box.y && p.y <= box.y + box.h;
}

/** Strictly inside: a path along an obstacle's edge does not pass through it. */
export function strictlyInside(box: Box, p: Point): boolean {
  return p.x > box.x && p.x < box.x + box.w && p.y > box.y && p.y < box.y + box.h;
}

/** The point at `fraction` along a side, running left to right or top to bottom. */
export function pointOnSide(box: Box, side: Side, fraction = 0.5): Point {
  switch (side) {
    case 'top':
      return { x: box.x + fraction * box.w, y: box.y };
    case 'bottom':
      return { x: box.x + fraction * box.w, y: box.y + box.h };
    case 'left':
      return { x: box.x, y: box.y + fraction * box.h };
    case 'right':
      return { x: box.x + box.w, y: box.y + fraction * box.h };
  }
}

export const samePoint = (a: Point, b: Point, within = 1e-9): boolean =>
  Math.abs(a.x - b.x) <= within && Math.abs(a.y - b.y) <= within;
