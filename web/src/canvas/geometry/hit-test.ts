// What a click or a marquee finds. Tolerances are in canvas units; the view converts pixels by the zoom.
import { compareDrawOrder } from '../draw-order';
import type { CanvasElement, ConnectorElement, FrameElement, PenElement, ShapeElement } from '../element';
import { containsBox, containsPoint, effectiveBox, grow, intersects, NO_SIZES, type Box, type MeasuredSizes, type Point } from './box';
import { labelBox } from './label';
import { insideShape, outlinePolygon } from './outline';
import { distanceToPolyline, polylineTouchesRect } from './polyline';
import { FRAME_TITLE_BAND, type CanvasScene } from './scene';

const CANDIDATE_MARGIN = 12;
const OUTLINE_SLACK = 4;
const FRAME_TITLE_MAX_WIDTH = 240;

export function frameTitleBar(box: Box): Box {
  return { x: box.x, y: box.y - FRAME_TITLE_BAND, w: Math.min(box.w, FRAME_TITLE_MAX_WIDTH), h: FRAME_TITLE_BAND };
}

/** A stroke's centre line in canvas units. */
export function penPoints(pen: PenElement): Point[] {
  const out: Point[] = [];
  for (let i = 0; i < pen.points.length; i += 3) out.push({ x: pen.x + pen.points[i], y: pen.y + pen.points[i + 1] });
  return out;
}

/** A stroke's drawn width: a highlighter is three times as wide. */
export const penWidth = (pen: PenElement): number => pen.size * (pen.highlighter ? 3 : 1);

function hitsFrame(frame: FrameElement, box: Box, p: Point, tolerance: number): boolean {
  if (containsPoint(grow(frameTitleBar(box), tolerance), p)) return true;
  return distanceToPolyline(p, outlinePolygon('rect', box), true) <= tolerance + OUTLINE_SLACK;
}

function hitsShape(shape: ShapeElement, box: Box, p: Point, tolerance: number): boolean {
  const distance = distanceToPolyline(p, outlinePolygon(shape.shape, box), true);
  if (shape.fill !== 'none') return insideShape(shape.shape, box, p) || distance <= tolerance;
  return distance <= tolerance + OUTLINE_SLACK + shape.strokeWidth / 2;
}

function hitsConnector(scene: CanvasScene, connector: ConnectorElement, p: Point, tolerance: number): boolean {
  const path = scene.pathOf(connector.id);
  if (!path) return false;
  if (distanceToPolyline(p, path.points) <= tolerance + connector.strokeWidth / 2) return true;
  const label = labelBox(path, connector.label, connector.labelSize, connector.labelPos, scene.measure);
  return label !== null && containsPoint(label, p);
}

function hits(scene: CanvasScene, element: CanvasElement, p: Point, tolerance: number): boolean {
  const box = effectiveBox(element, scene.heights);
  switch (element.type) {
    case 'frame':
      return hitsFrame(element, box, p, tolerance);
    case 'shape':
      return hitsShape(element, box, p, tolerance);
    case 'connector':
      return hitsConnector(scene, element, p, tolerance);
    case 'pen':
      return distanceToPolyline(p, penPoints(element)) <= tolerance + penWidth(element) / 2;
    default:
      return containsPoint(grow(box, tolerance), p);
  }
}

/** The topmost element under the point, or null. */
export function hitTest(scene: CanvasScene, point: Point, tolerance: number): CanvasElement | null {
  const reach = tolerance + CANDIDATE_MARGIN;
  const candidates = scene
    .query({ x: point.x - reach, y: point.y - reach, w: 2 * reach, h: 2 * reach })
    .map((id) => scene.elements.get(id)!)
    .sort(compareDrawOrder);
  for (let i = candidates.length - 1; i >= 0; i--) if (hits(scene, candidates[i], point, tolerance)) return candidates[i];
  return null;
}

function touches(scene: CanvasScene, element: CanvasElement, rect: Box): boolean {
  const box = effectiveBox(element, scene.heights);
  switch (element.type) {
    case 'pen':
      return polylineTouchesRect(penPoints(element), rect);
    case 'connector': {
      const path = scene.pathOf(element.id);
      if (!path) return false;
      const label = labelBox(path, element.label, element.labelSize, element.labelPos, scene.measure);
      return polylineTouchesRect(path.points, rect) || (label !== null && intersects(label, rect));
    }
    case 'frame':
      return crossesOutline(outlinePolygon('rect', box), rect) || intersects(frameTitleBar(box), rect);
    case 'shape':
      if (element.fill === 'none') return crossesOutline(outlinePolygon(element.shape, box), rect);
      return intersects(box, rect);
    default:
      return intersects(box, rect);
  }
}

/** The outline runs through the rectangle: a rectangle wholly inside an empty outline does not touch it. */
function crossesOutline(outline: Point[], rect: Box): boolean {
  return polylineTouchesRect(outline, rect, true);
}

export type MarqueeMode = 'contain' | 'touch';

/** The elements a selection rectangle takes, in draw order. */
export function marquee(scene: CanvasScene, rect: Box, mode: MarqueeMode): CanvasElement[] {
  const found: CanvasElement[] = [];
  for (const id of scene.query(rect)) {
    const element = scene.elements.get(id)!;
    const box = element.type === 'connector' ? scene.indexedBox(id)! : effectiveBox(element, scene.heights);
    if (mode === 'contain' ? containsBox(rect, box) : touches(scene, element, rect)) found.push(element);
  }
  return found.sort(compareDrawOrder);
}

/** The non-frame elements whose effective box lies wholly inside the frame's box. */
export function elementsInFrame(
  frame: FrameElement,
  elements: readonly CanvasElement[],
  sizes: MeasuredSizes = NO_SIZES,
): CanvasElement[] {
  const box = effectiveBox(frame, sizes);
  return elements.filter((element) => element.type !== 'frame' && containsBox(box, effectiveBox(element, sizes)));
}
