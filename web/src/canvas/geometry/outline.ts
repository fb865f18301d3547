// Shape outlines: what a filled shape's inside is, how far a point is from the line, and where a port lands on a
// shape that does not fill its box.
import type { ShapeKind, Side } from '../element';
import { centerOf, SIDE_VECTORS, type Box, type Point } from './box';

const ELLIPSE_POINTS = 96;
const ROUNDED_CORNER_POINTS = 8;
const MAX_CORNER_RADIUS = 12;

function ellipsePolygon(box: Box): Point[] {
  const c = centerOf(box);
  const out: Point[] = [];
  for (let i = 0; i < ELLIPSE_POINTS; i++) {
    const angle = (2 * Math.PI * i) / ELLIPSE_POINTS;
    out.push({ x: c.x + (box.w / 2) * Math.cos(angle), y: c.y + (box.h / 2) * Math.sin(angle) });
  }
  return out;
}

function roundedPolygon(box: Box): Point[] {
  const r = Math.min(MAX_CORNER_RADIUS, box.w / 2, box.h / 2);
  const corners: [number, number, number][] = [
    [box.x + box.w - r, box.y + r, -Math.PI / 2],
    [box.x + box.w - r, box.y + box.h - r, 0],
    [box.x + r, box.y + box.h - r, Math.PI / 2],
    [box.x + r, box.y + r, Math.PI],
  ];
  const out: Point[] = [];
  for (const [cx, cy, start] of corners) {
    for (let i = 0; i <= ROUNDED_CORNER_POINTS; i++) {
      const angle = start + ((Math.PI / 2) * i) / ROUNDED_CORNER_POINTS;
      out.push({ x: cx + r * Math.cos(angle), y: cy + r * Math.sin(angle) });
    }
  }
  return out;
}

/** The closed outline of a shape, as a polygon. */
export function outlinePolygon(shape: ShapeKind, box: Box): Point[] {
  const { x, y, w, h } = box;
  switch (shape) {
    case 'rect':
      return [
        { x, y },
        { x: x + w, y },
        { x: x + w, y: y + h },
        { x, y: y + h },
      ];
    case 'diamond':
      return [
        { x: x + w / 2, y },
        { x: x + w, y: y + h / 2 },
        { x: x + w / 2, y: y + h },
        { x, y: y + h / 2 },
      ];
    case 'triangle':
      return [
        { x: x + w / 2, y },
        { x: x + w, y: y + h },
        { x, y: y + h },
      ];
    case 'ellipse':
      return ellipsePolygon(box);
    case 'rounded':
      return roundedPolygon(box);
  }
}

function insidePolygon(polygon: readonly Point[], p: Point): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const a = polygon[i];
    const b = polygon[j];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

export function insideShape(shape: ShapeKind, box: Box, p: Point): boolean {
  if (shape === 'ellipse') {
    const c = centerOf(box);
    const rx = box.w / 2;
    const ry = box.h / 2;
    if (rx === 0 || ry === 0) return false;
    return ((p.x - c.x) / rx) ** 2 + ((p.y - c.y) / ry) ** 2 <= 1;
  }
  return insidePolygon(outlinePolygon(shape, box), p);
}

/** Where a ray from `origin` along `direction` first meets the polygon, or null. */
function rayHit(polygon: readonly Point[], origin: Point, direction: Point): Point | null {
  let best = Infinity;
  for (let i = 0; i < polygon.length; i++) {
    const a = polygon[i];
    const b = polygon[(i + 1) % polygon.length];
    const ex = b.x - a.x;
    const ey = b.y - a.y;
    const denominator = direction.x * ey - direction.y * ex;
    if (Math.abs(denominator) < 1e-12) continue;
    const t = ((a.x - origin.x) * ey - (a.y - origin.y) * ex) / denominator;
    const u = ((a.x - origin.x) * direction.y - (a.y - origin.y) * direction.x) / denominator;
    if (t >= -1e-9 && u >= -1e-9 && u <= 1 + 1e-9) best = Math.min(best, t);
  }
  return best === Infinity ? null : { x: origin.x + direction.x * best, y: origin.y + direction.y * best };
}

/** A port point on a side moved inward onto the outline of an ellipse, diamond or triangle. */
export function portOnOutline(shape: ShapeKind, box: Box, side: Side, point: Point): Point {
  if (shape === 'ellipse') {
    const c = centerOf(box);
    const rx = box.w / 2;
    const ry = box.h / 2;
    if (rx === 0 || ry === 0) return point;
    if (side === 'top' || side === 'bottom') {
      const k = Math.sqrt(Math.max(0, 1 - ((point.x - c.x) / rx) ** 2));
      return { x: point.x, y: c.y + (side === 'top' ? -1 : 1) * ry * k };
    }
    const k = Math.sqrt(Math.max(0, 1 - ((point.y - c.y) / ry) ** 2));
    return { x: c.x + (side === 'left' ? -1 : 1) * rx * k, y: point.y };
  }
  if (shape !== 'diamond' && shape !== 'triangle') return point;
  const outward = SIDE_VECTORS[side];
  return rayHit(outlinePolygon(shape, box), point, { x: -outward.x, y: -outward.y }) ?? point;
}
