// One call's working state. Everything runs on a copy of the page document; only when every check has passed is
// the difference applied to the page document, so a failing call changes nothing.
import * as Y from 'yjs';
import type { CanvasElement, CanvasElementType, FrameElement } from '../element';
import { snapshotCanvasElements, updateCanvasElement, type CanvasSnapshot } from '../edits';
import { addCanvasElements, type CanvasElementInput } from '../edits/add';
import type { Box, Point } from '../geometry/box';
import { elementsInFrame } from '../geometry/hit-test';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE, PAGE_NOTE_ID } from '../names';
import { ensurePageNote } from '../page-note';
import { getCanvasElement, listCanvasElements } from '../surface';
import { CanvasOpError, type CanvasOpErrorCode } from './errors';
import { ceil8 } from './grid';
import {
  besideSpot,
  DEFAULT_GAP,
  DIRECTIONS,
  FREE_GAP,
  freeSpot,
  grownFrame,
  placementSize,
  slotInFrame,
  storedPosition,
  type Direction,
  type Size,
} from './place';

/** One step of what the agent did, for the people watching the page. */
export type ActivityStep =
  | { k: 'add' | 'move' | 'resize' | 'style' | 'text' | 'connect' | 'arrange'; ids: string[] }
  | { k: 'delete'; ids: string[]; rects: [number, number, number, number][] };

export type Fail = (message: string, code?: CanvasOpErrorCode) => never;

/** A place resolved to a point; `frame` is set for `in` and `newFrame`, `madeFrame` when this place made it. */
export interface Resolved {
  point: Point;
  frame: FrameElement | null;
  madeFrame?: boolean;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const PLACE_KINDS = ['in', ...DIRECTIONS, 'newFrame', 'at'] as const;
const NEW_FRAME_MARGIN = 48;

export class CanvasSession {
  readonly copy: Y.Doc;
  readonly existedBefore: Set<string>;
  readonly refs = new Map<string, string>();
  /** Refs and the index of the op that defines each. */
  readonly refDefs = new Map<string, number>();
  readonly created: string[] = [];
  readonly touched = new Set<string>();
  readonly deleted: string[] = [];
  readonly trace: ActivityStep[] = [];
  /** Frames made for `newFrame` places, by title. */
  readonly newFrames = new Map<string, string>();
  pageNoteCreated = false;
  private pageNoteUpdate: Uint8Array | null = null;
  private readonly base: Uint8Array;

  constructor(
    readonly doc: Y.Doc,
    readonly userId: string,
    needsPageNote: (elements: readonly CanvasElement[]) => boolean,
  ) {
    // A client of its own: Yjs gives a document a new client id when its own id arrives from elsewhere.
    this.copy = new Y.Doc({ gc: doc.gc });
    Y.applyUpdate(this.copy, Y.encodeStateAsUpdate(doc));
    this.existedBefore = new Set(listCanvasElements(this.copy).map((e) => e.id));
    if (needsPageNote(listCanvasElements(this.copy)) && ensurePageNote(this.copy, userId)) {
      this.pageNoteCreated = true;
      // Kept apart so that the page note is written with its own origin, which undo never takes back.
      this.pageNoteUpdate = Y.encodeStateAsUpdate(this.copy, Y.encodeStateVector(doc));
    }
    this.base = Y.encodeStateVector(this.copy);
  }

  all(): CanvasElement[] {
    return listCanvasElements(this.copy);
  }

  get(id: string): CanvasElement | null {
    return getCanvasElement(this.copy, id);
  }

  /** Resolves an element id or a ref defined by an earlier op (`index` is the op asking). */
  resolve(value: unknown, field: string, index: number, fail: Fail): CanvasElement {
    if (typeof value !== 'string' || value === '') fail(`'${field}' must be an element id or a ref`);
    const id = this.refs.get(value) ?? value;
    const element = this.get(id);
    if (element) return element;
    const definedAt = this.refDefs.get(value);
    if (!this.refs.has(value) && definedAt !== undefined && definedAt >= index) fail(`ref '${value}' is used before it is defined`);
    return fail(`no element '${value}' (${field})`, 'NOT_FOUND');
  }

  add(input: CanvasElementInput): string {
    return this.addAll([input])[0];
  }

  addAll(inputs: readonly CanvasElementInput[]): string[] {
    const ids = addCanvasElements(this.copy, inputs, this.userId);
    if (this.get(PAGE_NOTE_ID) && !this.existedBefore.has(PAGE_NOTE_ID)) this.pageNoteCreated = true;
    this.created.push(...ids);
    return ids;
  }

  /**
   * Where a box of `size` (stored size; a frame's band is added here) goes for `place`. `exclude` are elements that
   * do not count as obstacles (the one being moved and what it carries). A newFrame place makes its frame on first
   * use.
   */
  resolvePlace(place: unknown, type: CanvasElementType, size: Size, fail: Fail, index: number, exclude: ReadonlySet<string> = new Set()): Resolved {
    const box = placementSize(type, size);
    const all = this.all();
    if (place === undefined) return { point: freeSpot(all, exclude), frame: null };
    if (!isRecord(place)) fail(`'place' must be an object with one of: ${PLACE_KINDS.join(', ')}`);
    const keys = Object.keys(place);
    const kinds = keys.filter((key) => (PLACE_KINDS as readonly string[]).includes(key));
    const unknown = keys.find((key) => key !== 'gap' && !(PLACE_KINDS as readonly string[]).includes(key));
    if (unknown !== undefined || kinds.length !== 1) fail(`'place' must be an object with exactly one of: ${PLACE_KINDS.join(', ')}`);
    const kind = kinds[0];
    if ('gap' in place && !(DIRECTIONS as readonly string[]).includes(kind)) fail(`'gap' goes with rightOf, leftOf, above, below only`);
    if ((kind === 'in' || kind === 'newFrame') && type === 'frame') fail(`a frame can't be placed with '${kind}': frames never sit inside frames`);
    switch (kind) {
      case 'at': {
        const at = place.at;
        if (!isRecord(at) || !Number.isFinite(at.x) || !Number.isFinite(at.y) || typeof at.x !== 'number' || typeof at.y !== 'number') {
          fail(`'place.at' must be {x, y} numbers`);
        }
        return { point: { x: Math.round(at.x / 8) * 8, y: Math.round(at.y / 8) * 8 }, frame: null };
      }
      case 'in': {
        const frame = this.resolve(place.in, 'place.in', index, fail);
        if (frame.type !== 'frame') fail(`place.in needs a frame, '${frame.id}' is a ${frame.type}`);
        return { point: slotInFrame(all, frame, box, exclude), frame };
      }
      case 'newFrame': {
        const title = place.newFrame;
        if (typeof title !== 'string' || title.trim() === '') fail(`'place.newFrame' must be a title`);
        const made = !this.newFrames.has(title);
        const frame = this.frameTitled(title, box, exclude);
        return { point: slotInFrame(this.all(), frame, box, exclude), frame, madeFrame: made };
      }
      default: {
        const direction = kind as Direction;
        const gap = place.gap ?? DEFAULT_GAP;
        if (typeof gap !== 'number' || !Number.isFinite(gap) || gap < 0 || gap > 2000) fail(`'gap' must be a number from 0 to 2000`);
        const anchor = this.resolve(place[direction], `place.${direction}`, index, fail);
        return { point: besideSpot(all, anchor, direction, gap, box, type === 'frame', exclude), frame: null };
      }
    }
  }

  private frameTitled(title: string, box: Size, exclude: ReadonlySet<string>): FrameElement {
    const existing = this.newFrames.get(title);
    const frame = existing ? this.get(existing) : null;
    if (frame?.type === 'frame') return frame;
    const w = ceil8(box.w + NEW_FRAME_MARGIN);
    const h = ceil8(box.h + NEW_FRAME_MARGIN);
    const spot = freeSpot(this.all(), exclude, FREE_GAP);
    const id = this.add({ type: 'frame', ...storedPosition('frame', spot), w, h, title });
    this.newFrames.set(title, id);
    return this.get(id) as FrameElement;
  }

  /** Grows the frame to hold the box again; true when it grew. */
  growFrame(frameId: string, box: Box): boolean {
    const frame = this.get(frameId);
    if (frame?.type !== 'frame') return false;
    const next = grownFrame(frame, box);
    if (!next) return false;
    updateCanvasElement(this.copy, frameId, { ...next });
    this.touched.add(frameId);
    return true;
  }

  /** The frames that hold the element now: they keep holding it after it moves, grows or gets new text. */
  framesAround(id: string): string[] {
    const all = this.all();
    const element = all.find((e) => e.id === id);
    if (!element || element.type === 'frame' || element.type === 'connector') return [];
    return all.filter((e): e is FrameElement => e.type === 'frame' && elementsInFrame(e, [element]).length > 0).map((f) => f.id);
  }

  /** Grows each of the frames around the element's current box; the ids of those that grew. */
  keepInFrames(id: string, frames: readonly string[]): string[] {
    const element = this.get(id);
    if (!element) return [];
    return frames.filter((frame) => this.growFrame(frame, element));
  }

  snapshotsBefore(ids: Iterable<string>): CanvasSnapshot[] {
    return snapshotCanvasElements(this.doc, [...ids].filter((id) => this.existedBefore.has(id)));
  }

  /** Applies what the call did to the page document: one transaction the canvas undo takes back as one step. */
  commit(): void {
    if (this.pageNoteUpdate) Y.applyUpdate(this.doc, this.pageNoteUpdate, ORIGIN_CANVAS_MEASURE);
    Y.applyUpdate(this.doc, Y.encodeStateAsUpdate(this.copy, this.base), ORIGIN_CANVAS);
  }

  /** A check failure that is not tied to one op. */
  static fail: Fail = (message, code = 'INVALID_INPUT') => {
    throw new CanvasOpError(code, message, null);
  };
}
