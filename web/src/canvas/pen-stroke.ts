// Freehand strokes are stored simplified: a long scribble must not grow the page document without bound.
// Ramer–Douglas–Peucker with a tolerance that doubles until the stroke fits, else even sampling.
import type { PenSize } from './element';

export const MAX_STROKE_POINTS = 2000;
const TOLERANCE_DOUBLINGS = 24;

export interface StrokeInput {
  /** Recorded points in canvas units: x, y, pressure, three numbers per point. */
  points: readonly number[];
  size: PenSize;
  highlighter?: boolean;
  /** The starting tolerance of the simplification, in canvas units. */
  tolerance?: number;
}

export interface SimplifiedStroke {
  x: number;
  y: number;
  w: number;
  h: number;
  /** Relative to (x, y), three numbers per point. */
  points: number[];
}

type Point3 = [number, number, number];

/** Indexes kept by RDP; iterative, so a stroke of a million points cannot overflow the stack. */
function rdp(points: readonly Point3[], tolerance: number): Point3[] {
  if (points.length <= 2) return [...points];
  const keep = new Uint8Array(points.length);
  keep[0] = 1;
  keep[points.length - 1] = 1;
  const limit = tolerance * tolerance;
  const stack: [number, number][] = [[0, points.length - 1]];
  while (stack.length > 0) {
    const [first, last] = stack.pop()!;
    const [ax, ay] = points[first];
    const dx = points[last][0] - ax;
    const dy = points[last][1] - ay;
    const lengthSquared = dx * dx + dy * dy;
    let farthest = -1;
    let farthestSquared = limit;
    // Squared distances to the segment: the square root would cost more than the whole comparison.
    for (let i = first + 1; i < last; i++) {
      const px = points[i][0] - ax;
      const py = points[i][1] - ay;
      const t = lengthSquared === 0 ? 0 : Math.max(0, Math.min(1, (px * dx + py * dy) / lengthSquared));
      const ex = px - t * dx;
      const ey = py - t * dy;
      const d = ex * ex + ey * ey;
      if (d > farthestSquared) {
        farthestSquared = d;
        farthest = i;
      }
    }
    if (farthest < 0) continue;
    keep[farthest] = 1;
    stack.push([first, farthest], [farthest, last]);
  }
  return points.filter((_, i) => keep[i] === 1);
}

function sampleEvenly(points: readonly Point3[], count: number): Point3[] {
  const out: Point3[] = [];
  for (let i = 0; i < count; i++) out.push(points[Math.round((i * (points.length - 1)) / (count - 1))]);
  return out;
}

const round = (value: number, step: number): number => Math.round(value / step) * step;
const tenth = (value: number): number => Number(round(value, 0.1).toFixed(1));

/** The stroke's stored points and box; null when no point was recorded. */
export function simplifyStroke(input: StrokeInput): SimplifiedStroke | null {
  const raw: Point3[] = [];
  for (let i = 0; i + 2 < input.points.length; i += 3) {
    const [x, y, pressure] = [input.points[i], input.points[i + 1], input.points[i + 2]];
    if (Number.isFinite(x) && Number.isFinite(y)) raw.push([x, y, Number.isFinite(pressure) ? pressure : 0.5]);
  }
  if (raw.length === 0) return null;
  let tolerance = input.tolerance ?? 0.5;
  let kept = rdp(raw, tolerance);
  // Each pass starts from the points the last one kept, so a long stroke is not walked in full 25 times over.
  for (let i = 0; i < TOLERANCE_DOUBLINGS && kept.length > MAX_STROKE_POINTS; i++) {
    tolerance *= 2;
    kept = rdp(kept, tolerance);
  }
  if (kept.length > MAX_STROKE_POINTS) kept = sampleEvenly(kept, MAX_STROKE_POINTS);
  const rounded = kept.map(([x, y, p]): Point3 => [tenth(x), tenth(y), Number(Math.min(1, Math.max(0, p)).toFixed(2))]);
  // The box holds the whole drawn line, which is three times wider for a highlighter.
  const half = (input.size * (input.highlighter ? 3 : 1)) / 2;
  const xs = rounded.map((p) => p[0]);
  const ys = rounded.map((p) => p[1]);
  const x = tenth(Math.min(...xs) - half);
  const y = tenth(Math.min(...ys) - half);
  const w = tenth(Math.max(...xs) + half - x);
  const h = tenth(Math.max(...ys) + half - y);
  return { x, y, w, h, points: rounded.flatMap(([px, py, p]) => [tenth(px - x), tenth(py - y), p]) };
}
