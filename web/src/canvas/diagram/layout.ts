// The layered layout of a graph of boxes (ranks along the direction, crossings reduced), for diagrams and for
// arranging a frame as a tree or a flow. Groups are boxes around their members, as a subgraph's frame.
import dagre from '@dagrejs/dagre';
import { union, type Box } from '../geometry/box';
import { ceil8, round8 } from '../ops/grid';
import { fittedFrame } from '../ops/place';

export const MAX_LAYOUT_NODES = 300;
export const LAYOUT_DIRECTIONS = ['TB', 'TD', 'BT', 'LR', 'RL'] as const;
export type LayoutDirection = (typeof LAYOUT_DIRECTIONS)[number];
export type Ranker = 'network-simplex' | 'tight-tree' | 'longest-path';

const RANK_SEPARATION = 64;
const NODE_SEPARATION = 48;
// Frames need room between them for their margins and title bands.
const GROUPED_NODE_SEPARATION = 72 + 32;

export interface LayoutNode {
  id: string;
  w: number;
  h: number;
  parent?: string;
}

export interface LayoutGroup {
  id: string;
  parent?: string;
}

export interface GraphLayout {
  nodes: Map<string, Box>;
  groups: Map<string, Box>;
  size: { w: number; h: number };
}

export class GraphLayoutError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'GraphLayoutError';
  }
}

function depthOf(id: string, parents: ReadonlyMap<string, string | undefined>): number {
  let depth = 0;
  const seen = new Set<string>();
  for (let at = parents.get(id); at !== undefined && !seen.has(at); at = parents.get(at)) {
    seen.add(at);
    depth++;
  }
  return depth;
}

export function layoutGraph(
  nodes: readonly LayoutNode[],
  edges: readonly { from: string; to: string }[],
  direction: string,
  options: { groups?: readonly LayoutGroup[]; ranker?: Ranker } = {},
): GraphLayout {
  if (nodes.length > MAX_LAYOUT_NODES) throw new GraphLayoutError(`at most ${MAX_LAYOUT_NODES} nodes, got ${nodes.length}`);
  if (nodes.length === 0) return { nodes: new Map(), groups: new Map(), size: { w: 0, h: 0 } };
  const groups = options.groups ?? [];
  const compound = groups.length > 0;
  const graph = new dagre.graphlib.Graph({ multigraph: true, compound });
  const rankdir = direction === 'TD' || !(LAYOUT_DIRECTIONS as readonly string[]).includes(direction) ? 'TB' : direction;
  graph.setGraph({
    rankdir,
    ranksep: RANK_SEPARATION,
    nodesep: compound ? GROUPED_NODE_SEPARATION : NODE_SEPARATION,
    ranker: options.ranker ?? 'network-simplex',
  });
  graph.setDefaultEdgeLabel(() => ({}));
  const groupIds = new Set(groups.map((g) => g.id));
  for (const group of groups) graph.setNode(group.id, {});
  for (const node of nodes) graph.setNode(node.id, { width: node.w, height: node.h });
  if (compound) {
    for (const group of groups) if (group.parent && groupIds.has(group.parent)) graph.setParent(group.id, group.parent);
    for (const node of nodes) if (node.parent && groupIds.has(node.parent)) graph.setParent(node.id, node.parent);
  }
  const known = new Set(nodes.map((n) => n.id));
  edges.forEach((edge, i) => {
    if (known.has(edge.from) && known.has(edge.to)) graph.setEdge(edge.from, edge.to, {}, `e${i}`);
  });
  dagre.layout(graph);

  const boxes = new Map<string, Box>();
  for (const node of nodes) {
    const placed = graph.node(node.id) as { x: number; y: number };
    boxes.set(node.id, { x: placed.x - node.w / 2, y: placed.y - node.h / 2, w: node.w, h: node.h });
  }
  // Innermost groups first, so an outer group's box holds its inner groups' finished boxes.
  const parents = new Map<string, string | undefined>(groups.map((g) => [g.id, g.parent]));
  const groupBoxes = new Map<string, Box>();
  for (const group of [...groups].sort((a, b) => depthOf(b.id, parents) - depthOf(a.id, parents))) {
    const members = [
      ...nodes.filter((n) => n.parent === group.id).map((n) => boxes.get(n.id)!),
      ...groups.filter((g) => g.parent === group.id && groupBoxes.has(g.id)).map((g) => groupBoxes.get(g.id)!),
    ];
    const parts: Box[] = members.length > 0 ? [fittedFrame(members)] : [];
    const given = graph.node(group.id) as { x?: number; y?: number; width?: number; height?: number } | undefined;
    if (given && Number.isFinite(given.x) && Number.isFinite(given.width) && given.width! > 0) {
      parts.push({ x: given.x! - given.width! / 2, y: given.y! - given.height! / 2, w: given.width!, h: given.height! });
    }
    const box = union(parts);
    if (box) groupBoxes.set(group.id, box);
  }
  const all = union([...boxes.values(), ...groupBoxes.values()])!;
  const shift = (box: Box, sizeRound: (v: number) => number): Box => ({
    x: round8(box.x - all.x),
    y: round8(box.y - all.y),
    w: sizeRound(box.w),
    h: sizeRound(box.h),
  });
  const outNodes = new Map([...boxes].map(([id, box]) => [id, shift(box, (v) => v)]));
  const outGroups = new Map([...groupBoxes].map(([id, box]) => [id, shift(box, ceil8)]));
  const bounds = union([...outNodes.values(), ...outGroups.values()])!;
  return { nodes: outNodes, groups: outGroups, size: { w: bounds.x + bounds.w, h: bounds.y + bounds.h } };
}
