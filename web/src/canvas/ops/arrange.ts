// Arranging elements: where each box goes for a grid, a row, a column, or a layered tree or flow along the
// connectors between them. Within a frame the boxes start inside its margin and the frame is fitted to them.
import type { FrameElement } from '../element';
import type { Box } from '../geometry/box';
import { layoutGraph, type Ranker } from '../diagram/layout';
import { ceil8 } from './grid';
import { FRAME_PADDING, fittedFrame } from './place';

export const ARRANGE_LAYOUTS = ['grid', 'row', 'column', 'tree', 'flow'] as const;
export type ArrangeLayout = (typeof ARRANGE_LAYOUTS)[number];

const GAP = 24;
const RANKERS: Record<'tree' | 'flow', Ranker> = { tree: 'tight-tree', flow: 'network-simplex' };

export interface ArrangeUnit extends Box {
  id: string;
}

/** Grid, row and column boxes in the units' order, from `origin`. */
function lined(units: readonly ArrangeUnit[], layout: 'grid' | 'row' | 'column', origin: { x: number; y: number }, columns: number): Map<string, Box> {
  const out = new Map<string, Box>();
  if (layout === 'grid') {
    const cellW = ceil8(Math.max(...units.map((u) => u.w))) + GAP;
    const cellH = ceil8(Math.max(...units.map((u) => u.h))) + GAP;
    units.forEach((unit, i) => {
      out.set(unit.id, { x: origin.x + (i % columns) * cellW, y: origin.y + Math.floor(i / columns) * cellH, w: unit.w, h: unit.h });
    });
    return out;
  }
  let cursor = layout === 'row' ? origin.x : origin.y;
  for (const unit of units) {
    out.set(unit.id, layout === 'row' ? { x: cursor, y: origin.y, w: unit.w, h: unit.h } : { x: origin.x, y: cursor, w: unit.w, h: unit.h });
    cursor += (layout === 'row' ? unit.w : unit.h) + GAP;
  }
  return out;
}

/**
 * Where each unit's box goes; with a frame, also the frame's fitted box. Throws the layered layout's error for a
 * graph it refuses.
 */
export function arrangeBoxes(
  units: readonly ArrangeUnit[],
  edges: readonly { from: string; to: string }[],
  layout: ArrangeLayout,
  direction: string,
  frame: FrameElement | null,
): { boxes: Map<string, Box>; frame: Box | null } {
  if (units.length === 0) return { boxes: new Map(), frame: null };
  const origin = frame
    ? { x: frame.x + FRAME_PADDING, y: frame.y + FRAME_PADDING }
    : { x: Math.min(...units.map((u) => u.x)), y: Math.min(...units.map((u) => u.y)) };
  let boxes: Map<string, Box>;
  if (layout === 'tree' || layout === 'flow') {
    const result = layoutGraph(units, edges, direction, { ranker: RANKERS[layout] });
    boxes = new Map([...result.nodes].map(([id, box]) => [id, { ...box, x: box.x + origin.x, y: box.y + origin.y }]));
  } else {
    const widest = ceil8(Math.max(...units.map((u) => u.w))) + GAP;
    const columns = frame ? Math.max(1, Math.floor((frame.w - 2 * FRAME_PADDING + GAP) / widest)) : Math.ceil(Math.sqrt(units.length));
    boxes = lined(units, layout, origin, columns);
  }
  return { boxes, frame: frame ? fittedFrame([...boxes.values()]) : null };
}
