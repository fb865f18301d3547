// Reshaping an elbow by dragging one of its segments: the segments between the stubs are the route's lanes.
import type { ConnectorElement, ConnectorRoute, RouteLane } from '../element';
import { MAX_ROUTE_LANES } from '../element';
import { centerOf, type Point } from './box';
import { connectorEnds, connectorPath, type ConnectorPath } from './connector-path';
import { autoElbowPath } from './elbow';
import { attachedBox, resolveSides, type EndTargets, type Ports } from './ports';

const SAME = 0.01;

/** A segment's lane: a vertical segment is a lane at its x, a horizontal one at its y. */
function laneOf(a: Point, b: Point): RouteLane {
  return Math.abs(a.x - b.x) < 1e-9 ? { d: 'v', at: a.x } : { d: 'h', at: a.y };
}

function innerLanes(path: ConnectorPath): RouteLane[] {
  const lanes: RouteLane[] = [];
  for (let i = 1; i < path.points.length - 2; i++) lanes.push(laneOf(path.points[i], path.points[i + 1]));
  return lanes;
}

/** Lanes two apart that land on one position fold together with the lane between them. */
function collapse(lanes: RouteLane[]): RouteLane[] {
  const out = [...lanes];
  for (let i = 0; i + 2 < out.length; ) {
    if (Math.abs(out[i].at - out[i + 2].at) < SAME) out.splice(i + 1, 2);
    else i++;
  }
  // Neighbours along one axis (a lane dragged onto the path's first axis) become one.
  for (let i = 0; i + 1 < out.length; ) {
    if (out[i].d === out[i + 1].d) out.splice(i, 1);
    else i++;
  }
  return out;
}

const samePath = (a: readonly Point[], b: readonly Point[]): boolean =>
  a.length === b.length && a.every((p, i) => Math.abs(p.x - b[i].x) <= SAME && Math.abs(p.y - b[i].y) <= SAME);

/**
 * The route after dragging segment `index` to `position`: a new route, the current one (no change possible), or
 * null when the result is what the automatic router draws anyway.
 */
export function dragSegment(
  connector: ConnectorElement,
  index: number,
  position: number,
  targets: EndTargets,
  ports: Ports,
): ConnectorRoute | null | undefined {
  const path = connectorPath(connector, targets, ports);
  const segments = path.points.length - 1;
  if (connector.mode !== 'elbow' || index < 0 || index >= segments) return connector.route;
  const dragged: RouteLane = { ...laneOf(path.points[index], path.points[index + 1]), at: position };
  let lanes = innerLanes(path);
  if (index === 0) lanes = [dragged, ...lanes];
  else if (index === segments - 1) lanes = [...lanes, dragged];
  else lanes[index - 1] = dragged;
  lanes = collapse(lanes);
  if (lanes.length > MAX_ROUTE_LANES) return connector.route;
  const sides = resolveSides(connector, targets);
  const route: ConnectorRoute = { lanes };
  if (sides.from) route.from = sides.from;
  if (sides.to) route.to = sides.to;
  if (lanes.length === 0) return null;
  const routed = connectorPath({ ...connector, route }, targets, ports);
  const [start, end] = connectorEnds({ ...connector, route: undefined }, targets, ports);
  const automatic = autoElbowPath(start, end, ports.offsets.get(connector.id) ?? 0);
  return samePath(routed.points, automatic) ? null : route;
}

export interface SnapTargets {
  /** The axis the segment moves along: "x" for a vertical segment, "y" for a horizontal one. */
  axis: 'x' | 'y';
  positions: number[];
}

export function segmentSnapTargets(
  connector: ConnectorElement,
  index: number,
  targets: EndTargets,
  ports: Ports,
): SnapTargets | null {
  const path = connectorPath(connector, targets, ports);
  if (index < 0 || index >= path.points.length - 1) return null;
  const lane = laneOf(path.points[index], path.points[index + 1]);
  const axis = lane.d === 'v' ? 'x' : 'y';
  const positions = [path.start[axis], path.end[axis]];
  for (const end of [connector.from, connector.to]) {
    const box = attachedBox(end, targets);
    if (box) positions.push(centerOf(box)[axis]);
  }
  innerLanes(path).forEach((other, i) => {
    if (i !== index - 1 && other.d === lane.d) positions.push(other.at);
  });
  return { axis, positions };
}

/** The nearest target within `distance` of `value`, or the value itself. */
export function snapTo(value: number, positions: readonly number[], distance: number): number {
  let best = value;
  let bestDistance = distance;
  for (const position of positions) {
    const d = Math.abs(position - value);
    if (d <= bestDistance) {
      best = position;
      bestDistance = d;
    }
  }
  return best;
}
