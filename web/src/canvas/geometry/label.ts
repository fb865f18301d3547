// Connector labels: where the label sits along the path and the box it takes.
import { LABEL_SIZE_PX, type CanvasSize } from '../element';
import type { Box, Point } from './box';
import type { ConnectorPath } from './connector-path';
import { fractionNearest, pointAtFraction } from './polyline';

const LABEL_PADDING = 8;

/** Measures a text at a font size in pixels; the view passes its own, measured in the page. */
export type TextMeasure = (text: string, fontSize: number) => { w: number; h: number };

// Without a page to measure in (edits in the worker, tests), an average glyph is a little over half the font size.
export const estimateText: TextMeasure = (text, fontSize) => {
  const lines = text.split('\n');
  const longest = Math.max(...lines.map((line) => [...line].length));
  return { w: longest * fontSize * 0.55, h: lines.length * fontSize * 1.25 };
};

/** The label's box, grown by 8 and centred on the point at `position` of the path length; null for a blank label. */
export function labelBox(
  path: ConnectorPath,
  label: string,
  size: CanvasSize,
  position: number,
  measure: TextMeasure = estimateText,
): Box | null {
  if (label.trim() === '') return null;
  const measured = measure(label, LABEL_SIZE_PX[size]);
  const w = measured.w + 2 * LABEL_PADDING;
  const h = measured.h + 2 * LABEL_PADDING;
  const centre = pointAtFraction(path.points, position);
  return { x: centre.x - w / 2, y: centre.y - h / 2, w, h };
}

/** The fraction of the path length at the point of the path nearest to `point`. */
export function labelFraction(path: ConnectorPath, point: Point): number {
  return fractionNearest(path.points, point);
}
