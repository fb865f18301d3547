// The ForceAtlas2 layout, run in steps of 20 iterations so the page stays responsive and the drawing can follow
// it; it stops early once the nodes barely move.
import Graph from 'graphology';
import forceAtlas2, { type ForceAtlas2Settings } from 'graphology-layout-forceatlas2';
import type { GraphData } from './graph-data';
import { relativeMovement, ringLoneNodes, SETTLED_MOVEMENT } from './graph-drawing';
import type { Positions } from './seed-positions';

export const LAYOUT_STEP = 20;
const BARNES_HUT_ABOVE = 2000;

export function layoutSettings(nodeCount: number): ForceAtlas2Settings {
  return {
    strongGravityMode: true,
    gravity: 1,
    slowDown: 1 + Math.log(Math.max(1, nodeCount)),
    barnesHutOptimize: nodeCount > BARNES_HUT_ABOVE,
  };
}

export interface ForceLayout {
  /** Runs one step; true once the layout has ended (iterations spent or settled). */
  step(): boolean;
  positions(): Positions;
  /** Iterations not yet run. */
  left(): number;
  done(): boolean;
}

/** Pinned nodes (dragged by hand) keep their place while the others settle around them. */
export function createForceLayout(data: GraphData, start: Positions, iterations: number, pinned: ReadonlySet<string> = new Set()): ForceLayout {
  const graph = new Graph({ type: 'undirected', multi: false, allowSelfLoops: false });
  for (const node of data.nodes) {
    const [x, y] = start[node.id] ?? [0, 0];
    graph.addNode(node.id, pinned.has(node.id) ? { x, y, fixed: true } : { x, y });
  }
  for (const edge of data.edges) {
    if (!graph.hasEdge(edge.source, edge.target)) graph.addEdge(edge.source, edge.target, { weight: edge.count });
  }
  const settings = layoutSettings(graph.order);
  let left = graph.order < 2 ? 0 : iterations;
  let current = readPositions(graph);
  let finished = false;

  const finish = () => {
    finished = true;
    left = 0;
    current = ringLoneNodes(data.nodes, current);
  };
  if (left === 0) finish();

  return {
    step() {
      if (finished) return true;
      const run = Math.min(LAYOUT_STEP, left);
      forceAtlas2.assign(graph, { iterations: run, settings, getEdgeWeight: 'weight' });
      left -= run;
      const next = readPositions(graph);
      const movement = relativeMovement(current, next);
      current = next;
      if (left === 0 || movement < SETTLED_MOVEMENT) finish();
      return finished;
    },
    positions: () => current,
    left: () => left,
    done: () => finished,
  };
}

function readPositions(graph: Graph): Positions {
  const positions: Positions = {};
  graph.forEachNode((id, attributes) => {
    positions[id] = [attributes.x as number, attributes.y as number];
  });
  return positions;
}
