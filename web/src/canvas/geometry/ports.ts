// Where connector ends meet their elements: the side each end takes, the spread of several ends on one side, and
// the parallel offset of connectors joining the same two elements.
import { isAttached, type CanvasEnd, type ConnectorElement, type ShapeKind, type Side } from '../element';
import { centerOf, OPPOSITE_SIDE, pointOnSide, type Box, type Point } from './box';
import { portOnOutline } from './outline';

/** The elements connector ends may attach to; null for a missing id or a connector. */
export interface EndTargets {
  boxOf(id: string): Box | null;
  shapeOf(id: string): ShapeKind | null;
}

export interface PortEnd {
  side: Side;
  point: Point;
  index: number;
  count: number;
}

export interface Ports {
  /** Key: connector id, ":", and "from" or "to". */
  ends: Map<string, PortEnd>;
  /** Connector id → parallel offset. */
  offsets: Map<string, number>;
}

export const PARALLEL_GAP = 12;

export const portKey = (connectorId: string, end: 'from' | 'to'): string => `${connectorId}:${end}`;

export function attachedBox(end: CanvasEnd, targets: Pick<EndTargets, 'boxOf'>): Box | null {
  return isAttached(end) ? targets.boxOf(end.id) : null;
}

/** Mode elbow with a route and both ends on existing elements: the hand-shaped path is drawn. */
export function routeInForce(connector: ConnectorElement, targets: Pick<EndTargets, 'boxOf'>): boolean {
  return (
    connector.mode === 'elbow' &&
    connector.route !== undefined &&
    attachedBox(connector.from, targets) !== null &&
    attachedBox(connector.to, targets) !== null
  );
}

/** The sides two boxes face each other by, when neither end names one. */
export function automaticSides(a: Box, b: Box): [Side, Side] {
  const dx = Math.max(a.x, b.x) - Math.min(a.x + a.w, b.x + b.w);
  const dy = Math.max(a.y, b.y) - Math.min(a.y + a.h, b.y + b.h);
  const ca = centerOf(a);
  const cb = centerOf(b);
  if (dx < 0 && dy < 0) return [nearestSide(a, cb), nearestSide(b, ca)];
  if (dx >= dy) return ca.x <= cb.x ? ['right', 'left'] : ['left', 'right'];
  return ca.y <= cb.y ? ['bottom', 'top'] : ['top', 'bottom'];
}

function nearestSide(box: Box, target: Point): Side {
  let best: Side = 'top';
  let bestDistance = Infinity;
  for (const side of ['top', 'right', 'bottom', 'left'] as const) {
    const mid = pointOnSide(box, side);
    const d = Math.hypot(mid.x - target.x, mid.y - target.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = side;
    }
  }
  return best;
}

function liesBeyond(box: Box, other: Box, side: Side): boolean {
  switch (side) {
    case 'top':
      return box.y + box.h <= other.y;
    case 'bottom':
      return box.y >= other.y + other.h;
    case 'left':
      return box.x + box.w <= other.x;
    case 'right':
      return box.x >= other.x + other.w;
  }
}

/** The box of an end for side choice: its element's, or its free point. */
function endExtent(end: CanvasEnd, targets: Pick<EndTargets, 'boxOf'>, fallback: Point): Box | null {
  if (isAttached(end)) return targets.boxOf(end.id);
  return Number.isFinite(end.x) ? { x: end.x, y: end.y, w: 0, h: 0 } : { ...fallback, w: 0, h: 0 };
}

/** The side of each attached end that resolves to an element; null for the others. */
export function resolveSides(
  connector: ConnectorElement,
  targets: Pick<EndTargets, 'boxOf'>,
): { from: Side | null; to: Side | null } {
  const fromBox = attachedBox(connector.from, targets);
  const toBox = attachedBox(connector.to, targets);
  const inForce = routeInForce(connector, targets);
  const given = (end: CanvasEnd, routeSide: Side | undefined, box: Box | null): Side | null => {
    if (!box || !isAttached(end)) return null;
    return end.side ?? (inForce ? (routeSide ?? null) : null);
  };
  let from = given(connector.from, connector.route?.from, fromBox);
  let to = given(connector.to, connector.route?.to, toBox);
  const centre = centerOf(connector);
  const fromExtent = endExtent(connector.from, targets, centre);
  const toExtent = endExtent(connector.to, targets, centre);
  const automatic = fromExtent && toExtent ? automaticSides(fromExtent, toExtent) : null;
  if (fromBox && from === null) {
    from = to !== null && toBox && liesBeyond(fromBox, toBox, to) ? OPPOSITE_SIDE[to] : (automatic?.[0] ?? 'right');
  }
  if (toBox && to === null) {
    const fromGiven = given(connector.from, connector.route?.from, fromBox);
    to =
      fromGiven !== null && fromBox && liesBeyond(toBox, fromBox, fromGiven) ? OPPOSITE_SIDE[fromGiven] : (automatic?.[1] ?? 'left');
  }
  return { from, to };
}

/** Where the other end of a connector is, for ordering ends along a side. */
function otherEndPosition(connector: ConnectorElement, which: 'from' | 'to', targets: Pick<EndTargets, 'boxOf'>): Point {
  const other = which === 'from' ? connector.to : connector.from;
  if (!isAttached(other)) return other;
  const box = targets.boxOf(other.id);
  return box ? centerOf(box) : centerOf(connector);
}

interface PendingEnd {
  key: string;
  connectorId: string;
  which: 'from' | 'to';
  position: number;
}

export function computePorts(connectors: readonly ConnectorElement[], targets: EndTargets): Ports {
  const groups = new Map<string, { elementId: string; side: Side; ends: PendingEnd[] }>();
  for (const connector of connectors) {
    const sides = resolveSides(connector, targets);
    for (const which of ['from', 'to'] as const) {
      const end = connector[which];
      const side = sides[which];
      if (!isAttached(end) || side === null) continue;
      const other = otherEndPosition(connector, which, targets);
      const groupKey = `${end.id}\u0000${side}`;
      let group = groups.get(groupKey);
      if (!group) groups.set(groupKey, (group = { elementId: end.id, side, ends: [] }));
      group.ends.push({
        key: portKey(connector.id, which),
        connectorId: connector.id,
        which,
        position: side === 'top' || side === 'bottom' ? other.x : other.y,
      });
    }
  }
  const ends = new Map<string, PortEnd>();
  for (const { elementId, side, ends: pending } of groups.values()) {
    const box = targets.boxOf(elementId)!;
    const shape = targets.shapeOf(elementId);
    pending.sort(
      (a, b) =>
        a.position - b.position ||
        (a.connectorId < b.connectorId ? -1 : a.connectorId > b.connectorId ? 1 : 0) ||
        (a.which === b.which ? 0 : a.which === 'from' ? -1 : 1),
    );
    const count = pending.length;
    pending.forEach((end, index) => {
      let point = pointOnSide(box, side, 0.25 + (0.5 * (index + 0.5)) / count);
      if (count > 1 && shape) point = portOnOutline(shape, box, side, point);
      ends.set(end.key, { side, point, index, count });
    });
  }
  return { ends, offsets: parallelOffsets(connectors, targets) };
}

function parallelOffsets(connectors: readonly ConnectorElement[], targets: Pick<EndTargets, 'boxOf'>): Map<string, number> {
  const pairs = new Map<string, string[]>();
  for (const connector of connectors) {
    const { from, to } = connector;
    if (!isAttached(from) || !isAttached(to) || !targets.boxOf(from.id) || !targets.boxOf(to.id)) continue;
    const pair = from.id < to.id ? `${from.id}\u0000${to.id}` : `${to.id}\u0000${from.id}`;
    const list = pairs.get(pair);
    if (list) list.push(connector.id);
    else pairs.set(pair, [connector.id]);
  }
  const offsets = new Map<string, number>();
  for (const ids of pairs.values()) {
    if (ids.length < 2) continue;
    ids.sort();
    ids.forEach((id, k) => offsets.set(id, (k - (ids.length - 1) / 2) * PARALLEL_GAP));
  }
  return offsets;
}
