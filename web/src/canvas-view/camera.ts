// The board's camera: a view point p shows the world point (p - (x, y)) / zoom. Pure maths, no DOM.
import type { Box, Point } from '../canvas/geometry/box';

export interface Camera {
  x: number;
  y: number;
  zoom: number;
}

export interface ViewSize {
  w: number;
  h: number;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;
export const ZOOM_STEPS = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4] as const;
export const FIT_PADDING = 64;
export const CAMERA_ANIMATION_MS = 200;

export const clampZoom = (zoom: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

export const toWorld = (camera: Camera, p: Point): Point => ({ x: (p.x - camera.x) / camera.zoom, y: (p.y - camera.y) / camera.zoom });

export const toView = (camera: Camera, p: Point): Point => ({ x: p.x * camera.zoom + camera.x, y: p.y * camera.zoom + camera.y });

/** The world box the view shows. */
export function visibleWorld(camera: Camera, view: ViewSize): Box {
  const origin = toWorld(camera, { x: 0, y: 0 });
  return { x: origin.x, y: origin.y, w: view.w / camera.zoom, h: view.h / camera.zoom };
}

/** The camera at a new zoom (clamped) that keeps the world point under the view point where it is. */
export function zoomAbout(camera: Camera, zoom: number, about: Point): Camera {
  const next = clampZoom(zoom);
  const world = toWorld(camera, about);
  return { x: about.x - world.x * next, y: about.y - world.y * next, zoom: next };
}

export function stepIn(zoom: number): number {
  return ZOOM_STEPS.find((step) => step > zoom + 0.001) ?? MAX_ZOOM;
}

export function stepOut(zoom: number): number {
  for (let i = ZOOM_STEPS.length - 1; i >= 0; i--) if (ZOOM_STEPS[i] < zoom - 0.001) return ZOOM_STEPS[i];
  return MIN_ZOOM;
}

export interface FitOptions {
  padding?: number;
  maxZoom?: number;
}

/** The camera that shows the box centred with padding on every side; no box puts the world origin at the centre. */
export function fitBox(box: Box | null, view: ViewSize, { padding = FIT_PADDING, maxZoom = 1 }: FitOptions = {}): Camera {
  const vw = Math.max(1, view.w);
  const vh = Math.max(1, view.h);
  if (!box) return { x: vw / 2, y: vh / 2, zoom: 1 };
  const bw = Math.max(1, box.w);
  const bh = Math.max(1, box.h);
  const zoom = clampZoom(Math.min(maxZoom, (vw - 2 * padding) / bw, (vh - 2 * padding) / bh));
  return { x: vw / 2 - (box.x + box.w / 2) * zoom, y: vh / 2 - (box.y + box.h / 2) * zoom, zoom };
}

/** A camera part-way through an animation: position linear, zoom geometric, eased out. */
export function interpolateCamera(from: Camera, to: Camera, t: number): Camera {
  const eased = 1 - (1 - Math.min(1, Math.max(0, t))) ** 3;
  return {
    x: from.x + (to.x - from.x) * eased,
    y: from.y + (to.y - from.y) * eased,
    zoom: from.zoom * (to.zoom / from.zoom) ** eased,
  };
}

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export type WheelAction = { kind: 'zoom'; factor: number } | { kind: 'pan'; dx: number; dy: number };

const DELTA_UNIT = [1, 16, 400];

/** What a wheel turn does: zoom by a factor about the pointer with Ctrl or Meta, else pan the board. */
export function wheelAction(event: WheelInput): WheelAction {
  const unit = DELTA_UNIT[event.deltaMode] ?? 1;
  let dx = event.deltaX * unit;
  let dy = event.deltaY * unit;
  if (event.ctrlKey || event.metaKey) {
    // Pinch gestures arrive as Ctrl+wheel with small deltas, so Ctrl zooms faster than Meta.
    const k = event.ctrlKey ? 0.01 : 0.0025;
    return { kind: 'zoom', factor: Math.exp(-Math.min(60, Math.max(-60, dy)) * k) };
  }
  if (event.shiftKey && dx === 0) [dx, dy] = [dy, 0];
  return { kind: 'pan', dx: -dx, dy: -dy };
}

export const cameraStorageKey = (workspaceId: string, pageId: string): string => `qb:canvas-camera:${workspaceId}:${pageId}`;

/** A stored camera, or null when the text is not one (finite numbers, zoom above 0). */
export function parseCamera(text: string | null): Camera | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<Camera> | null;
    if (!value || typeof value !== 'object') return null;
    const { x, y, zoom } = value;
    if (![x, y, zoom].every((n) => typeof n === 'number' && Number.isFinite(n)) || (zoom as number) <= 0) return null;
    return { x: x as number, y: y as number, zoom: zoom as number };
  } catch {
    return null;
  }
}
