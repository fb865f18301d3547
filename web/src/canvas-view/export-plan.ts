// The picture an image export makes of the selection: what it holds, its area, name and scale.
import type { CanvasElement } from '../canvas/element';
import { grow, union, type Box } from '../canvas/geometry/box';
import { elementsInFrame } from '../canvas/geometry/hit-test';
import { PAGE_NOTE_ID } from '../canvas/names';

export const NOTHING_TO_EXPORT = 'Nothing to export';
export const TOO_LARGE = 'Too large to export. Select fewer elements.';
export const EXPORT_RUNNING = 'Export already running';
const MAX_SIDE = 8192;
const MAX_AREA = 16_000_000;
const MARGIN = 16;

export interface ExportPlan {
  elements: CanvasElement[];
  area: Box;
  name: string;
}

export interface ExportScale {
  scale: number;
  scaledDown: boolean;
  w: number;
  h: number;
}

/** The selected elements (without the page note) and the contents of selected frames, with the area they cover. */
export function exportPlan(all: readonly CanvasElement[], selection: readonly string[], boxOf: (element: CanvasElement) => Box): ExportPlan | null {
  const chosen = all.filter((e) => selection.includes(e.id) && e.id !== PAGE_NOTE_ID);
  if (chosen.length === 0) return null;
  const ids = new Set(chosen.map((e) => e.id));
  const frames = chosen.filter((e) => e.type === 'frame');
  for (const frame of frames) for (const inside of elementsInFrame(frame, all)) ids.add(inside.id);
  const elements = all.filter((e) => ids.has(e.id));
  const onlyFrames = frames.length === chosen.length;
  const bounds = onlyFrames ? union(frames.map(boxOf))! : grow(union(elements.map(boxOf))!, MARGIN);
  const area = { ...bounds, w: Math.max(8, bounds.w), h: Math.max(8, bounds.h) };
  const name = frames.length === 1 && chosen.length === 1 && frames[0].type === 'frame' ? frames[0].title : 'Selection';
  return { elements, area, name };
}

/** The drawing scale for an area, or null when it would fall below 1. */
export function exportScale(area: { w: number; h: number }, devicePixelRatio: number): ExportScale | null {
  const wanted = Math.min(2 * Math.max(1, devicePixelRatio), 3);
  const scale = Math.min(wanted, MAX_SIDE / Math.max(area.w, area.h), Math.sqrt(MAX_AREA / (area.w * area.h)));
  if (scale < 1) return null;
  return { scale, scaledDown: scale < wanted, w: Math.round(area.w * scale), h: Math.round(area.h * scale) };
}

/** The words shown with a finished export. */
export function exportDetails(leftOut: number, previews: boolean, scale: ExportScale): string {
  const parts: string[] = [];
  if (leftOut === 1) parts.push('1 image from another site was left out');
  else if (leftOut > 1) parts.push(`${leftOut} images from another site were left out`);
  if (previews) parts.push('Some notes are shown as previews');
  if (scale.scaledDown) parts.push(`Scaled down to ${scale.w} x ${scale.h} px`);
  return parts.join('. ');
}

/** Places for files put on the board: one after another, 24 units apart diagonally. */
export const filePlace = (origin: { x: number; y: number }, i: number): { x: number; y: number } => ({ x: origin.x + 24 * i, y: origin.y + 24 * i });
