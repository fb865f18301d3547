// What the connector and eraser tools find under the pointer. Distances are given in screen pixels and counted
// in world units at the zoom.
import { SIDES, type CanvasEnd, type PenElement, type Side } from '../canvas/element';
import { containsPoint, effectiveBox, grow, pointOnSide, type Point } from '../canvas/geometry/box';
import { penPoints, penWidth } from '../canvas/geometry/hit-test';
import { distanceToPolyline } from '../canvas/geometry/polyline';
import type { CanvasScene } from '../canvas/geometry/scene';

const ATTACH_GROW_PX = 6;
const SIDE_REACH_PX = 14;
const ERASE_REACH_PX = 4;
const ERASE_STEP_PX = 4;
/** Two free ends closer than this (world units) make no connector. */
export const MIN_FREE_CONNECTOR = 6;

/** Where a connector end lands: the topmost element under the pointer (on its nearest side when close), or a point. */
export function connectorEndAt(scene: CanvasScene, p: Point, zoom: number, exclude?: string): CanvasEnd {
  const grown = ATTACH_GROW_PX / zoom;
  const ordered = scene.inDrawOrder();
  for (let i = ordered.length - 1; i >= 0; i--) {
    const element = ordered[i];
    if (element.type === 'connector' || element.type === 'pen' || element.type === 'frame' || element.id === exclude) continue;
    const box = effectiveBox(element, scene.heights);
    if (!containsPoint(grow(box, grown), p)) continue;
    let best: { side: Side; distance: number } | null = null;
    for (const side of SIDES) {
      const mid = pointOnSide(box, side);
      const distance = Math.hypot(mid.x - p.x, mid.y - p.y);
      if (!best || distance < best.distance) best = { side, distance };
    }
    return best && best.distance <= SIDE_REACH_PX / zoom ? { id: element.id, side: best.side } : { id: element.id };
  }
  return { x: Math.round(p.x), y: Math.round(p.y) };
}

/** A connector is made unless both ends are free and nearly on one point. */
export function makesConnector(from: CanvasEnd, to: CanvasEnd): boolean {
  if ('id' in from || 'id' in to) return true;
  return Math.hypot(to.x - from.x, to.y - from.y) >= MIN_FREE_CONNECTOR;
}

/** The pen strokes the eraser touches moving from a to b: points at most 4 screen pixels apart along the way. */
export function strokesErased(pens: readonly PenElement[], a: Point, b: Point, zoom: number): string[] {
  const length = Math.hypot(b.x - a.x, b.y - a.y) * zoom;
  const steps = Math.max(1, Math.ceil(length / ERASE_STEP_PX));
  const reach = ERASE_REACH_PX / zoom;
  const hit: string[] = [];
  for (const pen of pens) {
    const line = penPoints(pen);
    const width = penWidth(pen);
    for (let i = 0; i <= steps; i++) {
      const p = { x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps };
      if (distanceToPolyline(p, line) <= reach + width / 2) {
        hit.push(pen.id);
        break;
      }
    }
  }
  return hit;
}
