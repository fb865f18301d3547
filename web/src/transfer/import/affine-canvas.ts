// An AFFiNE page's canvas as a planned canvas: its notes, the surface's shapes, texts, brush strokes, connectors
// and mind-map links, and the frames, edgeless texts, pictures and files placed on it, in their canvas order.
// What the canvas model cannot hold is simplified or left out, and counted for the page's report.
import * as Y from 'yjs';
import { toCanvasColor, toCanvasFill } from '../../canvas/diagram/colors';
import { AUDIO_MIMES, LABEL_SIZE_PX, PEN_SIZES, SIDES, TEXT_SIZE_PX, VIDEO_MIMES, type CanvasElementType, type CanvasEnd, type PenSize, type Side, type CanvasSize } from '../../canvas/element';
import { PAGE_NOTE_ID } from '../../canvas/names';
import { simplifyStroke } from '../../canvas/pen-stroke';
import type { ColorName } from '../../editor/schema/colors';
import { entries, field, list, text, type Counts } from './affine-values';
import { readImageSize } from './image-size';
import type { PlanCanvas, PlanCanvasElement } from './plan';

const MAX_TEXT_DEPTH = 8;
const MAX_BLOCK_DEPTH = 32;
const NOTE_MIN_WIDTH = 240;
const VIDEO_WIDTH = { min: 160, max: 640 };

const UNUSABLE = 'canvas elements of unknown or unusable kinds were left out';

/** A file of the dump by its key; missing and over-large ones are counted by the caller and answer nothing. */
export interface DumpFile {
  /** Its path in the import, which names the plan file. */
  path: string;
  /** A link to it from the page's Markdown. */
  link: string;
  mime?: string;
  bytes(): Promise<Uint8Array>;
}

export interface CanvasContext {
  blocks: Y.Map<unknown>;
  count: Counts;
  /** A note's blocks as the page's Markdown. */
  noteMarkdown(noteId: string): string;
  file(key: string): DumpFile | undefined;
}

type Box = { x: number; y: number; w: number; h: number };

/** "xywh" as "[x,y,w,h]" text or a list; negative sizes read as 0. */
export function readXywh(value: unknown): Box | null {
  let raw: unknown = value instanceof Y.Array ? value.toArray() : value;
  if (typeof raw === 'string') {
    try {
      raw = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  if (!Array.isArray(raw) || raw.length !== 4 || !raw.every((n) => typeof n === 'number' && Number.isFinite(n))) return null;
  const [x, y, w, h] = raw as number[];
  return { x, y, w: Math.max(0, w), h: Math.max(0, h) };
}

const COLOUR_WORDS: Record<string, ColorName | 'transparent' | 'black' | 'white'> = {
  transparent: 'transparent',
  red: 'red',
  orange: 'orange',
  yellow: 'yellow',
  green: 'green',
  teal: 'green',
  blue: 'blue',
  purple: 'purple',
  pink: 'pink',
  magenta: 'pink',
  brown: 'brown',
  black: 'black',
  white: 'white',
  gray: 'gray',
  grey: 'gray',
};

/**
 * A colour as a fill (which may be none) or as a stroke. Theme variables go by their words, other values to the
 * nearest palette colour; a colour with light and dark variants takes the light one. Absent: undefined.
 */
export function canvasColour(value: unknown, role: 'fill'): ColorName | 'none' | undefined;
export function canvasColour(value: unknown, role: 'stroke'): ColorName | undefined;
export function canvasColour(value: unknown, role: 'fill' | 'stroke'): ColorName | 'none' | undefined {
  if (value instanceof Y.Map || (value && typeof value === 'object')) {
    const variant = ['light', 'normal', 'dark'].map((key) => field(value, key)).find((v) => v !== undefined);
    return variant === undefined ? undefined : role === 'fill' ? canvasColour(variant, 'fill') : canvasColour(variant, 'stroke');
  }
  if (typeof value !== 'string' || !value.trim()) return undefined;
  const css = value.trim().toLowerCase();
  if (css.startsWith('var(') || css.startsWith('--')) {
    const words = css.replace(/^var\(|\)$/g, '').split(/[^a-z]+/);
    const word = words.map((w) => COLOUR_WORDS[w]).filter(Boolean).at(-1);
    if (word === 'transparent') return role === 'fill' ? 'none' : 'default';
    if (word === 'white' || word === undefined) return 'default';
    if (word === 'black') return role === 'fill' ? 'gray' : 'default';
    return word;
  }
  return role === 'fill' ? toCanvasFill(css) : toCanvasColor(css);
}

/** A background that cannot be clear: a note's or a frame's. */
const backgroundColour = (value: unknown): ColorName | undefined => {
  const colour = canvasColour(value, 'fill');
  return colour === 'none' ? 'default' : colour;
};

export function strokeWidth(value: unknown): 1 | 2 | 4 {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 2;
  return value <= 2 ? 1 : value <= 4 ? 2 : 4;
}

export function strokeStyle(value: unknown): 'solid' | 'dashed' | 'dotted' {
  const style = typeof value === 'string' ? value.toLowerCase() : '';
  return style === 'dash' || style === 'dashed' ? 'dashed' : style === 'dot' || style === 'dotted' ? 'dotted' : 'solid';
}

function nearest<T>(options: readonly T[], px: (option: T) => number, value: number): T {
  return options.reduce((best, option) => (Math.abs(px(option) - value) < Math.abs(px(best) - value) ? option : best));
}

export function brushSize(value: unknown): PenSize {
  return typeof value === 'number' && Number.isFinite(value) ? nearest(PEN_SIZES, (size) => size, value) : 4;
}

/** A font size as a canvas size, against the text sizes or the label sizes. */
export function fontSize(value: unknown, table: Record<CanvasSize, number> = TEXT_SIZE_PX): CanvasSize {
  const px = typeof value === 'string' ? parseFloat(value) : value;
  if (typeof px !== 'number' || !Number.isFinite(px)) return 'm';
  return nearest(Object.keys(table) as CanvasSize[], (size) => table[size], px);
}

/** The side nearest to a point given relative to the element's box (0..1 each way). */
export function nearestSide(rx: number, ry: number): Side {
  const distance: Record<Side, number> = { top: ry, right: 1 - rx, bottom: 1 - ry, left: rx };
  return SIDES.reduce((best, side) => (distance[side] < distance[best] ? side : best));
}

function point(value: unknown): [number, number] | null {
  const raw = list(value);
  return raw.length >= 2 && typeof raw[0] === 'number' && typeof raw[1] === 'number' && Number.isFinite(raw[0]) && Number.isFinite(raw[1])
    ? [raw[0], raw[1]]
    : null;
}

const ARROWS: Record<string, 'none' | 'arrow' | 'triangle' | 'dot'> = { none: 'none', arrow: 'arrow', triangle: 'triangle', circle: 'dot', dot: 'dot', diamond: 'triangle' };

const CONNECTOR_MODES: Record<string, 'straight' | 'elbow' | 'curve'> = {
  '0': 'straight',
  straight: 'straight',
  '1': 'elbow',
  orthogonal: 'elbow',
  elbow: 'elbow',
  '2': 'curve',
  curve: 'curve',
};

const SHAPES: Record<string, 'rect' | 'ellipse' | 'diamond' | 'triangle'> = { rect: 'rect', ellipse: 'ellipse', diamond: 'diamond', triangle: 'triangle' };

const isShown = (note: Y.Map<unknown>): boolean => note.get('prop:hidden') !== true && note.get('prop:displayMode') !== 'edgeless';

/** An element before its connectors' ends are known, in canvas order. */
interface Placed {
  index: string;
  order: number;
  element?: PlanCanvasElement;
  /** Connectors and links: made once every other element has its key. */
  later?: () => PlanCanvasElement | null;
}

class CanvasPlanner {
  private readonly placed: Placed[] = [];
  /** AFFiNE id -> planned key and type, for connector ends. */
  private readonly keys = new Map<string, { key: string; type: CanvasElementType }>();
  private pageOrder = 0;

  constructor(private readonly ctx: CanvasContext) {}

  private add(index: unknown, sourceId: string, element: PlanCanvasElement): void {
    this.keys.set(sourceId, { key: element.key, type: element.fields.type });
    this.placed.push({ index: typeof index === 'string' ? index : '', order: this.placed.length, element });
  }

  private addLater(index: unknown, later: () => PlanCanvasElement | null): void {
    this.placed.push({ index: typeof index === 'string' ? index : '', order: this.placed.length, later });
  }

  private rotated(value: unknown): void {
    if (typeof value === 'number' && Number.isFinite(value) && value % 360 !== 0) this.ctx.count.add('downgraded-content', 'rotated canvas elements were placed unrotated');
  }

  private unusable(): void {
    this.ctx.count.add('skipped-content', UNUSABLE);
  }

  /** Height of a note's blocks as the canvas shows them before its view measures them. */
  private noteHeight(noteId: string): number {
    let height = 64;
    const seen = new Set<string>();
    const walk = (id: string, depth: number) => {
      if (depth > MAX_BLOCK_DEPTH || seen.has(id)) return;
      seen.add(id);
      const block = this.ctx.blocks.get(id);
      if (!(block instanceof Y.Map)) return;
      if (depth > 0) {
        const flavour = text(block.get('sys:flavour')) ?? '';
        if (flavour === 'affine:image' || flavour === 'affine:attachment') height += 76;
        else if (flavour === 'affine:embed-linked-doc' || flavour === 'affine:embed-synced-doc') height += 40;
        else if (flavour === 'affine:bookmark' || flavour.startsWith('affine:embed-')) height += 120;
        else height += 44;
      }
      for (const child of list(block.get('sys:children'))) if (typeof child === 'string') walk(child, depth + 1);
    };
    walk(noteId, 0);
    return height;
  }

  note(id: string, note: Y.Map<unknown>, pageNote: boolean): void {
    const box = readXywh(note.get('prop:xywh'));
    const shown = isShown(note);
    if (note.get('prop:displayMode') === 'doc') this.ctx.count.add('downgraded-content', 'doc-only notes also appear on the canvas');
    const fields: PlanCanvasElement['fields'] = {
      type: 'note',
      x: box?.x ?? 0,
      y: box?.y ?? 0,
      w: Math.max(NOTE_MIN_WIDTH, box?.w ?? 0),
      h: this.noteHeight(id),
      color: backgroundColour(note.get('prop:background')),
    };
    if (pageNote) {
      this.add(note.get('prop:index'), id, { key: PAGE_NOTE_ID, fields });
      return;
    }
    const element: PlanCanvasElement = { key: `e:${id}`, fields, note: this.ctx.noteMarkdown(id) };
    if (shown) element.pageOrder = this.pageOrder++;
    this.add(note.get('prop:index'), id, element);
  }

  /** A block placed on the canvas: a frame, an edgeless text, a picture or a file. */
  async block(id: string, block: Y.Map<unknown>): Promise<void> {
    const flavour = text(block.get('sys:flavour')) ?? '';
    const box = readXywh(block.get('prop:xywh'));
    const index = block.get('prop:index');
    if (!box) return this.unusable();
    const key = `e:${id}`;
    switch (flavour) {
      case 'affine:frame':
        this.rotated(block.get('prop:rotate'));
        return this.add(index, id, { key, fields: { type: 'frame', ...box, title: text(block.get('prop:title')) ?? '', color: backgroundColour(block.get('prop:background')) } });
      case 'affine:edgeless-text': {
        this.rotated(block.get('prop:rotate'));
        const lines: string[] = [];
        this.textLines(id, 0, lines, new Set());
        return this.add(index, id, { key, fields: { type: 'text', ...box, text: lines.join('\n'), wrap: true, ...this.textStyle(block, 'prop:') } });
      }
      case 'affine:image': {
        this.rotated(block.get('prop:rotate'));
        const file = this.ctx.file(text(block.get('prop:sourceId')) ?? '');
        if (!file) return;
        let natural = null;
        try {
          natural = readImageSize(await file.bytes());
        } catch {
          natural = null;
        }
        const fields = { type: 'image' as const, ...box, alt: text(block.get('prop:caption')) ?? '', naturalW: natural?.w ?? Math.max(1, box.w), naturalH: natural?.h ?? Math.max(1, box.h) };
        return this.add(index, id, { key, fields, file: file.path });
      }
      case 'affine:attachment': {
        this.rotated(block.get('prop:rotate'));
        const file = this.ctx.file(text(block.get('prop:sourceId')) ?? '');
        if (!file) return;
        const name = text(block.get('prop:name')) || 'file';
        const mime = (text(block.get('prop:type')) || file.mime || '').toLowerCase();
        if ((VIDEO_MIMES as readonly string[]).includes(mime)) {
          const w = Math.round(Math.min(VIDEO_WIDTH.max, Math.max(VIDEO_WIDTH.min, box.w)));
          const h = Math.round((w * 9) / 16);
          return this.add(index, id, { key, fields: { type: 'video', x: box.x, y: box.y, w, h, name, mime, naturalW: w, naturalH: h }, file: file.path });
        }
        if ((AUDIO_MIMES as readonly string[]).includes(mime)) return this.add(index, id, { key, fields: { type: 'audio', x: box.x, y: box.y, w: box.w, name, mime }, file: file.path });
        // The canvas holds other files in a note, as a page would.
        const fields = { type: 'note' as const, x: box.x, y: box.y, w: Math.max(NOTE_MIN_WIDTH, box.w), h: 64 + 76 };
        return this.add(index, id, { key, fields, note: `[${name.replace(/[\\[\]]/g, '\\$&')}](${file.link})` });
      }
      default:
        return this.unusable();
    }
  }

  private textLines(id: string, depth: number, lines: string[], seen: Set<string>): void {
    const block = this.ctx.blocks.get(id);
    if (depth > MAX_TEXT_DEPTH || seen.has(id) || !(block instanceof Y.Map)) return;
    seen.add(id);
    if (depth > 0) lines.push(text(block.get('prop:text')) ?? '');
    for (const child of list(block.get('sys:children'))) if (typeof child === 'string') this.textLines(child, depth + 1, lines, seen);
  }

  private textStyle(source: unknown, prefix = ''): Record<string, unknown> {
    const weight = Number(field(source, prefix + 'fontWeight'));
    const align = field(source, prefix + 'textAlign');
    return {
      size: fontSize(field(source, prefix + 'fontSize')),
      color: canvasColour(field(source, prefix + 'color'), 'stroke'),
      align: align === 'center' || align === 'right' ? align : 'left',
      bold: weight >= 600 ? true : undefined,
    };
  }

  /** One element of the surface's own list. */
  element(id: string, element: unknown): void {
    const type = text(field(element, 'type')) ?? '';
    const index = field(element, 'index');
    if (type === 'group') {
      this.ctx.count.add('downgraded-content', 'canvas groups became separate elements');
      return;
    }
    if (type === 'mindmap') return this.mindMap(id, element);
    if (type === 'connector') return this.addLater(index, () => this.connector(id, element));
    const box = readXywh(field(element, 'xywh'));
    if (!box) return this.unusable();
    const key = `e:${id}`;
    switch (type) {
      case 'shape': {
        const kind = SHAPES[text(field(element, 'shapeType')) ?? ''];
        if (!kind) return this.unusable();
        this.rotated(field(element, 'rotate'));
        const radius = field(element, 'radius');
        return this.add(index, id, {
          key,
          fields: {
            type: 'shape',
            ...box,
            shape: kind === 'rect' && typeof radius === 'number' && radius > 0 ? 'rounded' : kind,
            fill: field(element, 'filled') === false ? 'none' : (canvasColour(field(element, 'fillColor'), 'fill') ?? 'none'),
            stroke: canvasColour(field(element, 'strokeColor'), 'stroke'),
            strokeWidth: strokeWidth(field(element, 'strokeWidth')),
            strokeStyle: strokeStyle(field(element, 'strokeStyle')),
            label: text(field(element, 'text')) ?? '',
            labelSize: fontSize(field(element, 'fontSize'), LABEL_SIZE_PX),
          },
        });
      }
      case 'text':
        this.rotated(field(element, 'rotate'));
        return this.add(index, id, { key, fields: { type: 'text', ...box, text: text(field(element, 'text')) ?? '', ...this.textStyle(element) } });
      case 'brush': {
        this.rotated(field(element, 'rotate'));
        const size = brushSize(field(element, 'lineWidth'));
        const points: number[] = [];
        for (const entry of list(field(element, 'points'))) {
          const at = point(entry);
          const pressure = list(entry)[2];
          if (at) points.push(box.x + at[0], box.y + at[1], typeof pressure === 'number' && pressure >= 0 && pressure <= 1 ? pressure : 0.5);
        }
        const stroke = simplifyStroke({ points, size });
        if (!stroke) return this.unusable();
        return this.add(index, id, { key, fields: { type: 'pen', ...stroke, size, color: canvasColour(field(element, 'color'), 'stroke') } });
      }
      default:
        return this.unusable();
    }
  }

  private end(value: unknown): CanvasEnd | null {
    const id = text(field(value, 'id'));
    const at = point(field(value, 'position'));
    if (id) {
      const target = this.keys.get(id);
      if (!target || target.type === 'connector') return null;
      return at ? { id: target.key, side: nearestSide(at[0], at[1]) } : { id: target.key };
    }
    return at ? { x: at[0], y: at[1] } : null;
  }

  private connector(id: string, element: unknown): PlanCanvasElement | null {
    const from = this.end(field(element, 'source'));
    const to = this.end(field(element, 'target'));
    if (!from || !to) {
      this.unusable();
      return null;
    }
    const arrow = (value: unknown, absent: 'none' | 'arrow') => {
      const name = (text(value) ?? '').toLowerCase();
      if (name === 'diamond') this.ctx.count.add('downgraded-content', 'diamond arrowheads became triangles');
      return ARROWS[name] ?? absent;
    };
    const mode = field(element, 'mode');
    const labelSize = field(field(element, 'labelStyle'), 'fontSize');
    const key = `e:${id}`;
    this.keys.set(id, { key, type: 'connector' });
    return {
      key,
      fields: {
        type: 'connector',
        from,
        to,
        mode: CONNECTOR_MODES[String(mode).toLowerCase()] ?? 'straight',
        startArrow: arrow(field(element, 'frontEndpointStyle'), 'none'),
        endArrow: arrow(field(element, 'rearEndpointStyle'), 'arrow'),
        stroke: canvasColour(field(element, 'stroke'), 'stroke'),
        strokeWidth: strokeWidth(field(element, 'strokeWidth')),
        strokeStyle: strokeStyle(field(element, 'strokeStyle')),
        label: text(field(element, 'text')) ?? '',
        // Without a size of its own a label keeps the connector's small default.
        labelSize: labelSize === undefined ? undefined : fontSize(labelSize, LABEL_SIZE_PX),
      },
    };
  }

  /** A mind map's links, as curved connectors without arrows from each node to its children. */
  private mindMap(id: string, element: unknown): void {
    const index = field(element, 'index');
    for (const [node, entry] of entries(field(element, 'children'))) {
      const parent = text(field(entry, 'parent'));
      if (!parent) continue;
      this.addLater(index, () => {
        const from = this.keys.get(parent);
        const to = this.keys.get(node);
        if (!from || !to || from.type === 'connector' || to.type === 'connector') {
          this.unusable();
          return null;
        }
        return {
          key: `link:${id}:${node}`,
          fields: { type: 'connector', from: { id: from.key }, to: { id: to.key }, mode: 'curve', startArrow: 'none', endArrow: 'none' },
        };
      });
    }
  }

  finish(): PlanCanvasElement[] {
    // Ends are found among every other element, whatever its index.
    const made = this.placed.map((placed) => placed.element ?? placed.later?.() ?? null);
    return this.placed
      .map((placed, i) => ({ placed, element: made[i] }))
      .filter((entry): entry is { placed: Placed; element: PlanCanvasElement } => entry.element !== null)
      .sort((a, b) => (a.placed.index < b.placed.index ? -1 : a.placed.index > b.placed.index ? 1 : a.placed.order - b.placed.order))
      .map(({ element }) => {
        // Fields the dump left out take the canvas model's defaults when written.
        for (const [name, value] of Object.entries(element.fields)) if (value === undefined) delete element.fields[name];
        return element;
      });
  }
}

function surfaceOf(ctx: CanvasContext, root: Y.Map<unknown>): Y.Map<unknown> | undefined {
  for (const child of list(root.get('sys:children'))) {
    const block = typeof child === 'string' ? ctx.blocks.get(child) : undefined;
    if (block instanceof Y.Map && block.get('sys:flavour') === 'affine:surface') return block;
  }
  return undefined;
}

/** The surface's elements: a map of them, or one wrapped in {type, value}. */
function surfaceElements(surface: Y.Map<unknown> | undefined): [string, unknown][] {
  const elements = surface?.get('prop:elements');
  const value = field(elements, 'value');
  return entries(value instanceof Y.Map || (value && typeof value === 'object') ? value : elements);
}

/**
 * The page's body and canvas when it holds canvas content (surface elements, blocks on the canvas, several shown
 * notes or canvas-only notes); null when it is a page of text only.
 */
export async function planAffineCanvas(ctx: CanvasContext, root: Y.Map<unknown>): Promise<{ body: string; canvas: PlanCanvas } | null> {
  const surface = surfaceOf(ctx, root);
  const elements = surfaceElements(surface);
  const notes: [string, Y.Map<unknown>][] = [];
  const placedBlocks: [string, Y.Map<unknown>][] = [];
  const seen = new Set<string>();
  for (const child of [...list(root.get('sys:children')), ...list(surface?.get('sys:children'))]) {
    if (typeof child !== 'string' || seen.has(child)) continue;
    seen.add(child);
    const block = ctx.blocks.get(child);
    if (!(block instanceof Y.Map)) continue;
    const flavour = block.get('sys:flavour');
    if (flavour === 'affine:note') notes.push([child, block]);
    else if (flavour !== 'affine:surface') placedBlocks.push([child, block]);
  }
  const shown = notes.filter(([, note]) => isShown(note));
  if (!elements.length && !placedBlocks.length && shown.length <= 1 && shown.length === notes.length) return null;

  const planner = new CanvasPlanner(ctx);
  const pageNote = shown[0]?.[0];
  for (const [id, note] of notes) planner.note(id, note, id === pageNote);
  for (const [id, block] of placedBlocks) await planner.block(id, block);
  for (const [id, element] of elements) planner.element(id, element);
  return { body: pageNote ? ctx.noteMarkdown(pageNote) : '', canvas: { elements: planner.finish() } };
}
