// Starting positions for the force layout. They are derived from the node ids alone, so the same graph always
// starts the same way and a node keeps its place between visits even before any layout was saved.
import { adjacency, GRAPH_GROUPS, type GraphData, type GraphGroup } from './graph-data';

export type Point = [number, number];
export type Positions = Record<string, Point>;

const TWO_PI = Math.PI * 2;
const UNIT = 2 ** 32;

/** A well-spread fraction in [0, 1) for a text: FNV-1a with the seed folded into its basis, then a finaliser. */
export function hashFraction(text: string, seed: number): number {
  let x = (2166136261 ^ seed) >>> 0;
  for (let i = 0; i < text.length; i++) {
    x ^= text.charCodeAt(i);
    x = Math.imul(x, 16777619);
  }
  x ^= x >>> 15;
  x = Math.imul(x, 2246822519);
  x ^= x >>> 13;
  return (x >>> 0) / UNIT;
}

export function isPoint(value: unknown): value is Point {
  return Array.isArray(value) && value.length === 2 && Number.isFinite(value[0]) && Number.isFinite(value[1]);
}

const MAX_NEIGHBOUR_PASSES = 8;

export interface Seeded {
  positions: Positions;
  /** How many nodes took a saved position. */
  placed: number;
}

export function seedGraphPositions(data: GraphData, saved: Readonly<Record<string, unknown>> = {}): Seeded {
  const positions: Positions = {};
  let placed = 0;
  for (const node of data.nodes) {
    const point = Object.prototype.hasOwnProperty.call(saved, node.id) ? saved[node.id] : undefined;
    if (isPoint(point)) {
      positions[node.id] = [point[0], point[1]];
      placed++;
    }
  }

  // New nodes next to a placed neighbour start beside it, so a saved layout grows in place.
  const neighbours = adjacency(data.edges);
  if (placed > 0) {
    for (let pass = 0; pass < MAX_NEIGHBOUR_PASSES; pass++) {
      let moved = false;
      for (const node of data.nodes) {
        if (positions[node.id]) continue;
        const anchor = (neighbours.get(node.id) ?? []).find((other) => positions[other]);
        if (anchor === undefined) continue;
        const [ax, ay] = positions[anchor];
        const distance = 4 * (1 + hashFraction(node.id, 2));
        const angle = hashFraction(node.id, 1) * TWO_PI;
        positions[node.id] = [ax + Math.cos(angle) * distance, ay + Math.sin(angle) * distance];
        moved = true;
      }
      if (!moved) break;
    }
  }

  const linked = data.nodes.filter((node) => !positions[node.id] && node.degree > 0);
  const lone = data.nodes.filter((node) => !positions[node.id] && node.degree === 0);

  let groupRadius = 0;
  if (linked.length > 0) {
    groupRadius = 60 * Math.max(1, Math.sqrt(linked.length) / 3);
    const byGroup = new Map<GraphGroup, string[]>();
    for (const node of linked) {
      const list = byGroup.get(node.group);
      if (list) list.push(node.id);
      else byGroup.set(node.group, [node.id]);
    }
    const present = GRAPH_GROUPS.filter((group) => byGroup.has(group));
    present.forEach((group, k) => {
      const ids = byGroup.get(group)!;
      const centre: Point =
        present.length === 1 ? [0, 0] : [Math.cos((k / present.length) * TWO_PI) * groupRadius, Math.sin((k / present.length) * TWO_PI) * groupRadius];
      const radius = Math.max(10, 6 * Math.sqrt(ids.length));
      ids.forEach((id, i) => {
        const angle = (i / ids.length) * TWO_PI + 0.2 * hashFraction(id, 3);
        const r = radius * (0.85 + 0.3 * hashFraction(id, 4));
        positions[id] = [centre[0] + Math.cos(angle) * r, centre[1] + Math.sin(angle) * r];
      });
    });
  }

  const ring = groupRadius * 1.4 + 20 + 2 * lone.length;
  lone.forEach((node, i) => {
    const angle = (i / lone.length) * TWO_PI + 0.3 * hashFraction(node.id, 5);
    const r = ring * (0.95 + 0.1 * hashFraction(node.id, 6));
    positions[node.id] = [Math.cos(angle) * r, Math.sin(angle) * r];
  });
  return { positions, placed };
}

/** How long the force layout runs for n nodes of which p already have positions. */
export function layoutIterations(n: number, p: number): number {
  if (n < 2 || p >= n) return 0;
  return p === 0 ? 500 : 100;
}
