// Snapping a moved selection to the lines of the elements around it.
import type { Box } from '../canvas/geometry/box';

export const SNAP_PX = 6;
export const SNAP_MARGIN_PX = 64;

export interface Guide {
  axis: 'x' | 'y';
  /** The line's place on its axis. */
  at: number;
  from: number;
  to: number;
}

export interface SnappedMove {
  dx: number;
  dy: number;
  guides: Guide[];
}

const lines = (box: Box, axis: 'x' | 'y'): number[] =>
  axis === 'x' ? [box.x, box.x + box.w / 2, box.x + box.w] : [box.y, box.y + box.h / 2, box.y + box.h];

/** The smallest shift on one axis that puts a line of the box on a candidate's line, within the threshold. */
function bestShift(box: Box, candidates: readonly Box[], axis: 'x' | 'y', threshold: number): number | null {
  let best: number | null = null;
  for (const candidate of candidates) {
    for (const mine of lines(box, axis)) {
      for (const theirs of lines(candidate, axis)) {
        const shift = theirs - mine;
        if (Math.abs(shift) <= threshold && (best === null || Math.abs(shift) < Math.abs(best))) best = shift;
      }
    }
  }
  return best;
}

function guidesFor(box: Box, candidates: readonly Box[], axis: 'x' | 'y'): Guide[] {
  const guides: Guide[] = [];
  const cross = axis === 'x' ? 'y' : 'x';
  for (const at of lines(box, axis)) {
    const touching = candidates.filter((c) => lines(c, axis).some((line) => Math.abs(line - at) <= 0.01));
    if (touching.length === 0) continue;
    const spans = [box, ...touching].flatMap((b) => lines(b, cross));
    guides.push({ axis, at, from: Math.min(...spans), to: Math.max(...spans) });
  }
  return guides;
}

/**
 * Where the moved box lands: each axis shifted by the nearest candidate line within 6 screen pixels, else by whole
 * units. With Mod held nothing snaps.
 */
export function snapMove(start: Box, dx: number, dy: number, candidates: readonly Box[], zoom: number, snapping: boolean): SnappedMove {
  if (!snapping || candidates.length === 0) return { dx: Math.round(dx), dy: Math.round(dy), guides: [] };
  const moved = { ...start, x: start.x + dx, y: start.y + dy };
  const threshold = SNAP_PX / zoom;
  const sx = bestShift(moved, candidates, 'x', threshold);
  const sy = bestShift(moved, candidates, 'y', threshold);
  const out = { dx: sx === null ? Math.round(dx) : dx + sx, dy: sy === null ? Math.round(dy) : dy + sy };
  const landed = { ...start, x: start.x + out.dx, y: start.y + out.dy };
  return { ...out, guides: [...guidesFor(landed, candidates, 'x'), ...guidesFor(landed, candidates, 'y')] };
}
