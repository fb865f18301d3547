// Canvas elements as stored in the page document: one map per element under the "surface" map, keyed by the
// element's id. Reading checks every field; an entry that breaks any rule is skipped, never repaired or deleted,
// so a newer client's elements survive untouched in an older one.
//
// Common fields: type, x, y, w, h (finite; w and h not negative), z (non-empty order key), createdAt, updatedAt
// (numbers, 0 when absent), createdBy (text, "" when absent). Text fields (`text`, `label`, `title`) are a Y.Text
// or a plain string and read as their string. Ends and routes are plain JSON values.
import * as Y from 'yjs';
import { isColorName, type ColorName } from '../editor/schema/colors';
import { isBlobRef } from '../model/blob-ref';
import { noteFragmentName, PAGE_FRAGMENT } from '../model/fragment';
import { PAGE_NOTE_ID } from './names';

export const SIDES = ['top', 'right', 'bottom', 'left'] as const;
export type Side = (typeof SIDES)[number];
export const SHAPE_KINDS = ['rect', 'rounded', 'ellipse', 'diamond', 'triangle'] as const;
export type ShapeKind = (typeof SHAPE_KINDS)[number];
export const SIZE_NAMES = ['s', 'm', 'l', 'xl'] as const;
export type CanvasSize = (typeof SIZE_NAMES)[number];
export const STROKE_WIDTHS = [1, 2, 4] as const;
export type StrokeWidth = (typeof STROKE_WIDTHS)[number];
export const STROKE_STYLES = ['solid', 'dashed', 'dotted'] as const;
export type StrokeStyle = (typeof STROKE_STYLES)[number];
export const CONNECTOR_MODES = ['straight', 'elbow', 'curve'] as const;
export type ConnectorMode = (typeof CONNECTOR_MODES)[number];
export const ARROW_KINDS = ['none', 'arrow', 'triangle', 'dot'] as const;
export type ArrowKind = (typeof ARROW_KINDS)[number];
export const PEN_SIZES = [2, 4, 8, 16] as const;
export type PenSize = (typeof PEN_SIZES)[number];
export const ALIGNMENTS = ['left', 'center', 'right'] as const;
export type TextAlign = (typeof ALIGNMENTS)[number];
export const VIDEO_MIMES = ['video/mp4', 'video/webm'] as const;
export const AUDIO_MIMES = ['audio/mpeg', 'audio/mp4', 'audio/wav', 'audio/ogg', 'audio/flac'] as const;
export const ELEMENT_TYPES = ['note', 'text', 'shape', 'connector', 'pen', 'image', 'video', 'audio', 'frame'] as const;
export type CanvasElementType = (typeof ELEMENT_TYPES)[number];

/** Text sizes and connector or shape label sizes, in pixels. */
export const TEXT_SIZE_PX: Record<CanvasSize, number> = { s: 14, m: 18, l: 28, xl: 44 };
export const LABEL_SIZE_PX: Record<CanvasSize, number> = { s: 12, m: 15, l: 20, xl: 28 };

export const MAX_MEDIA_NAME = 255;
export const MAX_ROUTE_LANES = 64;

/** A connector end: attached to an element (never a connector), optionally on a given side, or free at a point. */
export type CanvasEnd = { id: string; side?: Side } | { x: number; y: number };

export interface RouteLane {
  d: 'h' | 'v';
  at: number;
}

/** A hand-shaped elbow path: lanes alternate between horizontal and vertical. */
export interface ConnectorRoute {
  lanes: RouteLane[];
  from?: Side;
  to?: Side;
}

interface Common {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  z: string;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export interface NoteElement extends Common {
  type: 'note';
  field: string;
  color: ColorName;
  showInPage?: true;
  pageOrder?: string;
}

export interface TextElement extends Common {
  type: 'text';
  text: string;
  size: CanvasSize;
  color: ColorName;
  align: TextAlign;
  bold?: true;
  wrap?: true;
}

export interface ShapeElement extends Common {
  type: 'shape';
  shape: ShapeKind;
  fill: 'none' | ColorName;
  stroke: ColorName;
  strokeWidth: StrokeWidth;
  strokeStyle: StrokeStyle;
  label: string;
  labelSize: CanvasSize;
}

export interface ConnectorElement extends Common {
  type: 'connector';
  from: CanvasEnd;
  to: CanvasEnd;
  mode: ConnectorMode;
  startArrow: ArrowKind;
  endArrow: ArrowKind;
  stroke: ColorName;
  strokeWidth: StrokeWidth;
  strokeStyle: StrokeStyle;
  label: string;
  labelSize: CanvasSize;
  labelPos: number;
  route?: ConnectorRoute;
}

export interface PenElement extends Common {
  type: 'pen';
  /** x, y relative to the element's box, pressure 0..1; three numbers per point. */
  points: number[];
  color: ColorName;
  size: PenSize;
  highlighter?: true;
}

export interface ImageElement extends Common {
  type: 'image';
  src: string;
  alt: string;
  naturalW: number;
  naturalH: number;
}

export interface VideoElement extends Common {
  type: 'video';
  src: string;
  poster?: string;
  name: string;
  mime: (typeof VIDEO_MIMES)[number];
  duration?: number;
  naturalW: number;
  naturalH: number;
}

export interface AudioElement extends Common {
  type: 'audio';
  src: string;
  name: string;
  mime: (typeof AUDIO_MIMES)[number];
  duration?: number;
}

export interface FrameElement extends Common {
  type: 'frame';
  title: string;
  color: ColorName;
}

export type CanvasElement =
  | NoteElement
  | TextElement
  | ShapeElement
  | ConnectorElement
  | PenElement
  | ImageElement
  | VideoElement
  | AudioElement
  | FrameElement;

/** Fields held as collaborative text in the stored map. */
export const TEXT_FIELDS = ['text', 'label', 'title'] as const;

/** A failed check while reading; caught at the top, so one bad field skips the whole element. */
class Invalid extends Error {}

type Get = (key: string) => unknown;

function fail(): never {
  throw new Invalid();
}

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function finite(get: Get, key: string): number {
  const value = get(key);
  return isFiniteNumber(value) ? value : fail();
}

function oneOf<T>(values: readonly T[], value: unknown): T {
  return values.includes(value as T) ? (value as T) : fail();
}

function color(value: unknown): ColorName {
  return isColorName(value) ? value : fail();
}

function nonEmptyText(value: unknown): string {
  return typeof value === 'string' && value !== '' ? value : fail();
}

/** A Y.Text or a plain string, as text; absent is allowed only where the caller says so. */
function textField(value: unknown, absent?: string): string {
  if (value instanceof Y.Text) return value.toString();
  if (typeof value === 'string') return value;
  if (value === undefined && absent !== undefined) return absent;
  return fail();
}

/** An optional flag: true or absent. */
function flag(value: unknown): true | undefined {
  if (value === undefined) return undefined;
  return value === true ? true : fail();
}

function numberOr(value: unknown, absent: number): number {
  if (value === undefined) return absent;
  return isFiniteNumber(value) ? value : fail();
}

function plain(value: unknown): unknown {
  return value instanceof Y.Map || value instanceof Y.Array ? value.toJSON() : value;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readEnd(value: unknown, connectorId: string): CanvasEnd {
  const end = plain(value);
  if (!isRecord(end)) return fail();
  if ('id' in end) {
    const id = nonEmptyText(end.id);
    // An end on its own connector would make the path depend on itself.
    if (id === connectorId) fail();
    return end.side === undefined ? { id } : { id, side: oneOf(SIDES, end.side) };
  }
  if (isFiniteNumber(end.x) && isFiniteNumber(end.y)) return { x: end.x, y: end.y };
  return fail();
}

/** A route that breaks any rule reads as absent. */
export function readRoute(value: unknown): ConnectorRoute | undefined {
  const route = plain(value);
  if (!isRecord(route) || !Array.isArray(route.lanes)) return undefined;
  const lanes = route.lanes as unknown[];
  if (lanes.length < 1 || lanes.length > MAX_ROUTE_LANES) return undefined;
  const out: RouteLane[] = [];
  for (const lane of lanes) {
    if (!isRecord(lane) || (lane.d !== 'h' && lane.d !== 'v') || !isFiniteNumber(lane.at)) return undefined;
    if (out.length > 0 && out[out.length - 1].d === lane.d) return undefined;
    out.push({ d: lane.d, at: lane.at });
  }
  const result: ConnectorRoute = { lanes: out };
  for (const key of ['from', 'to'] as const) {
    if (route[key] === undefined) continue;
    if (!SIDES.includes(route[key] as Side)) return undefined;
    result[key] = route[key] as Side;
  }
  return result;
}

function readPoints(value: unknown): number[] {
  const points = plain(value);
  if (!Array.isArray(points) || points.length === 0 || points.length % 3 !== 0) return fail();
  for (let i = 0; i < points.length; i++) {
    const v: unknown = points[i];
    if (!isFiniteNumber(v)) fail();
    if (i % 3 === 2 && (v < 0 || v > 1)) fail();
  }
  return points as number[];
}

function mediaName(value: unknown): string {
  const name = textField(value);
  return [...name].length > MAX_MEDIA_NAME ? [...name].slice(0, MAX_MEDIA_NAME).join('') : name;
}

function optionalDuration(value: unknown): { duration?: number } {
  if (value === undefined) return {};
  if (!isFiniteNumber(value) || value < 0) fail();
  return { duration: value };
}

function blobSrc(value: unknown): string {
  return isBlobRef(value) ? (value as string) : fail();
}

function positive(value: unknown): number {
  return isFiniteNumber(value) && value > 0 ? value : fail();
}

function clampLabelPos(value: unknown): number {
  return isFiniteNumber(value) ? Math.min(0.9, Math.max(0.1, value)) : 0.5;
}

function readCommon(id: string, get: Get): Common {
  if (id === '') fail();
  const w = finite(get, 'w');
  const h = finite(get, 'h');
  if (w < 0 || h < 0) fail();
  const createdBy = get('createdBy');
  return {
    id,
    x: finite(get, 'x'),
    y: finite(get, 'y'),
    w,
    h,
    z: nonEmptyText(get('z')),
    createdAt: numberOr(get('createdAt'), 0),
    createdBy: createdBy === undefined ? '' : typeof createdBy === 'string' ? createdBy : fail(),
    updatedAt: numberOr(get('updatedAt'), 0),
  };
}

/** Readers per type, dispatched through this table. */
const READERS: Record<CanvasElementType, (common: Common, get: Get) => CanvasElement> = {
  note(common, get) {
    const field = get('field');
    if (field !== (common.id === PAGE_NOTE_ID ? PAGE_FRAGMENT : noteFragmentName(common.id))) fail();
    const pageOrder = get('pageOrder');
    const note: NoteElement = { ...common, type: 'note', field: field as string, color: color(get('color')) };
    if (flag(get('showInPage'))) note.showInPage = true;
    if (pageOrder !== undefined) note.pageOrder = nonEmptyText(pageOrder);
    return note;
  },
  text(common, get) {
    const text: TextElement = {
      ...common,
      type: 'text',
      text: textField(get('text')),
      size: oneOf(SIZE_NAMES, get('size')),
      color: color(get('color')),
      align: oneOf(ALIGNMENTS, get('align')),
    };
    if (flag(get('bold'))) text.bold = true;
    if (flag(get('wrap'))) text.wrap = true;
    return text;
  },
  shape(common, get) {
    const fill = get('fill');
    return {
      ...common,
      type: 'shape',
      shape: oneOf(SHAPE_KINDS, get('shape')),
      fill: fill === 'none' ? 'none' : color(fill),
      stroke: color(get('stroke')),
      strokeWidth: oneOf(STROKE_WIDTHS, get('strokeWidth')),
      strokeStyle: oneOf(STROKE_STYLES, get('strokeStyle')),
      label: textField(get('label')),
      labelSize: oneOf(SIZE_NAMES, get('labelSize')),
    };
  },
  connector(common, get) {
    const labelSize = get('labelSize');
    const connector: ConnectorElement = {
      ...common,
      type: 'connector',
      from: readEnd(get('from'), common.id),
      to: readEnd(get('to'), common.id),
      mode: oneOf(CONNECTOR_MODES, get('mode')),
      startArrow: oneOf(ARROW_KINDS, get('startArrow')),
      endArrow: oneOf(ARROW_KINDS, get('endArrow')),
      stroke: color(get('stroke')),
      strokeWidth: oneOf(STROKE_WIDTHS, get('strokeWidth')),
      strokeStyle: oneOf(STROKE_STYLES, get('strokeStyle')),
      label: textField(get('label'), ''),
      labelSize: SIZE_NAMES.includes(labelSize as CanvasSize) ? (labelSize as CanvasSize) : 's',
      labelPos: clampLabelPos(get('labelPos')),
    };
    const route = readRoute(get('route'));
    if (route) connector.route = route;
    return connector;
  },
  pen(common, get) {
    const pen: PenElement = {
      ...common,
      type: 'pen',
      points: readPoints(get('points')),
      color: color(get('color')),
      size: oneOf(PEN_SIZES, get('size')),
    };
    if (flag(get('highlighter'))) pen.highlighter = true;
    return pen;
  },
  image(common, get) {
    const alt = get('alt');
    return {
      ...common,
      type: 'image',
      src: nonEmptyText(get('src')),
      alt: alt === undefined ? '' : typeof alt === 'string' ? alt : fail(),
      naturalW: finite(get, 'naturalW'),
      naturalH: finite(get, 'naturalH'),
    };
  },
  video(common, get) {
    const poster = get('poster');
    const video: VideoElement = {
      ...common,
      type: 'video',
      src: blobSrc(get('src')),
      name: mediaName(get('name')),
      mime: oneOf(VIDEO_MIMES, get('mime')),
      ...optionalDuration(get('duration')),
      naturalW: positive(get('naturalW')),
      naturalH: positive(get('naturalH')),
    };
    if (poster !== undefined) video.poster = blobSrc(poster);
    return video;
  },
  audio(common, get) {
    return {
      ...common,
      type: 'audio',
      src: blobSrc(get('src')),
      name: mediaName(get('name')),
      mime: oneOf(AUDIO_MIMES, get('mime')),
      ...optionalDuration(get('duration')),
    };
  },
  frame(common, get) {
    return { ...common, type: 'frame', title: textField(get('title')), color: color(get('color')) };
  },
};

/** Reads one element from a field getter: a stored map's or a plain record's (the clipboard's). */
export function readElementFields(id: string, get: Get): CanvasElement | null {
  try {
    const type = get('type');
    if (typeof type !== 'string' || !(ELEMENT_TYPES as readonly string[]).includes(type)) return null;
    return READERS[type as CanvasElementType](readCommon(id, get), get);
  } catch {
    // Invalid fields, and anything a foreign value throws while being looked at, skip the element.
    return null;
  }
}

/** The element stored under `id`, or null when the entry breaks any rule. Never throws. */
export function readCanvasElement(id: string, map: unknown): CanvasElement | null {
  if (!(map instanceof Y.Map)) return null;
  return readElementFields(id, (key) => map.get(key));
}

export function isConnector(element: CanvasElement): element is ConnectorElement {
  return element.type === 'connector';
}

export function isAttached(end: CanvasEnd): end is { id: string; side?: Side } {
  return 'id' in end;
}
