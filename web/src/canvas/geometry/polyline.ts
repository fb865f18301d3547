// Distances and lengths along polylines and Bézier curves.
import type { Box, Point } from './box';

export function distanceToSegment(p: Point, a: Point, b: Point): number {
  const near = nearestOnSegment(p, a, b);
  return Math.hypot(p.x - near.x, p.y - near.y);
}

export function nearestOnSegment(p: Point, a: Point, b: Point): Point {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  const t = lengthSquared === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared));
  return { x: a.x + t * dx, y: a.y + t * dy };
}

export function distanceToPolyline(p: Point, points: readonly Point[], closed = false): number {
  if (points.length === 1) return Math.hypot(p.x - points[0].x, p.y - points[0].y);
  let best = Infinity;
  const count = closed ? points.length : points.length - 1;
  for (let i = 0; i < count; i++) best = Math.min(best, distanceToSegment(p, points[i], points[(i + 1) % points.length]));
  return best;
}

export function polylineLength(points: readonly Point[]): number {
  let length = 0;
  for (let i = 1; i < points.length; i++) length += Math.hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return length;
}

/** The point at `fraction` (0..1) of the polyline's length. */
export function pointAtFraction(points: readonly Point[], fraction: number): Point {
  if (points.length === 1) return points[0];
  let remaining = polylineLength(points) * Math.max(0, Math.min(1, fraction));
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    if (remaining <= length && length > 0) return { x: a.x + ((b.x - a.x) * remaining) / length, y: a.y + ((b.y - a.y) * remaining) / length };
    remaining -= length;
  }
  return points[points.length - 1];
}

/** The fraction of the polyline's length at the point nearest to `p`. */
export function fractionNearest(points: readonly Point[], p: Point): number {
  const total = polylineLength(points);
  if (total === 0) return 0;
  let best = Infinity;
  let bestAt = 0;
  let walked = 0;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const near = nearestOnSegment(p, a, b);
    const d = Math.hypot(p.x - near.x, p.y - near.y);
    if (d < best) {
      best = d;
      bestAt = walked + Math.hypot(near.x - a.x, near.y - a.y);
    }
    walked += Math.hypot(b.x - a.x, b.y - a.y);
  }
  return bestAt / total;
}

/** A cubic Bézier as `segments` straight pieces. */
export function sampleCubic(curve: readonly [Point, Point, Point, Point], segments = 32): Point[] {
  const [p0, p1, p2, p3] = curve;
  const out: Point[] = [];
  for (let i = 0; i <= segments; i++) {
    const t = i / segments;
    const u = 1 - t;
    const a = u * u * u;
    const b = 3 * u * u * t;
    const c = 3 * u * t * t;
    const d = t * t * t;
    out.push({ x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y });
  }
  return out;
}

function segmentsCross(a: Point, b: Point, c: Point, d: Point): boolean {
  const cross = (o: Point, p: Point, q: Point): number => (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  const onSegment = (o: Point, p: Point, q: Point): boolean =>
    Math.min(o.x, p.x) <= q.x && q.x <= Math.max(o.x, p.x) && Math.min(o.y, p.y) <= q.y && q.y <= Math.max(o.y, p.y);
  return (
    (d1 === 0 && onSegment(c, d, a)) ||
    (d2 === 0 && onSegment(c, d, b)) ||
    (d3 === 0 && onSegment(a, b, c)) ||
    (d4 === 0 && onSegment(a, b, d))
  );
}

function rectCorners(rect: Box): Point[] {
  return [
    { x: rect.x, y: rect.y },
    { x: rect.x + rect.w, y: rect.y },
    { x: rect.x + rect.w, y: rect.y + rect.h },
    { x: rect.x, y: rect.y + rect.h },
  ];
}

const inRect = (rect: Box, p: Point): boolean => p.x >= rect.x && p.x <= rect.x + rect.w && p.y >= rect.y && p.y <= rect.y + rect.h;

/** Whether the polyline crosses the rectangle or lies (partly) in it. */
export function polylineTouchesRect(points: readonly Point[], rect: Box, closed = false): boolean {
  if (points.some((p) => inRect(rect, p))) return true;
  const corners = rectCorners(rect);
  const count = closed ? points.length : points.length - 1;
  for (let i = 0; i < count; i++) {
    const a = points[i];
    const b = points[(i + 1) % points.length];
    for (let j = 0; j < 4; j++) if (segmentsCross(a, b, corners[j], corners[(j + 1) % 4])) return true;
  }
  return false;
}
