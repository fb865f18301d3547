// The image viewer's geometry: the fit scale, the clamp that keeps a zoomed image over the stage, zooming about a
// point, the zoom steps, and what a wheel turn, a double click or a swipe does. Offsets are of the image's centre
// from the stage's centre, in CSS pixels; a scale of 1 draws one image pixel per CSS pixel.

export interface Transform {
  x: number;
  y: number;
  s: number;
}

export interface Size {
  w: number;
  h: number;
}

export interface Point {
  x: number;
  y: number;
}

export const MIN_SCALE = 0.1;
export const MAX_SCALE = 8;
export const FIT_MARGIN = 48;
export const ZOOM_STEPS = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8] as const;
/** Two presses this close in time and place are a double click or tap. */
export const DOUBLE_MS = 400;
export const DOUBLE_PX = 6;
/** A pointer that travels further than this has moved (a drag, not a click). */
export const MOVE_PX = 6;
/** A touch swipe at fit must travel further than this, and more across than up or down. */
export const SWIPE_PX = 60;

const clampScale = (s: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));

/** The scale that shows the whole image inside the stage with a margin, never above natural size. */
export function fitScale(image: Size, stage: Size): number {
  if (image.w <= 0 || image.h <= 0) return 1;
  const scale = Math.min((stage.w - 2 * FIT_MARGIN) / image.w, (stage.h - 2 * FIT_MARGIN) / image.h, 1);
  return Math.max(0.01, scale);
}

export function fitTransform(image: Size, stage: Size): Transform {
  return { x: 0, y: 0, s: fitScale(image, stage) };
}

/** Centres an axis the image fits on; on a larger axis keeps the offset within half the drawn size. */
export function clampTransform(t: Transform, image: Size, stage: Size): Transform {
  const axis = (offset: number, natural: number, room: number) => {
    const drawn = natural * t.s;
    if (drawn <= room) return 0;
    return Math.min(drawn / 2, Math.max(-drawn / 2, offset));
  };
  return { x: axis(t.x, image.w, stage.w), y: axis(t.y, image.h, stage.h), s: t.s };
}

/** Scales by `factor` so that the image point under `point` (relative to the stage's centre) stays under it. */
export function zoomAbout(t: Transform, factor: number, point: Point): Transform {
  const s = clampScale(factor * t.s);
  const r = s / t.s;
  return { x: point.x - (point.x - t.x) * r, y: point.y - (point.y - t.y) * r, s };
}

export function zoomTo(t: Transform, scale: number, point: Point = { x: 0, y: 0 }): Transform {
  return zoomAbout(t, scale / t.s, point);
}

export function stepScale(scale: number, direction: 'in' | 'out'): number {
  if (direction === 'in') return ZOOM_STEPS.find((step) => step > scale * 1.001) ?? MAX_SCALE;
  return [...ZOOM_STEPS].reverse().find((step) => step < scale / 1.001) ?? MIN_SCALE;
}

/** A double click: at 100 % go to 200 % when the image fits at natural size, else back to fit; otherwise to 100 %. */
export function toggleZoom(t: Transform, fit: number, point: Point): Transform | 'fit' {
  if (Math.abs(t.s - 1) <= 0.01) return fit >= 0.99 ? zoomTo(t, 2, point) : 'fit';
  return zoomTo(t, 1, point);
}

/** The zoom factor of one wheel event; Ctrl marks a trackpad pinch, which zooms faster. */
export function wheelFactor(deltaY: number, deltaMode: number, ctrl: boolean): number {
  const delta = deltaMode === 1 ? deltaY * 16 : deltaY;
  return Math.exp(-delta * (ctrl ? 0.01 : 0.002));
}

/** What the travel of a finished touch swipe at fit asks for: the next image (leftwards), the previous, or nothing. */
export function swipeStep(dx: number, dy: number): 1 | -1 | 0 {
  if (Math.abs(dx) <= SWIPE_PX || Math.abs(dx) <= Math.abs(dy)) return 0;
  return dx < 0 ? 1 : -1;
}

/** Previous and next wrap around; a single image stays where it is. */
export function walk(index: number, step: number, count: number): number {
  if (count <= 1) return index;
  return (index + step + count) % count;
}

/** Two pointers' distance (1 when they coincide, so a pinch never divides by zero) and midpoint. */
export function pinchOf(a: Point, b: Point): { distance: number; mid: Point } {
  const distance = Math.hypot(a.x - b.x, a.y - b.y) || 1;
  return { distance, mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } };
}

/** The pinch's start transform zoomed about the start midpoint by the distance ratio, then moved with the midpoint. */
export function pinchTransform(start: Transform, from: { distance: number; mid: Point }, now: { distance: number; mid: Point }): Transform {
  const zoomed = zoomAbout(start, now.distance / from.distance, from.mid);
  return { x: zoomed.x + now.mid.x - from.mid.x, y: zoomed.y + now.mid.y - from.mid.y, s: zoomed.s };
}
