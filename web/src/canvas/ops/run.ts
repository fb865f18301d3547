// The agent's canvas operations: a list of small JSON ops checked one by one with exact messages, run in order on
// a copy of the page document and applied to it in one step, or not at all.
import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import { markdownToBlocks } from '../../editor/convert';
import { allBlocks, readFragment, writeFragment } from '../../editor/schema';
import { PAGE_FRAGMENT } from '../../model/fragment';
import { clampWidth, MIN_TEXT_WIDTH, noteField } from '../defaults';
import { LAYOUT_DIRECTIONS } from '../diagram/layout';
import {
  deleteCanvasElements,
  duplicateCanvasElements,
  embedFramesInPage,
  moveCanvasElements,
  resizeCanvasElement,
  setCanvasText,
  updateCanvasElement,
  type CanvasSnapshot,
} from '../edits';
import { moveUnits } from '../edits/arrange';
import { withFrameContents } from '../edits/move';
import { isAttached, SIDES, TEXT_SIZE_PX, type CanvasElement, type CanvasElementType, type CanvasSize } from '../element';
import { elementsInFrame } from '../geometry/hit-test';
import { ORIGIN_CANVAS, PAGE_NOTE_ID } from '../names';
import { noteContentJson } from '../note-content';
import { arrangeBoxes, type ArrangeLayout, ARRANGE_LAYOUTS } from './arrange';
import { CanvasOpError, opError, type CanvasOpErrorCode } from './errors';
import { estimateNoteHeight, measureText } from './measure';
import { placementBox, storedPosition } from './place';
import { CanvasSession, type ActivityStep, type Fail, type Resolved } from './session';
import { STYLE_WORDS, styleProblem, stylePatch, styleWordsIn, WORDS_OF } from './style-words';
import { count, summarize } from './summary';

export const MAX_OPS = 200;
const MAX_SIZE = 8000;
const MAX_DELETES_WITHOUT_ASKING = 5;
const STRUCTURED_BLOCKS = ['database', 'dailyTasks', 'canvasFrame'];
const OPS = ['add', 'connect', 'setText', 'style', 'move', 'resize', 'duplicate', 'delete', 'arrange'] as const;
type OpName = (typeof OPS)[number];

const FIELDS: Record<OpName, readonly string[]> = {
  add: ['type', 'text', 'ref', 'place', 'w', 'h', ...STYLE_WORDS],
  connect: ['from', 'to', 'fromSide', 'toSide', 'label', 'ref', ...WORDS_OF.connector],
  setText: ['id', 'text'],
  style: ['id', ...STYLE_WORDS],
  move: ['id', 'place'],
  resize: ['id', 'w', 'h'],
  duplicate: ['id', 'ref', 'place'],
  delete: ['id'],
  arrange: ['ids', 'frameId', 'layout', 'direction'],
};
const ADDABLE = ['note', 'text', 'shape', 'frame'] as const;

export interface EmbedRequest {
  frame?: unknown;
  after?: unknown;
  caption?: unknown;
}

export interface CanvasOpsOptions {
  /** Author of new elements. */
  userId: string;
  /** The agent's own author id; null when it has none, and then no element counts as the agent's. */
  botId: string | null;
  /** The person agreed to what would otherwise need asking. */
  confirm?: boolean;
  maxUndoBytes?: number;
  embedInPage?: EmbedRequest;
  pageId?: string;
  markdownToBlocks?: (markdown: string) => PMNode;
}

export interface CanvasOpResult {
  refs: Record<string, string>;
  created: string[];
  changed: string[];
  deleted: string[];
  before: CanvasSnapshot[];
  trace: ActivityStep[];
  frameBlockId: string | null;
  pageNoteCreated: boolean;
  summary: string;
}

type Op = Record<string, unknown>;

const isRecord = (value: unknown): value is Op => typeof value === 'object' && value !== null && !Array.isArray(value);

/** One op's checks: every failure names the op. */
class Check {
  readonly fail: Fail;
  constructor(
    readonly index: number,
    readonly op: Op,
  ) {
    this.fail = (message: string, code: CanvasOpErrorCode = 'INVALID_INPUT') => {
      throw opError(index, message, code);
    };
  }

  text(field: string, required = false): string | undefined {
    const value = this.op[field];
    if (value === undefined) return required ? this.fail(`'${field}' is required`) : undefined;
    return typeof value === 'string' ? value : this.fail(`'${field}' must be a string`);
  }

  number(field: string, min: number, max: number): number | undefined {
    const value = this.op[field];
    if (value === undefined) return undefined;
    if (typeof value !== 'number' || !Number.isFinite(value) || value < min || value > max) {
      return this.fail(`'${field}' must be a number from ${min} to ${max}`);
    }
    return value;
  }

  styles(type: CanvasElementType): Record<string, unknown> {
    for (const word of styleWordsIn(this.op)) {
      const problem = styleProblem(type, word, this.op[word]);
      if (problem) this.fail(problem);
    }
    return stylePatch(type, this.op);
  }
}

function structuredTypes(json: unknown, found: Set<string>): Set<string> {
  if (Array.isArray(json)) for (const item of json) structuredTypes(item, found);
  else if (isRecord(json)) {
    if (typeof json.type === 'string' && STRUCTURED_BLOCKS.includes(json.type)) found.add(json.type);
    structuredTypes(json.content, found);
  }
  return found;
}

class OpsRun {
  readonly session: CanvasSession;
  /** The op that deleted each element. */
  readonly deletedBy = new Map<string, number>();
  private readonly toBlocks: (markdown: string) => PMNode;

  constructor(
    readonly doc: Y.Doc,
    readonly ops: readonly unknown[],
    readonly options: CanvasOpsOptions,
  ) {
    const adds = ops.some((op) => isRecord(op) && (op.op === 'add' || op.op === 'connect'));
    // An empty board gets its page note first; so does one an add will write to, as adding always makes it.
    this.session = new CanvasSession(doc, options.userId, (elements) => elements.length === 0 || (adds && !elements.some((e) => e.id === PAGE_NOTE_ID)));
    this.toBlocks = options.markdownToBlocks ?? ((markdown) => markdownToBlocks(markdown));
  }

  /** Refs: never "page", never defined twice. */
  referencePass(): void {
    this.ops.forEach((op, index) => {
      if (!isRecord(op) || op.ref === undefined) return;
      const check: Check = new Check(index, op);
      const ref = op.ref;
      if (typeof ref !== 'string' || ref === '') check.fail(`'ref' must be a string`);
      if (ref === PAGE_NOTE_ID) check.fail(`the ref 'page' is the page note`);
      if (this.session.refDefs.has(ref)) check.fail(`ref '${ref}' is defined twice`);
      this.session.refDefs.set(ref, index);
    });
  }

  runOp(raw: unknown, index: number): void {
    const op = isRecord(raw) ? raw : {};
    const check: Check = new Check(index, op);
    if (typeof op.op !== 'string') check.fail(`each op needs an 'op': add, connect, setText, style, move, resize, duplicate, delete or arrange`);
    const name = op.op as string;
    if (!(OPS as readonly string[]).includes(name)) check.fail(`unknown op '${name}'. Ops: ${OPS.join(', ')}`);
    const fields = FIELDS[name as OpName];
    for (const key of Object.keys(op)) {
      if (key !== 'op' && !fields.includes(key)) check.fail(`unknown field '${key}' for ${name}. Fields: ${fields.join(', ')}`);
    }
    this[name as OpName](check);
  }

  private element(check: Check, field = 'id'): CanvasElement {
    return this.session.resolve(check.op[field], field, check.index, check.fail);
  }

  private defineRef(check: Check, id: string): void {
    if (typeof check.op.ref === 'string') this.session.refs.set(check.op.ref, id);
  }

  /** Grows the frame a place put the element in; the frame's id when it grew or was made for this place. */
  private settleIn(resolved: Resolved, id: string): string[] {
    const element = this.session.get(id);
    if (!resolved.frame || !element) return [];
    const grew = this.session.growFrame(resolved.frame.id, placementBox(element));
    return grew || resolved.madeFrame ? [resolved.frame.id] : [];
  }

  private add(check: Check): void {
    const type = check.op.type as string;
    if (!(ADDABLE as readonly string[]).includes(type)) check.fail(`'type' must be note, text, shape or frame (use connect for connectors)`);
    const kind = type as (typeof ADDABLE)[number];
    const text = check.text('text');
    const w = check.number('w', 1, MAX_SIZE);
    const h = check.number('h', 1, MAX_SIZE);
    const styles = check.styles(kind);
    const fields: Record<string, unknown> = { ...styles };
    let size: { w: number; h: number };
    switch (kind) {
      case 'note': {
        const width = clampWidth('note', w ?? 360);
        size = { w: width, h: h ?? estimateNoteHeight(text ?? '', width) };
        break;
      }
      case 'text': {
        const measured = measureText(text || ' ', TEXT_SIZE_PX[(styles.size as CanvasSize | undefined) ?? 'm'], MIN_TEXT_WIDTH);
        size = { w: w ?? measured.w, h: h ?? measured.h };
        fields.text = text ?? '';
        // A width the agent chose is kept, so the text wraps inside it.
        if (w !== undefined) fields.wrap = true;
        break;
      }
      case 'shape':
        size = { w: w ?? 160, h: h ?? 100 };
        fields.label = text ?? '';
        break;
      case 'frame':
        size = { w: w ?? 480, h: h ?? 320 };
        fields.title = text || 'Frame';
        break;
    }
    const resolved = this.session.resolvePlace(check.op.place, kind, size, check.fail, check.index);
    const id = this.session.add({ type: kind, ...fields, ...size, ...storedPosition(kind, resolved.point) });
    if (kind === 'note') this.writeNote(id, text ?? '');
    this.defineRef(check, id);
    this.session.trace.push({ k: 'add', ids: [id, ...this.settleIn(resolved, id)] });
  }

  private writeNote(id: string, markdown: string): void {
    const fragment = this.session.copy.getXmlFragment(noteField(id));
    if (markdown.trim() === '') {
      this.session.copy.transact(() => fragment.length > 0 && fragment.delete(0, fragment.length), ORIGIN_CANVAS);
    } else writeFragment(fragment, this.toBlocks(markdown), ORIGIN_CANVAS);
  }

  private connect(check: Check): void {
    const ends = (['from', 'to'] as const).map((end) => {
      const element = this.element(check, end);
      if (element.type === 'connector') check.fail(`'${end}' is a connector: connectors attach to other elements`);
      return element;
    });
    if (ends[0].id === ends[1].id) check.fail(`'from' and 'to' are the same element`);
    const sides = (['fromSide', 'toSide'] as const).map((key) => {
      const side = check.op[key];
      if (side !== undefined && !(SIDES as readonly unknown[]).includes(side)) check.fail(`'${key}' must be one of: ${SIDES.join(', ')}`);
      return side as string | undefined;
    });
    const label = check.text('label') ?? '';
    const styles = check.styles('connector');
    const end = (i: number) => (sides[i] ? { id: ends[i].id, side: sides[i] } : { id: ends[i].id });
    const id = this.session.add({ type: 'connector', from: end(0), to: end(1), label, ...styles });
    this.defineRef(check, id);
    this.session.trace.push({ k: 'connect', ids: [id] });
  }

  private setText(check: Check): void {
    const element = this.element(check);
    const text = check.text('text', true)!;
    if (element.id === PAGE_NOTE_ID) check.fail(`the page note is the page body: change it with edit_blocks or update_page`);
    const frames = this.session.framesAround(element.id);
    const copy = this.session.copy;
    switch (element.type) {
      case 'note': {
        const structured = structuredTypes(noteContentJson(copy, element.field), new Set());
        if (structured.size > 0 && !this.options.confirm) {
          check.fail(
            `replacing this note's text removes a structured block (${[...structured].join(', ')}). Ask the user, then repeat with confirm: true.`,
            'CONFIRM_REQUIRED',
          );
        }
        this.writeNote(element.id, text);
        updateCanvasElement(copy, element.id, { h: estimateNoteHeight(text, element.w) });
        break;
      }
      case 'text':
        setCanvasText(copy, element.id, 'text', text);
        if (!element.wrap) updateCanvasElement(copy, element.id, measureText(text || ' ', TEXT_SIZE_PX[element.size], MIN_TEXT_WIDTH));
        break;
      case 'shape':
      case 'connector':
        setCanvasText(copy, element.id, 'label', text);
        break;
      case 'frame':
        setCanvasText(copy, element.id, 'title', text);
        break;
      default:
        check.fail(`a ${element.type} has no text`);
    }
    this.session.touched.add(element.id);
    this.session.trace.push({ k: 'text', ids: [element.id, ...this.session.keepInFrames(element.id, frames)] });
  }

  private style(check: Check): void {
    const element = this.element(check);
    const words = WORDS_OF[element.type];
    if (styleWordsIn(check.op).length === 0) {
      check.fail(`give at least one style word (${words.length > 0 ? words.join(', ') : `a ${element.type} has none`})`);
    }
    const patch = check.styles(element.type);
    if (element.type === 'text' && !element.wrap && ('size' in check.op || 'bold' in check.op)) {
      Object.assign(patch, measureText(element.text || ' ', TEXT_SIZE_PX[(patch.size as CanvasSize | undefined) ?? element.size], MIN_TEXT_WIDTH));
    }
    updateCanvasElement(this.session.copy, element.id, patch);
    this.session.touched.add(element.id);
    this.session.trace.push({ k: 'style', ids: [element.id] });
  }

  private move(check: Check): void {
    const element = this.element(check);
    if (element.type === 'connector') check.fail(`a connector follows the elements it joins`);
    if (check.op.place === undefined) check.fail(`'place' is required`);
    const carried = withFrameContents(this.session.all(), [element.id]).map((e) => e.id);
    const frames = this.session.framesAround(element.id);
    const from = placementBox(element);
    const resolved = this.session.resolvePlace(check.op.place, element.type, element, check.fail, check.index, new Set(carried));
    const moved = moveCanvasElements(this.session.copy, [element.id], resolved.point.x - from.x, resolved.point.y - from.y);
    for (const id of moved) this.session.touched.add(id);
    const grown = resolved.frame ? this.settleIn(resolved, element.id) : this.session.keepInFrames(element.id, frames);
    this.session.trace.push({ k: 'move', ids: [element.id, ...grown] });
  }

  private resize(check: Check): void {
    const element = this.element(check);
    const w = check.number('w', 1, MAX_SIZE);
    const h = check.number('h', 1, MAX_SIZE);
    if (element.type === 'connector') check.fail(`a connector has no box of its own`);
    if (element.type === 'note' && h !== undefined) check.fail(`a note's height follows its text: set 'w' only`);
    if (element.type === 'audio' && h !== undefined) check.fail(`an audio element's height is fixed: set 'w' only (240 to 960)`);
    if (w === undefined && h === undefined) check.fail(`give 'w' or 'h'`);
    const frames = this.session.framesAround(element.id);
    resizeCanvasElement(this.session.copy, element.id, { x: element.x, y: element.y, w: w ?? element.w, h: h ?? element.h });
    this.session.touched.add(element.id);
    this.session.trace.push({ k: 'resize', ids: [element.id, ...this.session.keepInFrames(element.id, frames)] });
  }

  private duplicate(check: Check): void {
    const element = this.element(check);
    if (element.id === PAGE_NOTE_ID) check.fail(`the page note can't be duplicated`);
    const resolved = this.session.resolvePlace(check.op.place, element.type, element, check.fail, check.index);
    const from = placementBox(element);
    const copyOf = new Map<string, string>();
    const offset = { x: resolved.point.x - from.x, y: resolved.point.y - from.y };
    const ids = duplicateCanvasElements(this.session.copy, [element.id], this.options.userId, offset, copyOf);
    this.session.created.push(...ids);
    const own = copyOf.get(element.id)!;
    this.defineRef(check, own);
    this.session.trace.push({ k: 'add', ids: [...ids, ...this.settleIn(resolved, own)] });
  }

  private delete(check: Check): void {
    const given = check.op.id;
    const list = Array.isArray(given) ? given : [given];
    if (list.length === 0) check.fail(`'id' must be an element id or a ref`);
    const doomed = list.map((value) => this.session.resolve(value, 'id', check.index, check.fail));
    if (doomed.some((e) => e.id === PAGE_NOTE_ID)) check.fail(`the page note can't be deleted`);
    const ids = new Set(doomed.map((e) => e.id));
    for (const element of this.session.all()) {
      if (element.type !== 'connector' || ids.has(element.id)) continue;
      if ([element.from, element.to].some((end) => isAttached(end) && ids.has(end.id))) this.session.touched.add(element.id);
    }
    const unique = doomed.filter((e, i) => doomed.findIndex((o) => o.id === e.id) === i);
    deleteCanvasElements(this.session.copy, [...ids]);
    for (const element of unique) {
      if (this.session.existedBefore.has(element.id)) this.session.deleted.push(element.id);
      this.deletedBy.set(element.id, check.index);
    }
    this.session.trace.push({ k: 'delete', ids: unique.map((e) => e.id), rects: unique.map((e) => [e.x, e.y, e.w, e.h]) });
  }

  private arrange(check: Check): void {
    const hasIds = check.op.ids !== undefined;
    if (hasIds === (check.op.frameId !== undefined)) check.fail(`give either 'ids' or 'frameId'`);
    const layout = check.op.layout;
    if (!(ARRANGE_LAYOUTS as readonly unknown[]).includes(layout)) check.fail(`'layout' must be one of: ${ARRANGE_LAYOUTS.join(', ')}`);
    const direction = check.op.direction;
    if (direction !== undefined) {
      if (layout !== 'tree' && layout !== 'flow') check.fail(`'direction' goes with tree and flow only`);
      if (!(LAYOUT_DIRECTIONS as readonly unknown[]).includes(direction)) check.fail(`'direction' must be one of: ${LAYOUT_DIRECTIONS.join(', ')}`);
    }
    const all = this.session.all();
    let units: CanvasElement[];
    let frame: CanvasElement | null = null;
    if (hasIds) {
      if (!Array.isArray(check.op.ids) || check.op.ids.length === 0) check.fail(`'ids' must be a list of element ids or refs`);
      const listed = (check.op.ids as unknown[]).map((value) => this.session.resolve(value, 'ids', check.index, check.fail));
      const connector = listed.find((e) => e.type === 'connector');
      if (connector) check.fail(`'${connector.id}' is a connector: it follows its ends`);
      const carried = new Set(listed.filter((e) => e.type === 'frame').flatMap((f) => withFrameContents(all, [f.id]).filter((e) => e.id !== f.id).map((e) => e.id)));
      units = listed.filter((e, i) => !carried.has(e.id) && listed.findIndex((o) => o.id === e.id) === i);
    } else {
      frame = this.element(check, 'frameId');
      if (frame.type !== 'frame') check.fail(`'frameId' must be a frame, '${frame.id}' is a ${frame.type}`);
      units = elementsInFrame(frame, all).filter((e) => e.type !== 'connector');
      units.sort((a, b) => Math.floor(a.y / 24) - Math.floor(b.y / 24) || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    }
    const unitIds = new Set(units.map((u) => u.id));
    const edges = all.flatMap((e) =>
      e.type === 'connector' && isAttached(e.from) && isAttached(e.to) && unitIds.has(e.from.id) && unitIds.has(e.to.id)
        ? [{ from: e.from.id, to: e.to.id }]
        : [],
    );
    let placed;
    try {
      placed = arrangeBoxes(units.map((u) => ({ id: u.id, ...placementBox(u) })), edges, layout as ArrangeLayout, (direction as string) ?? 'TB', frame);
    } catch (error) {
      return check.fail(error instanceof Error ? error.message : String(error));
    }
    moveUnits(this.session.copy, all, units.map((u) => [u, placed.boxes.get(u.id)!.x - placementBox(u).x, placed.boxes.get(u.id)!.y - placementBox(u).y]));
    for (const unit of units) for (const e of withFrameContents(all, [unit.id])) this.session.touched.add(e.id);
    const ids = units.map((u) => u.id);
    if (frame && placed.frame) {
      updateCanvasElement(this.session.copy, frame.id, { ...placed.frame });
      this.session.touched.add(frame.id);
      ids.push(frame.id);
    }
    this.session.trace.push({ k: 'arrange', ids });
  }

  /** Deletions that need the person's word: many, or any of someone else's. */
  consent(): void {
    if (this.options.confirm) return;
    const deletes = this.session.deleted;
    if (deletes.length === 0) return;
    const { botId } = this.options;
    const before = new Map(this.session.snapshotsBefore(deletes).map((s) => [s.id, s.fields]));
    const notAgents = deletes.filter((id) => botId === null || before.get(id)?.createdBy !== botId);
    if (deletes.length <= MAX_DELETES_WITHOUT_ASKING && notAgents.length === 0) return;
    const opIndexes = [...new Set(deletes.map((id) => this.deletedBy.get(id)!))].sort((a, b) => a - b);
    const named = deletes.map((id) => `${String(before.get(id)?.type)} ${id}`).join(', ');
    const why = notAgents.length > 0 ? `${notAgents.length} not made by the agent` : `more than ${MAX_DELETES_WITHOUT_ASKING} elements`;
    throw new CanvasOpError(
      'CONFIRM_REQUIRED',
      `${opIndexes.map((i) => `ops[${i}]`).join(', ')} would delete ${count(deletes.length, 'element')} (${named}), ${why}. Ask the user, then repeat with confirm: true.`,
      opIndexes[0],
    );
  }

  /** Shows a frame in the page body; the new block's id. */
  embed(request: EmbedRequest): string {
    const fail: Fail = CanvasSession.fail;
    const { frame: given, after = 'end', caption = '' } = request;
    if (typeof given !== 'string' || given === '') fail(`embedInPage: 'frame' must be a ref or a frame id`);
    const frame = this.session.get(this.session.refs.get(given) ?? given);
    if (!frame) fail(`embedInPage: no element '${given}'`, 'NOT_FOUND');
    if (frame.type !== 'frame') fail(`embedInPage: '${given}' is a ${frame.type}: only frames can be shown in a page`);
    if (typeof after !== 'string') fail(`embedInPage: 'after' must be a block id, 'start' or 'end'`);
    if (after !== 'start' && after !== 'end') {
      const content = readFragment(this.session.copy.getXmlFragment(PAGE_FRAGMENT));
      if (!allBlocks(content).some(({ container }) => container.attrs.id === after)) fail(`embedInPage: no block '${after}' in the page`, 'NOT_FOUND');
    }
    if (typeof caption !== 'string') fail(`embedInPage: 'caption' must be a string`);
    const [blockId] = embedFramesInPage(this.session.copy, [frame.id], this.options.pageId ?? '', {
      after: after === 'end' ? undefined : after,
      caption,
    });
    return blockId;
  }

  undoSize(before: readonly CanvasSnapshot[]): void {
    const { confirm, maxUndoBytes } = this.options;
    if (confirm || maxUndoBytes === undefined || this.session.deleted.length === 0) return;
    if (new TextEncoder().encode(JSON.stringify(before)).length > maxUndoBytes) {
      throw new CanvasOpError(
        'CONFIRM_REQUIRED',
        `the delete is too big to keep an undo for, so it couldn't be undone. Ask the user, then repeat with confirm: true.`,
        null,
      );
    }
  }
}

export function runCanvasOps(doc: Y.Doc, ops: unknown, options: CanvasOpsOptions): CanvasOpResult {
  if (!Array.isArray(ops) || ops.length === 0) throw new CanvasOpError('INVALID_INPUT', 'ops must be a list with at least one op');
  if (ops.length > MAX_OPS) throw new CanvasOpError('INVALID_INPUT', `at most ${MAX_OPS} ops in one call, got ${ops.length}`);
  const run = new OpsRun(doc, ops, options);
  const { session } = run;
  run.referencePass();
  ops.forEach((op, index) => run.runOp(op, index));
  run.consent();
  const frameBlockId = options.embedInPage ? run.embed(options.embedInPage) : null;
  const deleted = new Set(session.deleted);
  const gone = (id: string) => !session.get(id);
  const created = session.created.filter((id) => !gone(id));
  const createdSet = new Set(session.created);
  const changed = [...session.touched].filter((id) => !createdSet.has(id) && !deleted.has(id) && !gone(id));
  const before = session.snapshotsBefore(new Set([...session.touched, ...session.deleted]));
  run.undoSize(before);
  session.commit();
  const newFrames = new Set(session.newFrames.values());
  return {
    refs: Object.fromEntries(session.refs),
    created,
    changed,
    deleted: [...deleted],
    before,
    trace: session.trace,
    frameBlockId,
    pageNoteCreated: session.pageNoteCreated,
    summary: summarize({
      created: created.filter((id) => !newFrames.has(id)).map((id) => session.get(id)!.type),
      newFrames: created.filter((id) => newFrames.has(id)).length,
      changed: changed.length,
      deleted: deleted.size,
      embedded: frameBlockId !== null,
    }),
  };
}
