// Where a new or moved box goes: next to everything, beside an anchor, in a frame's first free slot. All positions
// land on the 8-unit grid. A frame's title band sits above its box and counts as part of it here, so nothing is
// placed over a title.
import type { CanvasElement, FrameElement } from '../element';
import { grow, intersects, type Box, type Point } from '../geometry/box';
import { elementsInFrame } from '../geometry/hit-test';
import { ceil8, floor8, round8 } from './grid';

export const TITLE_BAND = 32;
export const DEFAULT_GAP = 24;
/** The gap between a new element and everything else when no place is given. */
export const FREE_GAP = 48;
const FRAME_MARGIN = 24;
const SLOT_GAP = 24;
const SLOT_CLEARANCE = 12;
const MAX_SLOT_ROWS = 200;
const MAX_JUMPS = 2000;

export type Direction = 'rightOf' | 'leftOf' | 'above' | 'below';
export const DIRECTIONS: readonly Direction[] = ['rightOf', 'leftOf', 'above', 'below'];

export interface Size {
  w: number;
  h: number;
}

/** The box an element takes for placement: a frame with its title band. */
export function placementBox(element: Pick<CanvasElement, 'type' | 'x' | 'y' | 'w' | 'h'>): Box {
  const box = { x: element.x, y: element.y, w: element.w, h: element.h };
  return element.type === 'frame' ? { ...box, y: box.y - TITLE_BAND, h: box.h + TITLE_BAND } : box;
}

/** Where an element's stored position goes for its placement box to start at `point`. */
export function storedPosition(type: CanvasElement['type'], point: Point): Point {
  return type === 'frame' ? { x: point.x, y: point.y + TITLE_BAND } : point;
}

/** The placement size of an element of `type` whose stored size is `size`. */
export function placementSize(type: CanvasElement['type'], size: Size): Size {
  return type === 'frame' ? { w: size.w, h: size.h + TITLE_BAND } : size;
}

const solid = (all: readonly CanvasElement[], exclude: ReadonlySet<string>): CanvasElement[] =>
  all.filter((element) => element.type !== 'connector' && !exclude.has(element.id));

/** Right of the bounds of every non-connector element, top-aligned with them; (0, 0) on an empty board. */
export function freeSpot(all: readonly CanvasElement[], exclude: ReadonlySet<string> = new Set(), gap = FREE_GAP): Point {
  const boxes = solid(all, exclude).map(placementBox);
  if (boxes.length === 0) return { x: 0, y: 0 };
  const right = Math.max(...boxes.map((b) => b.x + b.w));
  const top = Math.min(...boxes.map((b) => b.y));
  return { x: ceil8(right + gap), y: round8(top) };
}

/** Strict overlap: boxes that only share an edge leave each other alone. */
const overlaps = (a: Box, b: Box): boolean => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

function stepPast(direction: Direction, obstacle: Box, size: Size, gap: number, at: Point): Point {
  switch (direction) {
    case 'rightOf':
      return { x: ceil8(obstacle.x + obstacle.w + gap), y: at.y };
    case 'leftOf':
      return { x: floor8(obstacle.x - gap - size.w), y: at.y };
    case 'below':
      return { x: at.x, y: ceil8(obstacle.y + obstacle.h + gap) };
    case 'above':
      return { x: at.x, y: floor8(obstacle.y - gap - size.h) };
  }
}

/**
 * Beside the anchor at the gap; while the box overlaps something, it jumps past that in the same direction.
 * Obstacles are the non-connector elements, frames only when a frame is being placed.
 */
export function besideSpot(
  all: readonly CanvasElement[],
  anchor: CanvasElement,
  direction: Direction,
  gap: number,
  size: Size,
  placingFrame: boolean,
  exclude: ReadonlySet<string> = new Set(),
): Point {
  const a = placementBox(anchor);
  const start = { x: round8(a.x), y: round8(a.y) };
  let at = stepPast(direction, a, size, gap, start);
  const obstacles = solid(all, exclude)
    .filter((element) => placingFrame || element.type !== 'frame')
    .map(placementBox);
  for (let jump = 0; jump < MAX_JUMPS; jump++) {
    const box = { ...at, ...size };
    const hit = obstacles.find((obstacle) => overlaps(obstacle, box));
    if (!hit) break;
    at = stepPast(direction, hit, size, gap, at);
  }
  return at;
}

/**
 * The first free cell of the frame's slot grid, row by row; below everything inside when the grid is full. A cell
 * is free when it keeps a small clearance from every element already inside.
 */
export function slotInFrame(all: readonly CanvasElement[], frame: FrameElement, size: Size, exclude: ReadonlySet<string> = new Set()): Point {
  const cell = { w: ceil8(size.w) + SLOT_GAP, h: ceil8(size.h) + SLOT_GAP };
  const columns = Math.max(1, Math.floor((frame.w - 2 * FRAME_MARGIN + SLOT_GAP) / cell.w));
  const origin = { x: round8(frame.x + FRAME_MARGIN), y: round8(frame.y + FRAME_MARGIN) };
  const inside = elementsInFrame(frame, all)
    .filter((element) => element.type !== 'connector' && !exclude.has(element.id))
    .map((element) => grow(element, SLOT_CLEARANCE));
  for (let row = 0; row < MAX_SLOT_ROWS; row++) {
    for (let column = 0; column < columns; column++) {
      const box = { x: origin.x + column * cell.w, y: origin.y + row * cell.h, ...size };
      if (!inside.some((other) => intersects(other, box))) return { x: box.x, y: box.y };
    }
  }
  const bottom = Math.max(...inside.map((b) => b.y + b.h - SLOT_CLEARANCE));
  return { x: origin.x, y: ceil8(bottom + SLOT_GAP) };
}

/** The frame's box grown (never shrunk) to hold `box` with a margin, or null when it already does. */
export function grownFrame(frame: Box, box: Box): Box | null {
  let left = frame.x;
  let top = frame.y;
  let right = frame.x + frame.w;
  let bottom = frame.y + frame.h;
  if (box.x - FRAME_MARGIN < left) left = floor8(box.x - FRAME_MARGIN);
  if (box.y - FRAME_MARGIN < top) top = floor8(box.y - FRAME_MARGIN);
  if (box.x + box.w + FRAME_MARGIN > right) right = left + ceil8(box.x + box.w + FRAME_MARGIN - left);
  if (box.y + box.h + FRAME_MARGIN > bottom) bottom = top + ceil8(box.y + box.h + FRAME_MARGIN - top);
  const next = { x: left, y: top, w: right - left, h: bottom - top };
  return next.x === frame.x && next.y === frame.y && next.w === frame.w && next.h === frame.h ? null : next;
}

/** The bounds of the boxes with a margin, on the grid: what a frame becomes when its contents are arranged. */
export function fittedFrame(boxes: readonly Box[]): Box {
  const left = Math.min(...boxes.map((b) => b.x));
  const top = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.w));
  const bottom = Math.max(...boxes.map((b) => b.y + b.h));
  const x = floor8(left - FRAME_MARGIN);
  const y = floor8(top - FRAME_MARGIN);
  return { x, y, w: ceil8(right + FRAME_MARGIN - x), h: ceil8(bottom + FRAME_MARGIN - y) };
}

export const FRAME_PADDING = FRAME_MARGIN;
