// Mermaid flowcharts and state diagrams drawn as canvas elements for the agent: parsed here, laid out with the
// layered layout, and placed as one group with the operations language's placement.
import type * as Y from 'yjs';
import { newId } from '../../model/new-id';
import type { CanvasSnapshot } from '../edits';
import type { ArrowKind, ShapeKind, StrokeStyle } from '../element';
import type { ColorName } from '../../editor/schema/colors';
import { addCanvasGroup, type CanvasGroup } from '../ops/group';
import type { ActivityStep } from '../ops/session';
import { ceil8 } from '../ops/grid';
import { count } from '../ops/summary';
import { toCanvasColor, toCanvasFill, toStrokeWidth } from './colors';
import { parseFlowchart, type FlowEdge, type Flowchart } from './flowchart';
import { diagramKindOf, diagramTypeWord, SUPPORTED_DIAGRAMS, type DiagramKind } from './kind';
import { layoutGraph, MAX_LAYOUT_NODES, type LayoutGroup, type LayoutNode } from './layout';
import { parseStateDiagram, type StateDiagram } from './state-diagram';
import { MermaidSyntaxError, type Styles } from './syntax';

export type DiagramErrorCode = 'INVALID_INPUT' | 'UNSUPPORTED_DIAGRAM';

export class DiagramError extends Error {
  constructor(
    readonly code: DiagramErrorCode,
    message: string,
  ) {
    super(message);
    this.name = 'DiagramError';
  }
}

interface ShapeLook {
  shape: ShapeKind;
  fill: ColorName | 'none';
  stroke: ColorName;
  strokeWidth: 1 | 2 | 4;
  strokeStyle: StrokeStyle;
  /** A circle keeps a square box. */
  square?: boolean;
}

interface DiagramShape {
  node: LayoutNode;
  label: string;
  look: ShapeLook;
  /** A fixed box (start and end points, forks); else the label's box. */
  size?: { w: number; h: number };
}

interface DiagramEdge {
  from: string;
  to: string;
  label: string;
  startArrow: ArrowKind;
  endArrow: ArrowKind;
  stroke: ColorName;
  strokeWidth: 1 | 2 | 4;
  strokeStyle: StrokeStyle;
}

interface Description {
  kind: DiagramKind;
  direction: string;
  shapes: DiagramShape[];
  groups: { id: string; title: string; parent?: string }[];
  edges: DiagramEdge[];
  notes: string[];
}

export interface DiagramResult {
  created: string[];
  frameIds: string[];
  nodeIds: Record<string, string>;
  before: CanvasSnapshot[];
  pageNoteCreated: boolean;
  trace: ActivityStep[];
  kind: DiagramKind;
  detail: string;
  summary: string;
}

const PLAIN: ShapeLook = { shape: 'rect', fill: 'default', stroke: 'default', strokeWidth: 2, strokeStyle: 'solid' };
const FONT = 18;
const GLYPH = 0.58;

const SHAPE_WORDS: [readonly string[], ShapeKind, boolean][] = [
  [['diamond', 'diam', 'decision', 'question'], 'diamond', false],
  [['circle', 'circ', 'doublecircle', 'dbl-circ', 'double-circle', 'sm-circ', 'f-circ', 'cross-circ'], 'ellipse', true],
  [['ellipse', 'oval'], 'ellipse', false],
  [['round', 'rounded', 'stadium', 'pill', 'terminal', 'event'], 'rounded', false],
  [['tri', 'triangle'], 'triangle', false],
];
const GROW: Partial<Record<ShapeKind, [number, number]>> = { diamond: [1.5, 1.6], ellipse: [1.25, 1.4], triangle: [1.4, 1.6] };

/** A node's text as plain lines: break tags end lines, other tags and emphasis marks go. */
export function cleanLabel(text: string): string {
  return text
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/\*\*/g, '')
    .replace(/[_`]/g, '')
    .replace(/(&quot;|#quot;|&#34;|#34;)/g, '"')
    .split('\n')
    .map((line) => line.trim())
    .join('\n')
    .trim();
}

/** The box a label needs, grown for shapes whose outline leaves less room inside. */
export function labelBox(label: string, shape: ShapeKind, square = false): { w: number; h: number } {
  const widths = label.split('\n').map((line) => [...line].length * FONT * GLYPH);
  let w = Math.min(320, Math.max(96, ceil8(Math.max(...widths) + 40)));
  const lines = widths.reduce((sum, width) => sum + Math.max(1, Math.ceil(width / (w - 40))), 0);
  let h = Math.max(48, ceil8(lines * FONT * 1.3 + 28));
  const grow = GROW[shape];
  if (grow) [w, h] = [ceil8(w * grow[0]), ceil8(h * grow[1])];
  if (square) w = h = Math.max(w, h);
  return { w, h };
}

function lookOf(styles: Styles, shapeWord: string): ShapeLook {
  const [, shape, square] = SHAPE_WORDS.find(([words]) => words.includes(shapeWord)) ?? [[], 'rect', false];
  const width = styles['stroke-width'] === undefined ? undefined : parseFloat(styles['stroke-width']);
  return {
    shape,
    square,
    fill: styles.fill === undefined ? 'default' : toCanvasFill(styles.fill),
    stroke: toCanvasColor(styles.stroke),
    strokeWidth: toStrokeWidth(width),
    strokeStyle: styles['stroke-dasharray'] ? 'dashed' : 'solid',
  };
}

function flowEdge(edge: FlowEdge, styles: Styles): DiagramEdge {
  const head: ArrowKind = /arrow_open$|^open$/.test(edge.type) ? 'none' : edge.type.endsWith('arrow_circle') ? 'dot' : 'arrow';
  const width = styles['stroke-width'] === undefined ? undefined : parseFloat(styles['stroke-width']);
  return {
    from: edge.from,
    to: edge.to,
    label: cleanLabel(edge.label),
    startArrow: edge.type.startsWith('double_') ? head : 'none',
    endArrow: head,
    stroke: toCanvasColor(styles.stroke),
    strokeWidth: width !== undefined ? toStrokeWidth(width) : edge.stroke === 'thick' ? 4 : 2,
    strokeStyle: edge.stroke === 'dotted' || styles['stroke-dasharray'] ? 'dashed' : 'solid',
  };
}

/** The outermost subgraph a group sits in; nested ones are drawn as part of it. */
function outermost(id: string, parents: ReadonlyMap<string, string | undefined>): string {
  let at = id;
  const seen = new Set<string>();
  for (let up = parents.get(at); up !== undefined && !seen.has(up); up = parents.get(at)) {
    seen.add(at);
    at = up;
  }
  return at;
}

function flatten<T extends { id: string; parent?: string }>(groups: readonly T[], notes: string[]): { top: T[]; outer: (id: string) => string } {
  const parents = new Map(groups.map((g) => [g.id, g.parent]));
  const nested = groups.filter((g) => g.parent !== undefined).length;
  if (nested > 0) notes.push(`${nested} nested subgraph(s) were flattened into their outer frame`);
  return { top: groups.filter((g) => g.parent === undefined), outer: (id) => outermost(id, parents) };
}

function describeFlowchart(chart: Flowchart): Description {
  const notes: string[] = [];
  const { top, outer } = flatten(chart.subgraphs, notes);
  const depth = (id: string) => {
    let d = 0;
    for (let at = chart.subgraphs.find((s) => s.id === id); at?.parent; at = chart.subgraphs.find((s) => s.id === at!.parent)) d++;
    return d;
  };
  const shapes: DiagramShape[] = [];
  for (const node of chart.nodes.values()) {
    // The smallest subgraph that lists the node: the deepest, then the one with the fewest members.
    const owner = chart.subgraphs
      .filter((s) => s.members.includes(node.id))
      .sort((a, b) => depth(b.id) - depth(a.id) || a.members.length - b.members.length)[0];
    const styles = { ...chart.classDefs.get('default'), ...Object.assign({}, ...node.classes.map((c) => chart.classDefs.get(c) ?? {})), ...node.style };
    const label = cleanLabel(node.text ?? node.id) || node.id;
    shapes.push({
      node: { id: node.id, w: 0, h: 0, ...(owner ? { parent: outer(owner.id) } : {}) },
      label,
      look: lookOf(styles, node.shape),
    });
  }
  const edges = chart.edges
    .map((edge, i) => ({ edge, i }))
    .filter(({ edge }) => edge.stroke !== 'invisible')
    .map(({ edge, i }) => flowEdge(edge, { ...chart.linkStyles.get('default'), ...chart.linkStyles.get(i) }));
  return { kind: 'flowchart', direction: chart.direction, shapes, groups: top, edges, notes };
}

function describeState(diagram: StateDiagram): Description {
  const notes: string[] = [];
  if (diagram.notes > 0) notes.push(`${diagram.notes} note(s) were left out (state notes aren't drawn)`);
  const { top, outer } = flatten(diagram.groups, notes);
  const shapes: DiagramShape[] = [];
  for (const state of diagram.states.values()) {
    const node: LayoutNode = { id: state.id, w: 0, h: 0, ...(state.parent ? { parent: outer(state.parent) } : {}) };
    const fixed = (look: Partial<ShapeLook>, w: number, h: number): DiagramShape => ({ node, label: '', look: { ...PLAIN, ...look }, size: { w, h } });
    switch (state.kind) {
      case 'start':
        shapes.push(fixed({ shape: 'ellipse', fill: 'gray' }, 24, 24));
        break;
      case 'end':
        shapes.push(fixed({ shape: 'ellipse', strokeWidth: 4 }, 32, 32));
        break;
      case 'choice':
        shapes.push(fixed({ shape: 'diamond' }, 32, 32));
        break;
      case 'fork':
      case 'join':
        shapes.push(fixed({ fill: 'gray' }, 96, 16));
        break;
      default:
        shapes.push({ node, label: [state.label, ...state.descriptions].join('\n'), look: { ...PLAIN, shape: 'rounded' } });
    }
  }
  const edges = diagram.edges.map(
    (edge): DiagramEdge => ({ ...edge, startArrow: 'none', endArrow: 'arrow', stroke: 'default', strokeWidth: 2, strokeStyle: 'solid' }),
  );
  return { kind: 'state', direction: diagram.direction, shapes, groups: top, edges, notes };
}

function describe(mermaid: unknown): Description {
  if (typeof mermaid !== 'string' || mermaid.trim() === '') throw new DiagramError('INVALID_INPUT', 'mermaid must be the diagram text');
  const word = diagramTypeWord(mermaid);
  if (word === null) {
    throw new DiagramError(
      'INVALID_INPUT',
      `no Mermaid diagram type found: start with a line like "flowchart TD" or "stateDiagram-v2". Supported: ${SUPPORTED_DIAGRAMS}`,
    );
  }
  const kind = diagramKindOf(word);
  if (kind === null) {
    throw new DiagramError(
      'UNSUPPORTED_DIAGRAM',
      `'${word}' diagrams are not supported. Supported: ${SUPPORTED_DIAGRAMS}. Draw it with edit_canvas (notes, shapes and connectors) instead.`,
    );
  }
  try {
    return kind === 'flowchart' ? describeFlowchart(parseFlowchart(mermaid)) : describeState(parseStateDiagram(mermaid));
  } catch (error) {
    if (error instanceof MermaidSyntaxError) throw new DiagramError('INVALID_INPUT', `Mermaid syntax error: ${error.message}`);
    throw error;
  }
}

/** The diagram's elements at positions inside its own box, ready for `addCanvasGroup`. */
export function diagramGroup(mermaid: unknown): { group: Omit<CanvasGroup, 'place'>; description: Description; nodeIds: Record<string, string>; frameIds: string[] } {
  const description = describe(mermaid);
  const { shapes, groups, edges } = description;
  if (shapes.length === 0) throw new DiagramError('INVALID_INPUT', 'the diagram has no nodes');
  if (shapes.length > MAX_LAYOUT_NODES) throw new DiagramError('INVALID_INPUT', `the diagram has ${shapes.length} nodes, at most ${MAX_LAYOUT_NODES} are supported`);
  for (const shape of shapes) Object.assign(shape.node, shape.size ?? labelBox(shape.label, shape.look.shape, shape.look.square));
  const known = new Set(shapes.map((s) => s.node.id));
  const drawn = edges.filter((edge) => known.has(edge.from) && known.has(edge.to));
  const layoutGroups: LayoutGroup[] = groups.map((g) => ({ id: g.id }));
  const layout = layoutGraph(
    shapes.map((s) => s.node),
    drawn,
    description.direction,
    { groups: layoutGroups },
  );
  const nodeIds: Record<string, string> = {};
  const frameIds: string[] = [];
  const elements: CanvasGroup['elements'][number][] = [];
  for (const group of groups) {
    const box = layout.groups.get(group.id);
    if (!box) continue;
    const id = newId();
    frameIds.push(id);
    elements.push({ type: 'frame', id, ...box, title: group.title || group.id });
  }
  for (const shape of shapes) {
    const id = newId();
    nodeIds[shape.node.id] = id;
    const { shape: kind, fill, stroke, strokeWidth, strokeStyle } = shape.look;
    elements.push({ type: 'shape', id, ...layout.nodes.get(shape.node.id)!, shape: kind, fill, stroke, strokeWidth, strokeStyle, label: shape.label });
  }
  for (const edge of drawn) {
    if (edge.from === edge.to) continue;
    const { startArrow, endArrow, stroke, strokeWidth, strokeStyle, label } = edge;
    elements.push({
      type: 'connector',
      id: newId(),
      x: 0,
      y: 0,
      from: { id: nodeIds[edge.from] },
      to: { id: nodeIds[edge.to] },
      mode: 'elbow',
      startArrow,
      endArrow,
      stroke,
      strokeWidth,
      strokeStyle,
      label,
    });
  }
  return { group: { elements, size: layout.size }, description, nodeIds, frameIds };
}

export function addCanvasDiagram(doc: Y.Doc, input: { mermaid: unknown; place?: unknown }, options: { userId: string }): DiagramResult {
  const { group, description, nodeIds, frameIds } = diagramGroup(input.mermaid);
  const placed = addCanvasGroup(doc, { ...group, place: input.place }, options);
  const connectors = group.elements.filter((e) => e.type === 'connector').length;
  let detail = `${count(Object.keys(nodeIds).length, 'node')}, ${count(connectors, 'connector')}`;
  if (frameIds.length > 0) detail += `, ${count(frameIds.length, 'frame')} for subgraphs`;
  detail += '.';
  if (description.notes.length > 0) detail += ` ${description.notes.join('; ')}.`;
  return {
    ...placed,
    frameIds,
    nodeIds,
    kind: description.kind,
    detail,
    summary: `Drew a ${description.kind} diagram: ${detail}`,
  };
}
