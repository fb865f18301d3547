// The measures of the graph drawing that do not need a canvas: label texts and boxes, line widths, label fading,
// the wheel's zoom and the ring for unlinked nodes. The renderer draws with them; the tests check them here.
import type { GraphEdge, GraphNode } from './graph-data';
import type { Point, Positions } from './seed-positions';

export const MIN_CAMERA_RATIO = 0.02;
export const MAX_CAMERA_RATIO = 4;

const LABEL_MAX = 64;

/** Titles longer than 64 characters are cut to 63 and an ellipsis. */
export function labelText(title: string): string {
  const chars = Array.from(title);
  return chars.length > LABEL_MAX ? chars.slice(0, LABEL_MAX - 1).join('') + '…' : title;
}

export const ALWAYS_LABELLED_ABOVE = 300;
const ALWAYS_LABELLED_COUNT = 30;

/** In a large graph the 30 largest nodes keep their labels at any zoom (ties by id). */
export function alwaysLabelled(nodes: readonly GraphNode[]): Set<string> {
  if (nodes.length <= ALWAYS_LABELLED_ABOVE) return new Set();
  const largest = [...nodes].sort((a, b) => b.size - a.size || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  return new Set(largest.slice(0, ALWAYS_LABELLED_COUNT).map((node) => node.id));
}

export function edgeWidth(edge: Pick<GraphEdge, 'count' | 'hierarchy'>): number {
  return edge.hierarchy ? 0.6 : Math.min(3, 1 + 0.5 * (edge.count - 1));
}

export type WheelMode = 0 | 1 | 2; // pixels, lines, pages

/** The zoom factor of one wheel event: the camera ratio is divided by it (above 1 zooms in). */
export function wheelZoomFactor(deltaY: number, mode: WheelMode, ctrlKey: boolean): number {
  const pixels = deltaY * (mode === 1 ? 16 : mode === 2 ? 400 : 1);
  const clamped = Math.max(-100, Math.min(100, pixels));
  return Math.exp(-clamped * (ctrlKey ? 0.01 : 0.0015));
}

export function clampRatio(ratio: number): number {
  return Math.max(MIN_CAMERA_RATIO, Math.min(MAX_CAMERA_RATIO, ratio));
}

/** Label fading by on-screen spacing d (px): hidden below 30, full from 60, smooth between. */
export function labelAlpha(spacing: number): number {
  const s = Math.max(0, Math.min(1, (spacing - 30) / 30));
  return s * s * (3 - 2 * s);
}

export const labelScale = (alpha: number) => 0.7 + 0.3 * alpha;

const SPACING_SAMPLE = 400;

/** The median distance from a node to its nearest neighbour, over up to 400 evenly picked nodes. */
export function typicalSpacing(points: readonly Point[]): number {
  if (points.length < 2) return Infinity;
  const step = Math.max(1, points.length / SPACING_SAMPLE);
  const nearest: number[] = [];
  for (let k = 0; k < points.length && nearest.length < SPACING_SAMPLE; k += step) {
    const i = Math.floor(k);
    let best = Infinity;
    for (let j = 0; j < points.length; j++) {
      if (j === i) continue;
      const d = Math.hypot(points[i][0] - points[j][0], points[i][1] - points[j][1]);
      if (d < best) best = d;
    }
    nearest.push(best);
  }
  nearest.sort((a, b) => a - b);
  const mid = nearest.length >> 1;
  return nearest.length % 2 ? nearest[mid] : (nearest[mid - 1] + nearest[mid]) / 2;
}

export const LABEL_FONT_PX = 12;
export const LABEL_MAX_WIDTH = 200;
const LABEL_LINES = 2;
const WRAP_CACHE_LIMIT = 20000;

const wrapCache = new Map<string, string[]>();

/** A label wrapped into at most two lines of the given width, the second cut with an ellipsis when needed. */
export function wrapLabel(text: string, maxWidth: number, measure: (text: string) => number, font = ''): string[] {
  const key = font + '\u0000' + maxWidth + '\u0000' + text;
  const cached = wrapCache.get(key);
  if (cached) return cached;
  const lines: string[] = [];
  let rest = text.trim();
  while (rest !== '' && lines.length < LABEL_LINES) {
    if (measure(rest) <= maxWidth) {
      lines.push(rest);
      rest = '';
      break;
    }
    const last = lines.length === LABEL_LINES - 1;
    if (last) {
      let cut = rest;
      while (cut.length > 1 && measure(cut + '…') > maxWidth) cut = cut.slice(0, -1);
      lines.push(cut.trimEnd() + '…');
      rest = '';
      break;
    }
    // Break at the last space that fits, else inside the word.
    let end = rest.length;
    while (end > 1 && measure(rest.slice(0, end)) > maxWidth) end--;
    const space = rest.lastIndexOf(' ', end);
    const at = space > 0 ? space : end;
    lines.push(rest.slice(0, at).trimEnd());
    rest = rest.slice(at).trimStart();
  }
  if (wrapCache.size >= WRAP_CACHE_LIMIT) wrapCache.clear();
  wrapCache.set(key, lines);
  return lines;
}

/** The box a node's label takes, in screen pixels, for fitting the camera. */
export function labelBox(title: string): { width: number; height: number } {
  const chars = Array.from(labelText(title)).length;
  const width = Math.min(LABEL_MAX_WIDTH, 6.4 * chars);
  const lines = chars * 6.4 > LABEL_MAX_WIDTH ? 2 : 1;
  return { width: Math.max(18, width), height: Math.max(18, 4 + 15 * lines) };
}

/** Mean movement of the nodes divided by the larger extent of the layout. */
export function relativeMovement(before: Positions, after: Positions): number {
  let moved = 0;
  let count = 0;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [id, [x, y]] of Object.entries(after)) {
    const old = before[id];
    if (old) {
      moved += Math.hypot(x - old[0], y - old[1]);
      count++;
    }
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
  }
  const extent = Math.max(maxX - minX, maxY - minY);
  if (count === 0 || !(extent > 0)) return 0;
  return moved / count / extent;
}

export const SETTLED_MOVEMENT = 0.0004;

/**
 * Unlinked nodes around the connected ones: a ring about their centroid, wide enough to clear the farthest
 * connected node and to give each unlinked node room.
 */
export function ringLoneNodes(nodes: readonly GraphNode[], positions: Positions): Positions {
  const linked = nodes.filter((node) => node.degree > 0 && positions[node.id]);
  const lone = nodes.filter((node) => node.degree === 0);
  if (linked.length === 0 || lone.length === 0) return positions;
  let cx = 0;
  let cy = 0;
  for (const node of linked) {
    cx += positions[node.id][0];
    cy += positions[node.id][1];
  }
  cx /= linked.length;
  cy /= linked.length;
  let far = 0;
  for (const node of linked) far = Math.max(far, Math.hypot(positions[node.id][0] - cx, positions[node.id][1] - cy));
  const radius = Math.max(1.2 * far, (lone.length * far * 0.06) / (2 * Math.PI));
  const result: Positions = { ...positions };
  lone.forEach((node, i) => {
    const angle = (i / lone.length) * 2 * Math.PI;
    result[node.id] = [cx + Math.cos(angle) * radius, cy + Math.sin(angle) * radius];
  });
  return result;
}
