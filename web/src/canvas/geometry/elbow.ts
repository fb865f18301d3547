// Elbow connectors: automatic orthogonal routing around the two end boxes, and hand-shaped routes made of lanes.
//
// Automatic: both ends get a short stub out of their side; between the stub points a few candidate paths are
// tried (middle x, middle y, the two single corners, detours around the pair's bounds), the invalid ones dropped
// and the cheapest kept, where every bend costs as much as 40 units of length.
import type { RouteLane, Side } from '../element';
import { grow, samePoint, strictlyInside, union, type Box, type Point } from './box';

export const DEFAULT_STUB = 24;
const CLOSE_GAP = 48;
const OBSTACLE_MARGIN = 8;
const DETOUR = 24;
const BEND_COST = 40;
const LANE_DETOUR = 32;

export interface ElbowEnd {
  point: Point;
  /** Outward direction: the side's vector, or the dominant axis towards the other end for a free end. */
  dir: Point;
  /** The element's box and side when attached. */
  box: Box | null;
  side: Side | null;
}

function edgeOf(box: Box, side: Side): number {
  switch (side) {
    case 'top':
      return box.y;
    case 'bottom':
      return box.y + box.h;
    case 'left':
      return box.x;
    case 'right':
      return box.x + box.w;
  }
}

/** Two ends facing each other a little apart share the gap; every other stub is 24. */
export function stubLength(start: ElbowEnd, end: ElbowEnd): number {
  if (!start.box || !end.box || !start.side || !end.side) return DEFAULT_STUB;
  if (start.dir.x !== -end.dir.x || start.dir.y !== -end.dir.y) return DEFAULT_STUB;
  const sign = start.dir.x !== 0 ? start.dir.x : start.dir.y;
  const gap = sign * (edgeOf(end.box, end.side) - edgeOf(start.box, start.side));
  return gap > 0 && gap < CLOSE_GAP ? gap / 2 : DEFAULT_STUB;
}

/** The stub point: `stub` outside the box side (or the free point), level with the end point. */
export function stubPoint(end: ElbowEnd, stub: number): Point {
  if (!end.box || !end.side) return { x: end.point.x + end.dir.x * stub, y: end.point.y + end.dir.y * stub };
  const edge = edgeOf(end.box, end.side);
  return end.dir.x !== 0 ? { x: edge + end.dir.x * stub, y: end.point.y } : { x: end.point.x, y: edge + end.dir.y * stub };
}

/** Repeated points and the middle point of three in a line go. */
export function simplifyPath(points: readonly Point[]): Point[] {
  const deduplicated: Point[] = [];
  for (const p of points) if (deduplicated.length === 0 || !samePoint(deduplicated[deduplicated.length - 1], p)) deduplicated.push(p);
  const out: Point[] = [];
  for (const p of deduplicated) {
    while (out.length >= 2) {
      const a = out[out.length - 2];
      const b = out[out.length - 1];
      const collinear = (Math.abs(a.x - b.x) < 1e-9 && Math.abs(b.x - p.x) < 1e-9) || (Math.abs(a.y - b.y) < 1e-9 && Math.abs(b.y - p.y) < 1e-9);
      if (!collinear) break;
      out.pop();
    }
    out.push(p);
  }
  return out;
}

function direction(a: Point, b: Point): Point | null {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  if (Math.abs(dx) < 1e-9 && Math.abs(dy) < 1e-9) return null;
  if (Math.abs(dx) >= 1e-9 && Math.abs(dy) >= 1e-9) return { x: NaN, y: NaN };
  return { x: Math.sign(dx), y: Math.sign(dy) };
}

function segmentCrossesBox(a: Point, b: Point, box: Box): boolean {
  if (Math.abs(a.y - b.y) < 1e-9) {
    if (!(a.y > box.y && a.y < box.y + box.h)) return false;
    return Math.max(a.x, b.x) > box.x && Math.min(a.x, b.x) < box.x + box.w;
  }
  if (!(a.x > box.x && a.x < box.x + box.w)) return false;
  return Math.max(a.y, b.y) > box.y && Math.min(a.y, b.y) < box.y + box.h;
}

/** The candidate path [start, l, …, u, end] against the rules of a valid elbow. */
function isValid(path: readonly Point[], start: ElbowEnd, end: ElbowEnd, obstacles: readonly Box[]): boolean {
  const last = path.length - 1;
  let previous: Point | null = null;
  for (let i = 0; i < last; i++) {
    const d = direction(path[i], path[i + 1]);
    if (d === null) continue;
    if (Number.isNaN(d.x)) return false;
    if (i === 0 && (d.x !== start.dir.x || d.y !== start.dir.y)) return false;
    if (i === last - 1 && (d.x !== -end.dir.x || d.y !== -end.dir.y)) return false;
    if (previous && previous.x === -d.x && previous.y === -d.y) return false;
    previous = d;
    const isStub = i === 0 || i === last - 1;
    if (!isStub && obstacles.some((box) => segmentCrossesBox(path[i], path[i + 1], box))) return false;
  }
  return !obstacles.some((box) => strictlyInside(box, path[1]) || strictlyInside(box, path[last - 1]));
}

function cost(points: readonly Point[]): number {
  let length = 0;
  for (let i = 1; i < points.length; i++) length += Math.abs(points[i].x - points[i - 1].x) + Math.abs(points[i].y - points[i - 1].y);
  return length + BEND_COST * (points.length - 2);
}

/** The cheapest valid automatic elbow with parallel offset `offset`, or null when no candidate is valid. */
export function automaticElbow(start: ElbowEnd, end: ElbowEnd, offset: number): Point[] | null {
  const stub = stubLength(start, end);
  const l = stubPoint(start, stub);
  const u = stubPoint(end, stub);
  const obstacles = [start.box, end.box].filter((box): box is Box => box !== null).map((box) => grow(box, OBSTACLE_MARGIN));
  const extents = [start.box ?? { ...l, w: 0, h: 0 }, end.box ?? { ...u, w: 0, h: 0 }];
  const p = union(extents)!;
  // Offsets keep their sense on paths running down-left or up-right, so parallel connectors stay apart.
  const m = (u.x - l.x) * (u.y - l.y) < 0 ? -1 : 1;
  const midX = (l.x + u.x) / 2 + offset * m;
  const midY = (l.y + u.y) / 2 + offset * m;
  const throughX = (x: number): Point[] => [{ x, y: l.y }, { x, y: u.y }];
  const throughY = (y: number): Point[] => [{ x: l.x, y }, { x: u.x, y }];
  const middles: Point[][] = [
    throughX(midX),
    throughY(midY),
    [{ x: u.x, y: l.y }],
    [{ x: l.x, y: u.y }],
    throughX(p.x - DETOUR + offset),
    throughX(p.x + p.w + DETOUR + offset),
    throughY(p.y - DETOUR + offset),
    throughY(p.y + p.h + DETOUR + offset),
  ];
  let best: Point[] | null = null;
  let bestCost = Infinity;
  for (const middle of middles) {
    const candidate = [start.point, l, ...middle, u, end.point];
    if (!isValid(candidate, start, end, obstacles)) continue;
    const simplified = simplifyPath(candidate);
    const candidateCost = cost(simplified);
    if (candidateCost < bestCost) {
      best = simplified;
      bestCost = candidateCost;
    }
  }
  return best;
}

/** The last resort: one or two bends with no stubs and no avoidance. */
export function simpleElbow(start: ElbowEnd, end: ElbowEnd): Point[] {
  const a = start.point;
  const b = end.point;
  const startHorizontal = start.dir.x !== 0;
  const endHorizontal = end.dir.x !== 0;
  if (startHorizontal && endHorizontal) {
    const x = (a.x + b.x) / 2;
    return simplifyPath([a, { x, y: a.y }, { x, y: b.y }, b]);
  }
  if (!startHorizontal && !endHorizontal) {
    const y = (a.y + b.y) / 2;
    return simplifyPath([a, { x: a.x, y }, { x: b.x, y }, b]);
  }
  return simplifyPath([a, startHorizontal ? { x: b.x, y: a.y } : { x: a.x, y: b.y }, b]);
}

export function autoElbowPath(start: ElbowEnd, end: ElbowEnd, offset: number): Point[] {
  return automaticElbow(start, end, offset) ?? (offset !== 0 ? automaticElbow(start, end, 0) : null) ?? simpleElbow(start, end);
}

const onLane = (lane: RouteLane, from: Point): Point => (lane.d === 'v' ? { x: lane.at, y: from.y } : { x: from.x, y: lane.at });

/**
 * The points that take a stub onto a lane. A lane across the stub's axis is met straight ahead, or, when it lies
 * behind the stub, by a detour 32 beyond the box on the side nearer `toward`; a lane along the stub's axis is met by
 * one step across.
 */
function connectToLane(end: ElbowEnd, stub: Point, lane: RouteLane, toward: Point): Point[] {
  const horizontalStub = end.dir.x !== 0;
  const across = horizontalStub === (lane.d === 'v');
  if (!across) return [onLane(lane, stub)];
  const ahead = horizontalStub ? (lane.at - stub.x) * end.dir.x >= 0 : (lane.at - stub.y) * end.dir.y >= 0;
  if (ahead) return [onLane(lane, stub)];
  const box = end.box ?? { ...stub, w: 0, h: 0 };
  if (horizontalStub) {
    const above = box.y - LANE_DETOUR;
    const below = box.y + box.h + LANE_DETOUR;
    const y = Math.abs(toward.y - above) <= Math.abs(toward.y - below) ? above : below;
    return [{ x: stub.x, y }, { x: lane.at, y }];
  }
  const left = box.x - LANE_DETOUR;
  const right = box.x + box.w + LANE_DETOUR;
  const x = Math.abs(toward.x - left) <= Math.abs(toward.x - right) ? left : right;
  return [{ x, y: stub.y }, { x, y: lane.at }];
}

function laneCrossing(a: RouteLane, b: RouteLane): Point {
  return a.d === 'v' ? { x: a.at, y: b.at } : { x: b.at, y: a.at };
}

/** A hand-shaped elbow through its lanes, from stub to stub. */
export function routedElbowPath(start: ElbowEnd, end: ElbowEnd, lanes: readonly RouteLane[]): Point[] {
  const stub = stubLength(start, end);
  const l = stubPoint(start, stub);
  const u = stubPoint(end, stub);
  const crossings: Point[] = [];
  for (let i = 0; i + 1 < lanes.length; i++) crossings.push(laneCrossing(lanes[i], lanes[i + 1]));
  const first = lanes[0];
  const last = lanes[lanes.length - 1];
  const entry = connectToLane(start, l, first, crossings[0] ?? u);
  const exit = connectToLane(end, u, last, crossings[crossings.length - 1] ?? l).reverse();
  return simplifyPath([start.point, l, ...entry, ...crossings, ...exit, u, end.point]);
}
