// A canvas scene: the elements, their measured sizes, a spatial index of their boxes and the connector ports.
// Ports and connector bounds depend on every element a connector touches, so they are worked out again on the
// first question after a change rather than on each change.
import type { CanvasElement, ConnectorElement, ShapeKind } from '../element';
import { compareDrawOrder } from '../draw-order';
import { boundsOfPoints, effectiveBox, NO_SIZES, union, type Box, type MeasuredSizes } from './box';
import { connectorPath, type ConnectorPath } from './connector-path';
import { labelBox, type TextMeasure, estimateText } from './label';
import { computePorts, type EndTargets, type Ports } from './ports';
import { CanvasSpatialIndex } from './spatial-index';

export const FRAME_TITLE_BAND = 28;

/** The bounds of a connector's path and label box. */
export function connectorBounds(connector: ConnectorElement, path: ConnectorPath, measure: TextMeasure = estimateText): Box {
  const boxes = [boundsOfPoints(path.points)!];
  const label = labelBox(path, connector.label, connector.labelSize, connector.labelPos, measure);
  if (label) boxes.push(label);
  return union(boxes)!;
}

export class CanvasScene implements EndTargets {
  readonly elements = new Map<string, CanvasElement>();
  readonly index = new CanvasSpatialIndex();
  private sizes: MeasuredSizes;
  private cachedPorts: Ports | null = null;
  private readonly paths = new Map<string, ConnectorPath>();
  private ordered: CanvasElement[] | null = null;

  constructor(
    elements: Iterable<CanvasElement> = [],
    sizes: MeasuredSizes = NO_SIZES,
    readonly measure: TextMeasure = estimateText,
  ) {
    this.sizes = sizes;
    for (const element of elements) this.set(element);
  }

  get heights(): MeasuredSizes {
    return this.sizes;
  }

  setSizes(sizes: MeasuredSizes): void {
    this.sizes = sizes;
    for (const element of this.elements.values()) this.indexElement(element);
    this.invalidate();
  }

  set(element: CanvasElement): void {
    const previous = this.elements.get(element.id);
    if (previous?.type === 'connector' && element.type !== 'connector') this.paths.delete(element.id);
    this.elements.set(element.id, element);
    this.indexElement(element);
    this.invalidate();
  }

  remove(id: string): void {
    this.elements.delete(id);
    this.paths.delete(id);
    this.index.remove(id);
    this.invalidate();
  }

  /** The effective box of an element connectors may attach to; null for a connector or a missing id. */
  boxOf(id: string): Box | null {
    const element = this.elements.get(id);
    return element && element.type !== 'connector' ? effectiveBox(element, this.sizes) : null;
  }

  shapeOf(id: string): ShapeKind | null {
    const element = this.elements.get(id);
    return element?.type === 'shape' ? element.shape : null;
  }

  get ports(): Ports {
    this.refresh();
    return this.cachedPorts!;
  }

  pathOf(id: string): ConnectorPath | null {
    this.refresh();
    return this.paths.get(id) ?? null;
  }

  /** Every element in draw order. */
  inDrawOrder(): CanvasElement[] {
    this.refresh();
    return this.ordered!;
  }

  /** Ids of the elements whose indexed box meets the rectangle. */
  query(rect: Box): string[] {
    this.refresh();
    return this.index.query(rect);
  }

  /** The box the index holds: frames with their title band, connectors by path and label. */
  indexedBox(id: string): Box | null {
    this.refresh();
    return this.index.boxOf(id);
  }

  private invalidate(): void {
    this.cachedPorts = null;
    this.ordered = null;
  }

  /** Boxes of other elements go in at once; connectors wait for the ports. */
  private indexElement(element: CanvasElement): void {
    if (element.type === 'connector') return;
    const box = effectiveBox(element, this.sizes);
    this.index.insert(
      element.id,
      element.type === 'frame' ? { x: box.x, y: box.y - FRAME_TITLE_BAND, w: box.w, h: box.h + FRAME_TITLE_BAND } : box,
    );
  }

  private refresh(): void {
    if (this.cachedPorts && this.ordered) return;
    const connectors = [...this.elements.values()].filter((e): e is ConnectorElement => e.type === 'connector');
    this.cachedPorts = computePorts(connectors, this);
    for (const connector of connectors) {
      const path = connectorPath(connector, this, this.cachedPorts);
      this.paths.set(connector.id, path);
      this.index.insert(connector.id, connectorBounds(connector, path, this.measure));
    }
    this.ordered = [...this.elements.values()].sort(compareDrawOrder);
  }
}
