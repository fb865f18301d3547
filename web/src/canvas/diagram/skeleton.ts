// Drawing-element skeletons (what a Mermaid-to-drawing converter gives) as canvas elements: boxes become shapes,
// arrows and lines connectors, texts, frames and uploaded images their own kinds. Anything unreadable is counted
// as skipped, never guessed at.
import { newId } from '../../model/new-id';
import type { CanvasElementInput } from '../edits/add';
import { LABEL_SIZE_PX, TEXT_SIZE_PX, type ArrowKind, type CanvasSize } from '../element';
import { measureText } from '../ops/measure';
import { toCanvasColor, toCanvasFill, toStrokeWidth } from './colors';
import type { DiagramKind } from './kind';

export interface SkeletonOptions {
  origin?: 'center' | 'top-left';
  /** Uploaded pictures by the skeleton's file id. */
  images?: Readonly<Record<string, { src: string }>>;
  kind?: DiagramKind | null;
}

export interface SkeletonResult {
  elements: (CanvasElementInput & { id: string })[];
  report: { created: number; skipped: number };
}

type Raw = Record<string, unknown>;
type Placed = CanvasElementInput & { id: string };

const BOXES = ['rectangle', 'ellipse', 'diamond'];
const ATTACHABLE = [...BOXES, 'frame', 'image'];
const STRAIGHT_WITHIN = 0.5;

const isRecord = (value: unknown): value is Raw => typeof value === 'object' && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const round2 = (v: number): number => Math.round(v * 100) / 100;

function nearestSize(px: unknown, table: Record<CanvasSize, number>, fallback: CanvasSize): CanvasSize {
  if (!finite(px)) return fallback;
  let best = fallback;
  let bestDistance = Infinity;
  for (const [name, size] of Object.entries(table) as [CanvasSize, number][]) {
    if (Math.abs(size - px) < bestDistance) [best, bestDistance] = [name, Math.abs(size - px)];
  }
  return best;
}

function arrowhead(value: unknown, absent: ArrowKind): ArrowKind {
  if (value === undefined) return absent;
  if (value === null || value === 'none') return 'none';
  if (value === 'triangle' || value === 'triangle_outline') return 'triangle';
  if (value === 'dot' || value === 'circle' || value === 'circle_outline') return 'dot';
  return 'arrow';
}

const strokeStyle = (value: unknown) => (value === 'dashed' || value === 'dotted' ? value : 'solid');

function strokeOf(raw: Raw) {
  return {
    stroke: toCanvasColor(typeof raw.strokeColor === 'string' ? raw.strokeColor : null),
    strokeWidth: toStrokeWidth(finite(raw.strokeWidth) ? raw.strokeWidth : null),
    strokeStyle: strokeStyle(raw.strokeStyle),
  };
}

function labelOf(raw: Raw): { text: string; fontSize?: unknown; position?: unknown } {
  const label = raw.label;
  if (!isRecord(label) || typeof label.text !== 'string') return { text: '' };
  return { text: label.text, fontSize: label.fontSize, position: label.labelPosition };
}

function points(raw: Raw): { x: number; y: number }[] | null {
  if (!Array.isArray(raw.points) || raw.points.length < 2) return null;
  const out: { x: number; y: number }[] = [];
  for (const point of raw.points as unknown[]) {
    if (!Array.isArray(point) || !finite(point[0]) || !finite(point[1])) return null;
    out.push({ x: (raw.x as number) + point[0], y: (raw.y as number) + point[1] });
  }
  return out;
}

/** Straight for two points, curved when a segment moves in both axes, else elbow. */
function modeOf(path: readonly { x: number; y: number }[], attachedDiagramArrow: boolean): 'straight' | 'elbow' | 'curve' {
  if (path.length === 2) {
    const [a, b] = path;
    const aligned = Math.abs(a.x - b.x) <= STRAIGHT_WITHIN || Math.abs(a.y - b.y) <= STRAIGHT_WITHIN;
    return attachedDiagramArrow && aligned ? 'elbow' : 'straight';
  }
  for (let i = 1; i < path.length; i++) {
    if (Math.abs(path[i].x - path[i - 1].x) > STRAIGHT_WITHIN && Math.abs(path[i].y - path[i - 1].y) > STRAIGHT_WITHIN) return 'curve';
  }
  return 'elbow';
}

export function skeletonToCanvas(skeleton: readonly unknown[], point: { x: number; y: number }, options: SkeletonOptions = {}): SkeletonResult {
  const images = options.images ?? {};
  const diagram = options.kind === 'flowchart' || options.kind === 'state';
  const readable = skeleton.map((raw) => (isRecord(raw) && finite(raw.x) && finite(raw.y) ? raw : null));
  const ids = readable.map(() => newId());
  const bySkeletonId = new Map<string, string>();
  readable.forEach((raw, i) => {
    if (!raw || typeof raw.id !== 'string' || bySkeletonId.has(raw.id) || !ATTACHABLE.includes(raw.type as string)) return;
    if (raw.type === 'image' && !(typeof raw.fileId === 'string' && images[raw.fileId])) return;
    bySkeletonId.set(raw.id, ids[i]);
  });
  const placed: Placed[] = [];
  /** Free points per connector, for the bounds and the final shift. */
  const bounds: { x: number; y: number; w: number; h: number }[] = [];
  let skipped = 0;
  readable.forEach((raw, i) => {
    const element = raw ? read(raw, ids[i]) : null;
    if (element) placed.push(element);
    else skipped++;
  });

  function read(raw: Raw, id: string): Placed | null {
    const { x, y } = raw as { x: number; y: number };
    const sized = finite(raw.width) && finite(raw.height) && raw.width >= 0 && raw.height >= 0;
    switch (raw.type) {
      case 'rectangle':
      case 'ellipse':
      case 'diamond': {
        if (!sized) return null;
        const label = labelOf(raw);
        const shape = raw.type === 'rectangle' ? (raw.roundness ? 'rounded' : 'rect') : raw.type;
        const fill = toCanvasFill(typeof raw.backgroundColor === 'string' ? raw.backgroundColor : null);
        bounds.push({ x, y, w: raw.width as number, h: raw.height as number });
        return { type: 'shape', id, x, y, w: raw.width, h: raw.height, shape, fill, ...strokeOf(raw), label: label.text, labelSize: nearestSize(label.fontSize, LABEL_SIZE_PX, 'm') };
      }
      case 'arrow':
      case 'line': {
        const path = points(raw);
        if (!path) return null;
        const arrow = raw.type === 'arrow';
        const endOf = (key: 'start' | 'end', at: { x: number; y: number }) => {
          const ref = raw[key];
          const target = arrow && isRecord(ref) && typeof ref.id === 'string' ? bySkeletonId.get(ref.id) : undefined;
          return target ? { id: target } : { x: at.x, y: at.y };
        };
        const from = endOf('start', path[0]);
        const to = endOf('end', path[path.length - 1]);
        const attached = 'id' in from && 'id' in to;
        const label = labelOf(raw);
        for (const p of path) bounds.push({ x: p.x, y: p.y, w: 0, h: 0 });
        return {
          type: 'connector',
          id,
          from,
          to,
          mode: modeOf(path, arrow && diagram && attached),
          startArrow: arrow ? arrowhead(raw.startArrowhead, 'none') : 'none',
          endArrow: arrow ? arrowhead(raw.endArrowhead, 'arrow') : 'none',
          ...strokeOf(raw),
          label: label.text,
          labelSize: nearestSize(label.fontSize, LABEL_SIZE_PX, 's'),
          labelPos: finite(label.position) ? Math.min(0.9, Math.max(0.1, label.position)) : 0.5,
        };
      }
      case 'text': {
        if (typeof raw.text !== 'string' || raw.text.trim() === '') return null;
        const size = nearestSize(raw.fontSize, TEXT_SIZE_PX, 'm');
        const box = sized ? { w: raw.width as number, h: raw.height as number } : measureText(raw.text, TEXT_SIZE_PX[size], 24);
        const align = raw.textAlign === 'center' || raw.textAlign === 'right' ? raw.textAlign : 'left';
        const colour = typeof raw.strokeColor === 'string' ? raw.strokeColor : typeof raw.color === 'string' ? raw.color : null;
        bounds.push({ x, y, ...box });
        return { type: 'text', id, x, y, ...box, text: raw.text, size, align, color: toCanvasColor(colour) };
      }
      case 'frame':
        if (!sized) return null;
        bounds.push({ x, y, w: raw.width as number, h: raw.height as number });
        return { type: 'frame', id, x, y, w: raw.width, h: raw.height, title: typeof raw.name === 'string' ? raw.name : '' };
      case 'image': {
        const file = typeof raw.fileId === 'string' ? images[raw.fileId] : undefined;
        if (!sized || !file) return null;
        bounds.push({ x, y, w: raw.width as number, h: raw.height as number });
        return { type: 'image', id, x, y, w: raw.width, h: raw.height, src: file.src, naturalW: raw.width, naturalH: raw.height };
      }
      default:
        return null;
    }
  }

  if (placed.length === 0) return { elements: [], report: { created: 0, skipped } };
  const left = Math.min(...bounds.map((b) => b.x));
  const top = Math.min(...bounds.map((b) => b.y));
  const right = Math.max(...bounds.map((b) => b.x + b.w));
  const bottom = Math.max(...bounds.map((b) => b.y + b.h));
  const origin = options.origin ?? 'center';
  const dx = origin === 'center' ? point.x - (left + right) / 2 : point.x - left;
  const dy = origin === 'center' ? point.y - (top + bottom) / 2 : point.y - top;
  for (const element of placed) {
    if (element.type === 'connector') {
      for (const key of ['from', 'to'] as const) {
        const end = element[key] as { x?: number; y?: number };
        if (end.x !== undefined && end.y !== undefined) element[key] = { x: round2(end.x + dx), y: round2(end.y + dy) };
      }
      element.x = 0;
      element.y = 0;
      continue;
    }
    element.x = round2((element.x as number) + dx);
    element.y = round2((element.y as number) + dy);
    element.w = round2(element.w as number);
    element.h = round2(element.h as number);
  }
  return { elements: placed, report: { created: placed.length, skipped } };
}
