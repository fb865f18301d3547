// The graph drawn on a WebGL canvas (sigma over a graphology graph), laid out by ForceAtlas2 in animation frames.
// The renderer owns the drawing, the camera and the pointer; the screen hands it data and colours and listens
// for hover, click, drag and layout events.
import Graph from 'graphology';
import Sigma from 'sigma';
import type { NodeDisplayData, PartialButFor } from 'sigma/types';
import type { Settings } from 'sigma/settings';
import type { ColorName } from '../editor/schema/colors';
import { adjacency, type GraphData, type GraphGroup, type GraphNode } from './graph-data';
import {
  alwaysLabelled, clampRatio, edgeWidth, LABEL_FONT_PX, LABEL_MAX_WIDTH, labelAlpha, labelBox, labelScale, labelText,
  MAX_CAMERA_RATIO, MIN_CAMERA_RATIO, typicalSpacing, wheelZoomFactor, wrapLabel, type WheelMode,
} from './graph-drawing';
import { createForceLayout, LAYOUT_STEP, type ForceLayout } from './force-layout';
import { hashFraction, layoutIterations, seedGraphPositions, type Point, type Positions } from './seed-positions';

export interface GraphColors {
  groups: Record<GraphGroup, string>;
  palette: Partial<Record<ColorName, string>>;
  edge: string;
  folderLine: string;
  background: string;
  primary: string;
  label: string;
}

export interface MountOptions {
  colors: GraphColors;
  reducedMotion: boolean;
}

export type GraphRendererEvent =
  | { type: 'hover'; id: string | null }
  | { type: 'click'; id: string; newTab: boolean }
  | { type: 'dragEnd'; id: string }
  | { type: 'layout'; state: 'running' | 'settled' };

type EventType = GraphRendererEvent['type'];
type Listener<T extends EventType> = (event: Extract<GraphRendererEvent, { type: T }>) => void;

export interface GraphRenderer {
  mount(container: HTMLElement, options: MountOptions): void;
  setData(data: GraphData, positions: Positions): void;
  setColors(colors: GraphColors): void;
  setHighlight(id: string | null): void;
  fit(): void;
  centerOn(id: string): void;
  relayout(): void;
  getPositions(): Positions;
  on<T extends EventType>(type: T, listener: Listener<T>): () => void;
  destroy(): void;
}

const HOVER_LINGER_MS = 180;
const FIT_MS = 400;
const FIRST_ZOOM_MS = 700;
const FADE_MS = 400;
const RELAYOUT_ANIMATE_MS = 900;
const SEED_ANIMATE_MS = 400;
const LARGE_RELAYOUT_ABOVE = 1000;
const REDUCED_MOTION_SHOW_AFTER = 100;
const DIM = 0.85;
const FIT_MARGIN = 60;

interface NodeAttributes {
  x: number;
  y: number;
  size: number;
  label: string;
  color: string;
  forceLabel: boolean;
  node: GraphNode;
}

interface EdgeAttributes {
  size: number;
  color: string;
  hierarchy: boolean;
}

/** WebGL (or WebGL2) in this browser. */
export function webglAvailable(owner: Document = document): boolean {
  try {
    const canvas = owner.createElement('canvas');
    return Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
  } catch {
    return false;
  }
}

function mix(color: string, background: string, amount: number): string {
  const a = parseHex(color);
  const b = parseHex(background);
  if (!a || !b) return background;
  const channel = (i: number) => Math.round(a[i] * (1 - amount) + b[i] * amount);
  return `rgb(${channel(0)}, ${channel(1)}, ${channel(2)})`;
}

function parseHex(color: string): [number, number, number] | null {
  const hex = /^#([0-9a-f]{6})$/i.exec(color.trim());
  if (hex) return [0, 2, 4].map((i) => parseInt(hex[1].slice(i, i + 2), 16)) as [number, number, number];
  const rgb = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/i.exec(color.trim());
  return rgb ? [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])] : null;
}

const ease = (t: number) => 1 - (1 - t) ** 3;

const WOBBLE_MS = 2400;
const WOBBLE_MIN = 2;
const WOBBLE_MAX = 3000;
/** The wobble's reach as a share of the layout's larger extent. */
const WOBBLE_REACH = 0.004;

export function createGraphRenderer(): GraphRenderer {
  const graph = new Graph<NodeAttributes, EdgeAttributes>({ type: 'undirected', multi: false, allowSelfLoops: false });
  const listeners = new Map<EventType, Set<(event: GraphRendererEvent) => void>>();
  let sigma: Sigma<NodeAttributes, EdgeAttributes> | null = null;
  let container: HTMLElement | null = null;
  let overlay: HTMLCanvasElement | null = null;
  let colors: GraphColors | null = null;
  let reducedMotion = false;
  let data: GraphData = { nodes: [], edges: [] };
  let neighbours = new Map<string, string[]>();
  let hovered: string | null = null;
  let highlight: string | null = null;
  let hoverTimer: ReturnType<typeof setTimeout> | null = null;
  let layout: ForceLayout | null = null;
  let layoutRan = 0;
  let frame = 0;
  let animation = 0;
  let shown = false;
  let firstData = true;
  let dragging: string | null = null;
  let dragMoved = false;
  let ignoreClick = false;
  const pinned = new Set<string>();
  let spacingAtOne = Infinity;
  let detach: (() => void)[] = [];

  const emit = (event: GraphRendererEvent) => {
    for (const listener of listeners.get(event.type) ?? []) {
      try {
        listener(event);
      } catch {
        // a listener's fault must not stop the drawing
      }
    }
  };

  const focusNode = () => hovered ?? highlight;

  const nodeColor = (node: GraphNode) => {
    if (!colors) return '#888888';
    return (node.color && colors.palette[node.color]) || colors.groups[node.group];
  };

  const applyStyles = () => {
    if (!colors) return;
    const always = alwaysLabelled(data.nodes);
    graph.forEachNode((id, attributes) => {
      graph.mergeNodeAttributes(id, { color: nodeColor(attributes.node), forceLabel: always.has(id) });
    });
    graph.forEachEdge((edge, attributes) => {
      graph.setEdgeAttribute(edge, 'color', attributes.hierarchy ? colors!.folderLine : colors!.edge);
    });
  };

  const positionsNow = (): Positions => {
    const positions: Positions = {};
    graph.forEachNode((id, attributes) => {
      positions[id] = [attributes.x, attributes.y];
    });
    return positions;
  };

  const setPositions = (positions: Positions) => {
    graph.updateEachNodeAttributes((id, attributes) => {
      const point = positions[id];
      if (point) {
        attributes.x = point[0];
        attributes.y = point[1];
      }
      return attributes;
    });
  };

  const measureSpacing = () => {
    if (!sigma || graph.order < 2) {
      spacingAtOne = Infinity;
      return;
    }
    const base = { cameraState: { x: 0.5, y: 0.5, ratio: 1, angle: 0 } };
    const points: Point[] = [];
    graph.forEachNode((_, attributes) => {
      const p = sigma!.graphToViewport({ x: attributes.x, y: attributes.y }, base);
      points.push([p.x, p.y]);
    });
    spacingAtOne = typicalSpacing(points);
  };

  const show = () => {
    if (shown || !container) return;
    shown = true;
    const canvasHolder = container;
    canvasHolder.style.transition = reducedMotion ? '' : `opacity ${FADE_MS}ms ease-out`;
    canvasHolder.style.opacity = '1';
  };

  const runLayout = () => {
    cancelAnimationFrame(frame);
    const tick = () => {
      if (!layout) return;
      const ended = layout.step();
      layoutRan += LAYOUT_STEP;
      setPositions(layout.positions());
      // Label fading follows the spacing as the layout spreads the nodes out.
      measureSpacing();
      if (reducedMotion && layoutRan >= REDUCED_MOTION_SHOW_AFTER) show();
      if (ended) {
        layout = null;
        show();
        emit({ type: 'layout', state: 'settled' });
        return;
      }
      frame = requestAnimationFrame(tick);
    };
    emit({ type: 'layout', state: 'running' });
    frame = requestAnimationFrame(tick);
  };

  const startLayout = (iterations: number) => {
    const positions = positionsNow();
    layout = createForceLayout(data, positions, iterations, pinned);
    layoutRan = 0;
    if (layout.done()) {
      setPositions(layout.positions());
      layout = null;
      measureSpacing();
      show();
      emit({ type: 'layout', state: 'settled' });
      return;
    }
    runLayout();
  };

  const animatePositions = (target: Positions, ms: number, then: () => void) => {
    cancelAnimationFrame(animation);
    const from = positionsNow();
    if (reducedMotion || ms === 0) {
      setPositions(target);
      then();
      return;
    }
    const start = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / ms);
      const k = ease(t);
      const next: Positions = {};
      for (const [id, [x, y]] of Object.entries(target)) {
        const old = from[id] ?? [x, y];
        next[id] = [old[0] + (x - old[0]) * k, old[1] + (y - old[1]) * k];
      }
      setPositions(next);
      if (t < 1) animation = requestAnimationFrame(step);
      else then();
    };
    animation = requestAnimationFrame(step);
  };

  const wobbleNodes = () => {
    cancelAnimationFrame(animation);
    const rest = positionsNow();
    const xs = Object.values(rest).map((p) => p[0]);
    const ys = Object.values(rest).map((p) => p[1]);
    const reach = WOBBLE_REACH * Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
    const phase: Record<string, number> = {};
    for (const id of Object.keys(rest)) phase[id] = hashFraction(id, 7) * 2 * Math.PI;
    const start = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / WOBBLE_MS);
      const amplitude = reach * (1 - t);
      const next: Positions = {};
      for (const [id, [x, y]] of Object.entries(rest)) {
        const angle = phase[id] + t * 6 * Math.PI;
        next[id] = [x + Math.cos(angle) * amplitude, y + Math.sin(angle) * amplitude];
      }
      setPositions(t < 1 ? next : rest);
      if (t < 1) animation = requestAnimationFrame(step);
    };
    animation = requestAnimationFrame(step);
  };

  // The camera that shows the given nodes with their labels and a margin, in sigma's framed coordinates.
  const cameraFor = (ids: string[], centreOn?: string) => {
    if (!sigma || ids.length === 0) return { x: 0.5, y: 0.5, ratio: 1, angle: 0 };
    const { width, height } = sigma.getDimensions();
    const base = { cameraState: { x: 0.5, y: 0.5, ratio: 1, angle: 0 } };
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    let padX = 18;
    let padBelow = 18;
    for (const id of ids) {
      if (!graph.hasNode(id)) continue;
      const attributes = graph.getNodeAttributes(id);
      const p = sigma.graphToViewport({ x: attributes.x, y: attributes.y }, base);
      minX = Math.min(minX, p.x);
      maxX = Math.max(maxX, p.x);
      minY = Math.min(minY, p.y);
      maxY = Math.max(maxY, p.y);
      const box = labelBox(attributes.node.title);
      padX = Math.max(padX, box.width / 2);
      padBelow = Math.max(padBelow, attributes.size + box.height);
    }
    if (!Number.isFinite(minX)) return sigma.getCamera().getState();
    let cx = (minX + maxX) / 2;
    let cy = (minY + maxY) / 2;
    if (centreOn && graph.hasNode(centreOn)) {
      const attributes = graph.getNodeAttributes(centreOn);
      const p = sigma.graphToViewport({ x: attributes.x, y: attributes.y }, base);
      cx = p.x;
      cy = p.y;
    }
    const spanX = 2 * Math.max(cx - minX, maxX - cx);
    const spanY = 2 * Math.max(cy - minY, maxY - cy);
    const roomX = Math.max(1, width - 2 * FIT_MARGIN - 2 * padX);
    const roomY = Math.max(1, height - 2 * FIT_MARGIN - 18 - padBelow);
    const ratio = clampRatio(Math.max(spanX / roomX, spanY / roomY, MIN_CAMERA_RATIO));
    const centre = sigma.viewportToFramedGraph({ x: cx, y: cy }, base);
    return { x: centre.x, y: centre.y, ratio, angle: 0 };
  };

  const moveCamera = (state: { x: number; y: number; ratio: number; angle: number }, ms: number) => {
    if (!sigma) return;
    const camera = sigma.getCamera();
    if (reducedMotion || ms === 0) camera.setState(state);
    else void camera.animate(state, { duration: ms, easing: 'cubicOut' });
  };

  const drawLabel = (
    context: CanvasRenderingContext2D,
    display: PartialButFor<NodeDisplayData, 'x' | 'y' | 'size' | 'label' | 'color'>,
    settings: Settings,
    full = false,
  ) => {
    if (!display.label || !sigma || !colors) return;
    const ratio = sigma.getCamera().ratio;
    const spacing = (spacingAtOne / ratio) * (display.forceLabel ? 3 : 1);
    const alpha = full ? 1 : labelAlpha(spacing);
    if (alpha < 0.02) return;
    const scale = labelScale(alpha);
    const size = LABEL_FONT_PX * scale;
    const font = `${settings.labelWeight} ${size}px ${settings.labelFont}`;
    context.save();
    context.globalAlpha = alpha;
    context.font = font;
    context.fillStyle = colors.label;
    context.textAlign = 'center';
    context.textBaseline = 'top';
    const lines = wrapLabel(display.label, LABEL_MAX_WIDTH * scale, (text) => context.measureText(text).width, font);
    lines.forEach((line, i) => context.fillText(line, display.x, display.y + display.size + 3 + i * size * 1.25));
    context.restore();
  };

  const drawRing = () => {
    if (!overlay || !sigma || !colors) return;
    const context = overlay.getContext('2d');
    if (!context) return;
    const { width, height } = sigma.getDimensions();
    const ratio = window.devicePixelRatio || 1;
    if (overlay.width !== Math.round(width * ratio)) overlay.width = Math.round(width * ratio);
    if (overlay.height !== Math.round(height * ratio)) overlay.height = Math.round(height * ratio);
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, height);
    if (!highlight || !graph.hasNode(highlight)) return;
    const display = sigma.getNodeDisplayData(highlight);
    if (!display) return;
    const p = sigma.framedGraphToViewport(display);
    const radius = sigma.scaleSize(display.size) + 3 + 1;
    context.strokeStyle = colors.primary;
    context.lineWidth = 2;
    context.beginPath();
    context.arc(p.x, p.y, radius, 0, 2 * Math.PI);
    context.stroke();
  };

  const refresh = () => sigma?.refresh({ skipIndexation: false });

  const setHover = (id: string | null) => {
    if (hoverTimer) clearTimeout(hoverTimer);
    hoverTimer = null;
    if (id === null && hovered !== null) {
      // The preview lingers a moment so a pointer crossing a gap between nodes does not flicker it.
      hoverTimer = setTimeout(() => {
        hovered = null;
        sigma?.refresh({ skipIndexation: true });
        emit({ type: 'hover', id: null });
      }, HOVER_LINGER_MS);
      return;
    }
    if (id === hovered) return;
    hovered = id;
    sigma?.refresh({ skipIndexation: true });
    emit({ type: 'hover', id });
  };

  const bindPointer = (s: Sigma<NodeAttributes, EdgeAttributes>, holder: HTMLElement) => {
    s.on('enterNode', ({ node }) => {
      if (!dragging) setHover(node);
    });
    s.on('leaveNode', () => {
      if (!dragging) setHover(null);
    });
    s.on('downNode', ({ node }) => {
      cancelAnimationFrame(animation);
      dragging = node;
      dragMoved = false;
      s.getCamera().disable();
    });
    const captor = s.getMouseCaptor();
    captor.on('mousemovebody', (event) => {
      if (!dragging) return;
      const point = s.viewportToGraph(event);
      graph.mergeNodeAttributes(dragging, { x: point.x, y: point.y });
      dragMoved = true;
      event.preventSigmaDefault();
      event.original.preventDefault();
      event.original.stopPropagation();
    });
    const endDrag = () => {
      if (!dragging) return;
      const id = dragging;
      dragging = null;
      s.getCamera().enable();
      if (!dragMoved) return;
      pinned.add(id);
      ignoreClick = true;
      setTimeout(() => (ignoreClick = false), 0);
      emit({ type: 'dragEnd', id });
    };
    captor.on('mouseup', endDrag);
    s.on('upNode', endDrag);
    s.on('clickNode', ({ node, event }) => {
      if (ignoreClick) return;
      const original = event.original as MouseEvent;
      emit({ type: 'click', id: node, newTab: Boolean(original.metaKey || original.ctrlKey) });
    });
    s.on('doubleClickNode', ({ node, preventSigmaDefault }) => {
      preventSigmaDefault();
      api.centerOn(node);
    });
    const wheel = (event: WheelEvent) => {
      event.preventDefault();
      const camera = s.getCamera();
      const factor = wheelZoomFactor(event.deltaY, event.deltaMode as WheelMode, event.ctrlKey);
      const ratio = clampRatio(camera.ratio / factor);
      const bounds = holder.getBoundingClientRect();
      camera.setState(s.getViewportZoomedState({ x: event.clientX - bounds.left, y: event.clientY - bounds.top }, ratio));
    };
    holder.addEventListener('wheel', wheel, { passive: false });
    detach.push(() => holder.removeEventListener('wheel', wheel));
  };

  const api: GraphRenderer = {
    mount(target, options) {
      container = target;
      colors = options.colors;
      reducedMotion = options.reducedMotion;
      target.style.opacity = '0';
      const s = new Sigma<NodeAttributes, EdgeAttributes>(graph, target, {
        minCameraRatio: MIN_CAMERA_RATIO,
        maxCameraRatio: MAX_CAMERA_RATIO,
        enableCameraZooming: false,
        enableCameraRotation: false,
        renderEdgeLabels: false,
        labelRenderedSizeThreshold: 0,
        labelDensity: 1,
        labelGridCellSize: 60,
        labelFont: 'system-ui, sans-serif',
        zIndex: true,
        defaultDrawNodeLabel: (context, display, settings) => drawLabel(context, display, settings as Settings),
        defaultDrawNodeHover: (context, display, settings) => drawLabel(context, display, settings as Settings, true),
        nodeReducer: (id, attributes) => {
          const focus = focusNode();
          if (!focus || !colors) return attributes;
          if (id === focus || neighbours.get(focus)?.includes(id)) return { ...attributes, forceLabel: true, zIndex: 1, highlighted: id === focus };
          return { ...attributes, color: mix(attributes.color, colors.background, DIM), label: '', zIndex: 0 };
        },
        edgeReducer: (edge, attributes) => {
          const focus = focusNode();
          if (!focus || !colors) return attributes;
          const [a, b] = graph.extremities(edge);
          if (a === focus || b === focus) return { ...attributes, zIndex: 1 };
          return { ...attributes, color: mix(attributes.color, colors.background, DIM), zIndex: 0 };
        },
      });
      sigma = s;
      overlay = target.ownerDocument.createElement('canvas');
      Object.assign(overlay.style, { position: 'absolute', inset: '0', width: '100%', height: '100%', pointerEvents: 'none' });
      target.appendChild(overlay);
      s.on('afterRender', drawRing);
      bindPointer(s, target);
    },

    setData(next, saved) {
      data = next;
      neighbours = adjacency(next.edges);
      const shownBefore = positionsNow();
      const left = layout?.left() ?? 0;
      cancelAnimationFrame(frame);
      cancelAnimationFrame(animation);
      layout = null;
      // Nodes already on screen stay where they are; the saved places fill in the others, seeding the rest.
      const known: Positions = { ...saved, ...shownBefore };
      const { positions, placed } = seedGraphPositions(next, known);
      graph.clear();
      for (const node of next.nodes) {
        const [x, y] = positions[node.id];
        graph.addNode(node.id, { x, y, size: node.size, label: labelText(node.title), color: '#888888', forceLabel: false, node });
      }
      for (const edge of next.edges) {
        if (graph.hasEdge(edge.source, edge.target)) continue;
        graph.addEdge(edge.source, edge.target, { size: edgeWidth(edge), color: '#cccccc', hierarchy: edge.hierarchy });
      }
      for (const id of [...pinned]) if (!graph.hasNode(id)) pinned.delete(id);
      applyStyles();
      const firstShow = firstData && sigma !== null && next.nodes.length > 0;
      if (firstShow && sigma) {
        firstData = false;
        // The first view starts from afar and comes in as the graph fades in.
        const camera = sigma.getCamera();
        camera.setState({ x: 0.5, y: 0.5, ratio: clampRatio(2.5), angle: 0 });
        if (!reducedMotion) void camera.animate({ x: 0.5, y: 0.5, ratio: 1 }, { duration: FIRST_ZOOM_MS, easing: 'cubicOut' });
        else camera.setState({ ratio: 1 });
      }
      if (!reducedMotion) show();
      const iterations = Math.max(layoutIterations(next.nodes.length, placed), left);
      const wobble = firstShow && iterations === 0 && !reducedMotion && next.nodes.length >= WOBBLE_MIN && next.nodes.length <= WOBBLE_MAX;
      startLayout(iterations);
      // A graph shown from its saved places alone would look frozen; a short wobble shows it is live.
      if (wobble) wobbleNodes();
    },

    setColors(next) {
      colors = next;
      applyStyles();
      refresh();
    },

    setHighlight(id) {
      highlight = id;
      sigma?.refresh({ skipIndexation: true });
    },

    fit() {
      moveCamera(cameraFor(graph.nodes()), FIT_MS);
    },

    centerOn(id) {
      if (!graph.hasNode(id)) return;
      const state = cameraFor([id, ...(neighbours.get(id) ?? [])], id);
      moveCamera({ ...state, ratio: Math.max(0.35, Math.min(4, state.ratio)) }, FIT_MS);
    },

    relayout() {
      cancelAnimationFrame(frame);
      layout = null;
      pinned.clear();
      const seeded = seedGraphPositions(data).positions;
      const iterations = layoutIterations(data.nodes.length, 0);
      if (data.nodes.length > LARGE_RELAYOUT_ABOVE) {
        animatePositions(seeded, SEED_ANIMATE_MS, () => startLayout(iterations));
        return;
      }
      emit({ type: 'layout', state: 'running' });
      const copy = createForceLayout(data, seeded, iterations);
      while (!copy.step());
      animatePositions(copy.positions(), RELAYOUT_ANIMATE_MS, () => {
        measureSpacing();
        emit({ type: 'layout', state: 'settled' });
      });
    },

    getPositions: positionsNow,

    on(type, listener) {
      const set = listeners.get(type) ?? new Set();
      listeners.set(type, set);
      const wrapped = listener as (event: GraphRendererEvent) => void;
      set.add(wrapped);
      return () => set.delete(wrapped);
    },

    destroy() {
      cancelAnimationFrame(frame);
      cancelAnimationFrame(animation);
      if (hoverTimer) clearTimeout(hoverTimer);
      for (const undo of detach) undo();
      detach = [];
      layout = null;
      sigma?.kill();
      sigma = null;
      overlay?.remove();
      overlay = null;
      listeners.clear();
    },
  };
  return api;
}
