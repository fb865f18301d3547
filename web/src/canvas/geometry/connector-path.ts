// The drawn path of a connector (straight, curved or elbow), its SVG text and its arrowheads.
import { isAttached, type ArrowKind, type CanvasEnd, type ConnectorElement, type Side } from '../element';
import { centerOf, pointOnSide, SIDE_VECTORS, type Box, type Point } from './box';
import { autoElbowPath, routedElbowPath, type ElbowEnd } from './elbow';
import { sampleCubic } from './polyline';
import { portKey, resolveSides, routeInForce, type EndTargets, type Ports } from './ports';

export interface ConnectorPath {
  start: Point;
  end: Point;
  /** The polyline drawn; a curve's samples. */
  points: Point[];
  /** Start, two control points, end: curves only. */
  curve?: [Point, Point, Point, Point];
  startDir: Point;
  endDir: Point;
}

export const CURVE_SEGMENTS = 32;
const MIN_CONTROL = 30;

export const EMPTY_PORTS: Ports = { ends: new Map(), offsets: new Map() };

function towards(from: Point, to: Point): Point {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (dx === 0 && dy === 0) return { x: 1, y: 0 };
  return Math.abs(dx) >= Math.abs(dy) ? { x: Math.sign(dx), y: 0 } : { x: 0, y: Math.sign(dy) };
}

interface ResolvedEnd {
  point: Point;
  box: Box | null;
  side: Side | null;
}

function resolveEnd(
  connector: ConnectorElement,
  which: 'from' | 'to',
  side: Side | null,
  targets: Pick<EndTargets, 'boxOf'>,
  ports: Ports,
): ResolvedEnd {
  const end: CanvasEnd = connector[which];
  if (!isAttached(end)) return { point: { x: end.x, y: end.y }, box: null, side: null };
  const box = targets.boxOf(end.id);
  // An end whose element is gone is drawn where the connector last was, until an edit frees it.
  if (!box || side === null) return { point: centerOf(connector), box: null, side: null };
  const port = ports.ends.get(portKey(connector.id, which));
  return { point: port && port.side === side ? port.point : pointOnSide(box, side), box, side };
}

/** Both ends of the connector, with their boxes, sides and outward directions. */
export function connectorEnds(
  connector: ConnectorElement,
  targets: Pick<EndTargets, 'boxOf'>,
  ports: Ports = EMPTY_PORTS,
): [ElbowEnd, ElbowEnd] {
  const sides = resolveSides(connector, targets);
  const from = resolveEnd(connector, 'from', sides.from, targets, ports);
  const to = resolveEnd(connector, 'to', sides.to, targets, ports);
  return [
    { ...from, dir: from.side ? SIDE_VECTORS[from.side] : towards(from.point, to.point) },
    { ...to, dir: to.side ? SIDE_VECTORS[to.side] : towards(to.point, from.point) },
  ];
}

function endIds(connector: ConnectorElement): [string, string] {
  const id = (end: CanvasEnd): string => (isAttached(end) ? end.id : '');
  return [id(connector.from), id(connector.to)];
}

export function connectorPath(
  connector: ConnectorElement,
  targets: Pick<EndTargets, 'boxOf'>,
  ports: Ports = EMPTY_PORTS,
): ConnectorPath {
  const [start, end] = connectorEnds(connector, targets, ports);
  const offset = ports.offsets.get(connector.id) ?? 0;
  const base = { start: start.point, end: end.point, startDir: start.dir, endDir: end.dir };
  if (connector.mode === 'straight') return { ...base, points: [start.point, end.point] };
  if (connector.mode === 'curve') {
    const curve = curveOf(start, end, offset, connector);
    return { ...base, points: sampleCubic(curve, CURVE_SEGMENTS), curve };
  }
  if (routeInForce(connector, targets)) return { ...base, points: routedElbowPath(start, end, connector.route!.lanes) };
  return { ...base, points: autoElbowPath(start, end, offset) };
}

function curveOf(start: ElbowEnd, end: ElbowEnd, offset: number, connector: ConnectorElement): [Point, Point, Point, Point] {
  const a = start.point;
  const b = end.point;
  const distance = Math.hypot(b.x - a.x, b.y - a.y);
  const t = Math.max(MIN_CONTROL, 0.4 * distance);
  const [fromId, toId] = endIds(connector);
  // The sign follows the ids, so two connectors drawn in opposite directions between one pair still part.
  const sign = fromId <= toId ? 1 : -1;
  const normal = distance === 0 ? { x: 0, y: 0 } : { x: -(b.y - a.y) / distance, y: (b.x - a.x) / distance };
  const shift = { x: normal.x * offset * sign, y: normal.y * offset * sign };
  return [
    a,
    { x: a.x + start.dir.x * t + shift.x, y: a.y + start.dir.y * t + shift.y },
    { x: b.x + end.dir.x * t + shift.x, y: b.y + end.dir.y * t + shift.y },
    b,
  ];
}

function coordinate(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  return String(rounded === 0 ? 0 : rounded);
}

const pair = (p: Point): string => `${coordinate(p.x)} ${coordinate(p.y)}`;

export function connectorSvg(path: ConnectorPath): string {
  if (path.curve) {
    const [start, c1, c2, end] = path.curve;
    return `M ${pair(start)} C ${pair(c1)} ${pair(c2)} ${pair(end)}`;
  }
  const [first, ...rest] = path.points;
  return [`M ${pair(first)}`, ...rest.map((p) => `L ${pair(p)}`)].join(' ');
}

export type Arrowhead = null | { dot: Point; radius: number } | { points: [Point, Point, Point] };

/** An arrowhead at `tip`, pointing along `direction` (a unit vector towards the tip). */
export function arrowhead(kind: ArrowKind, tip: Point, direction: Point, size: number): Arrowhead {
  if (kind === 'none') return null;
  if (kind === 'dot') return { dot: tip, radius: size / 2 };
  const base = { x: tip.x - direction.x * size, y: tip.y - direction.y * size };
  const n = { x: -direction.y, y: direction.x };
  return {
    points: [
      { x: base.x + (n.x * size) / 2, y: base.y + (n.y * size) / 2 },
      tip,
      { x: base.x - (n.x * size) / 2, y: base.y - (n.y * size) / 2 },
    ],
  };
}
