// A page's canvas as the model reads it: a short outline text, then either every element (in drawing order, the
// page note first) or a summary by frames and regions. Coordinates are whole numbers; texts are computed once per
// read. Large boards are summarised unless the model asks for one frame, a query, or everything.
import type * as Y from 'yjs';
import type { CanvasElement, FrameElement } from '../canvas/element';
import { elementsInFrame } from '../canvas/geometry/hit-test';
import { PAGE_NOTE_ID } from '../canvas/names';
import { listCanvasElements } from '../canvas/surface';
import { getNode } from '../documents/tree-queries';
import { blocksToMarkdown } from '../editor/convert';
import { readFragment } from '../editor/schema';
import type { AgentToolContext, ToolResult } from './agent-context';
import { ENCRYPTED, titleOf, withPageDoc } from './workspace-items';

const FULL_LIMIT = 150;
const SUMMARY_ONLY = 5000;
const MATCH_LIMIT = 100;
const NEAR = 600;
const GRID = 8;
const MAX_OUTLINE = 700;
const MAX_FLOW_LINES = 12;
const PAGE_NOTE_LINES = 5;
const PAGE_NOTE_CHARS = 400;

export const HINT_HUGE = 'More than 5000 elements: read one frame with frameId, or use query.';
export const HINT_LARGE = 'A large board: detail "summary" is much cheaper; read one frame with frameId or use query.';
export const HINT_SUMMARY = 'Read one frame in full with frameId, or find elements with query. detail "full" reads everything.';

type Box = { x: number; y: number; w: number; h: number };
type Sides = { left?: string; right?: string; above?: string; below?: string };

const cut = (text: string, max: number) => (text.length > max ? text.slice(0, max) : text);
const plural = (n: number, word: string) => n + ' ' + word + (n === 1 ? '' : 's');
const roundBox = (e: Box): Box => ({ x: Math.round(e.x), y: Math.round(e.y), w: Math.round(e.w), h: Math.round(e.h) });
const blobId = (src: string) => (src.startsWith('blob:') ? src.slice('blob:'.length) : undefined);

/** The text of every element: notes as Markdown, the page note its first lines, others their one text field. */
function elementTexts(doc: Y.Doc, elements: readonly CanvasElement[]): Map<string, string> {
  const texts = new Map<string, string>();
  for (const element of elements) {
    let text = '';
    if (element.type === 'note') {
      try {
        text = blocksToMarkdown(readFragment(doc.getXmlFragment(element.field))).trim();
      } catch {
        text = '';
      }
      if (element.id === PAGE_NOTE_ID) {
        text = cut(text.split('\n').filter((line) => line.trim()).slice(0, PAGE_NOTE_LINES).join('\n'), PAGE_NOTE_CHARS);
      }
    } else if (element.type === 'text') text = element.text;
    else if (element.type === 'shape' || element.type === 'connector') text = element.label;
    else if (element.type === 'frame') text = element.title;
    else if (element.type === 'image') text = element.alt;
    else if (element.type === 'video' || element.type === 'audio') text = element.name;
    if (text) texts.set(element.id, text);
  }
  return texts;
}

function countsOf(elements: readonly CanvasElement[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const element of elements) counts[element.type] = (counts[element.type] ?? 0) + 1;
  return counts;
}

const endText = (end: { id: string } | { x: number; y: number }) => ('id' in end ? end.id : Math.round(end.x) + ',' + Math.round(end.y));

function describeElement(element: CanvasElement, texts: Map<string, string>, frameOf: Map<string, string>, sides?: Sides): Record<string, unknown> {
  const out: Record<string, unknown> = { id: element.id, type: element.type, madeBy: 'person', box: roundBox(element) };
  const text = texts.get(element.id);
  if (text) out.text = text;
  const frame = frameOf.get(element.id);
  if (frame) out.frame = frame;
  switch (element.type) {
    case 'note':
      if (element.color !== 'default') out.color = element.color;
      break;
    case 'text':
      out.size = element.size;
      if (element.color !== 'default') out.color = element.color;
      if (element.bold) out.bold = true;
      break;
    case 'shape': {
      out.shape = element.shape;
      const color = element.fill !== 'none' && element.fill !== 'default' ? element.fill : element.stroke !== 'default' ? element.stroke : undefined;
      if (color) out.color = color;
      break;
    }
    case 'frame':
      if (element.color !== 'default') out.color = element.color;
      break;
    case 'connector':
      out.from = endText(element.from);
      out.to = endText(element.to);
      break;
    case 'pen':
      out.drawing = true;
      break;
    case 'image': {
      out.alt = element.alt;
      const file = blobId(element.src);
      if (file) out.file = file;
      break;
    }
    case 'video':
    case 'audio': {
      const file = blobId(element.src);
      if (file) out.file = file;
      out.name = element.name;
      out.mime = element.mime;
      if (element.duration !== undefined) out.duration = element.duration;
      break;
    }
  }
  if (sides && Object.keys(sides).length > 0) out.neighbours = sides;
  return out;
}

/** For each element that is no connector or frame: the nearest element on each side that overlaps it across. */
function neighboursOf(scope: readonly CanvasElement[], all: readonly CanvasElement[]): Map<string, Sides> {
  const solid = all.filter((e) => e.type !== 'connector' && e.type !== 'frame');
  const result = new Map<string, Sides>();
  for (const element of scope) {
    if (element.type === 'connector' || element.type === 'frame') continue;
    const best: Record<keyof Sides, { id: string; gap: number } | undefined> = { left: undefined, right: undefined, above: undefined, below: undefined };
    for (const other of solid) {
      if (other.id === element.id) continue;
      const overlapsY = other.y < element.y + element.h && element.y < other.y + other.h;
      const overlapsX = other.x < element.x + element.w && element.x < other.x + other.w;
      const candidates: [keyof Sides, number, boolean][] = [
        ['left', element.x - (other.x + other.w), overlapsY],
        ['right', other.x - (element.x + element.w), overlapsY],
        ['above', element.y - (other.y + other.h), overlapsX],
        ['below', other.y - (element.y + element.h), overlapsX],
      ];
      for (const [side, gap, overlaps] of candidates) {
        if (!overlaps || gap < 0 || gap > NEAR) continue;
        const current = best[side];
        if (!current || gap < current.gap || (gap === current.gap && other.id < current.id)) best[side] = { id: other.id, gap };
      }
    }
    const sides: Sides = {};
    for (const side of ['left', 'right', 'above', 'below'] as const) if (best[side]) sides[side] = best[side]!.id;
    result.set(element.id, sides);
  }
  return result;
}

/** Chains of named elements along the connectors, then a line for each element in no connection. */
function flowLines(scope: readonly CanvasElement[], texts: Map<string, string>, sides: Map<string, Sides> | undefined): string[] {
  const byId = new Map(scope.map((e) => [e.id, e]));
  const nameOf = (id: string): string => {
    const element = byId.get(id);
    if (element?.type === 'frame') return element.title ? '"' + cut(element.title, 30) + '"' : 'Frame';
    const text = texts.get(id);
    return text ? cut(text, 30) : (element?.type ?? id);
  };
  const edges: { id: string; from: string; to: string }[] = [];
  for (const element of scope) {
    if (element.type !== 'connector' || !('id' in element.from) || !('id' in element.to)) continue;
    edges.push({ id: element.id, from: element.from.id, to: element.to.id });
  }
  const used = new Set<string>();
  const incoming = new Set(edges.map((edge) => edge.to));
  const lines: string[] = [];
  const walk = (start: string) => {
    const chain = [nameOf(start)];
    let at = start;
    for (;;) {
      const next = edges.find((edge) => edge.from === at && !used.has(edge.id));
      if (!next) break;
      used.add(next.id);
      chain.push(nameOf(next.to));
      at = next.to;
    }
    if (chain.length > 1) lines.push(chain.join(' -> '));
  };
  for (const element of scope) if (!incoming.has(element.id)) walk(element.id);
  for (const edge of edges) if (!used.has(edge.id)) walk(edge.from);
  const connected = new Set(edges.flatMap((edge) => [edge.from, edge.to]));
  for (const element of scope) {
    if (connected.has(element.id) || element.type === 'frame' || element.type === 'connector') continue;
    let line = element.type === 'pen' ? 'drawing' : element.type;
    const text = texts.get(element.id);
    if (text) line += ' "' + cut(text, 30) + '"';
    const file = 'src' in element ? blobId(element.src) : undefined;
    if (file) line += ' file ' + file;
    const near = sides?.get(element.id);
    if (near?.left) line += ' right of ' + nameOf(near.left);
    else if (near?.above) line += ' below ' + nameOf(near.above);
    lines.push(line);
  }
  return lines;
}

function outlineText(parts: string[]): string {
  const text = parts.filter(Boolean).join('; ');
  return text.length > MAX_OUTLINE ? text.slice(0, MAX_OUTLINE - 1) + '…' : text;
}

function firstTexts(elements: readonly CanvasElement[], texts: Map<string, string>): string[] {
  return elements.map((e) => texts.get(e.id)).filter((text): text is string => !!text).slice(0, 3).map((text) => cut(text, 60));
}

export async function readLocalCanvas(
  context: AgentToolContext,
  pageId: string,
  options: { frameId?: string; detail?: 'summary' | 'full'; query?: string },
): Promise<ToolResult> {
  const node = getNode(context.indexDoc, pageId);
  if (!node || node.kind !== 'page') return { error: 'Page not found: ' + pageId, pageId };
  if (node.encrypted) return { error: ENCRYPTED, pageId };
  return withPageDoc(context, pageId, (doc) => {
    const drawn = listCanvasElements(doc);
    const pageNote = drawn.find((e) => e.id === PAGE_NOTE_ID);
    const all = pageNote ? [pageNote, ...drawn.filter((e) => e !== pageNote)] : drawn;
    const texts = elementTexts(doc, all);
    const frames = all.filter((e): e is FrameElement => e.type === 'frame');
    const contents = new Map(frames.map((frame) => [frame.id, elementsInFrame(frame, all)]));
    const frameOf = new Map<string, string>();
    for (const frame of frames) for (const inside of contents.get(frame.id)!) if (!frameOf.has(inside.id)) frameOf.set(inside.id, frame.id);
    const base: ToolResult = { pageId, title: titleOf(node), mode: node.mode === 'canvas' ? 'canvas' : 'page', trashed: node.trashedAt !== undefined };

    let scope: CanvasElement[] = all;
    let frame: FrameElement | undefined;
    if (options.frameId !== undefined) {
      const found = all.find((e) => e.id === options.frameId);
      if (!found) return { error: 'Frame not found: ' + options.frameId, code: 'NOT_FOUND', pageId };
      if (found.type !== 'frame') return { error: options.frameId + ' is not a frame', code: 'INVALID_INPUT', pageId };
      frame = found;
      scope = [found, ...contents.get(found.id)!];
    }
    const edgesOf = (list: readonly CanvasElement[]) =>
      list.filter((e) => e.type === 'connector').map((e) => {
        const c = e as Extract<CanvasElement, { type: 'connector' }>;
        const edge: Record<string, unknown> = { id: c.id, from: endText(c.from), to: endText(c.to) };
        if (c.label) edge.label = c.label;
        return edge;
      });
    const full = (list: readonly CanvasElement[], withSides: boolean, lead: string, extra: ToolResult = {}, flowLimit = Infinity): ToolResult => {
      const sides = withSides ? neighboursOf(list, all) : undefined;
      return {
        ...base,
        outline: outlineText([lead, ...flowLines(list, texts, sides).slice(0, flowLimit)]),
        detail: 'full',
        total: all.length,
        counts: countsOf(list),
        ...extra,
        elements: list.map((e) => describeElement(e, texts, frameOf, sides?.get(e.id))),
        edges: edgesOf(list),
        ...(frame ? { frame: frame.id } : {}),
      };
    };

    const query = options.query?.trim();
    if (query) {
      const words = query.toLowerCase().split(/\s+/);
      const matches = scope.filter((e) => {
        const text = texts.get(e.id)?.toLowerCase();
        if (!text || (e.type === 'connector' && !e.label)) return false;
        return words.every((word) => text.includes(word));
      });
      const lead = matches.length + (matches.length === 1 ? ' match' : ' matches') + ' for "' + cut(query, 40) + '"';
      return full(matches.slice(0, MATCH_LIMIT), true, lead, { matches: matches.length, ...(matches.length > MATCH_LIMIT ? { truncated: true } : {}) }, MAX_FLOW_LINES);
    }
    if (frame) {
      if (options.detail !== 'summary') return full(scope, true, 'Frame "' + cut(frame.title, 40) + '"');
      return summary(scope, frame);
    }
    const wantsFull = options.detail === 'full' || (options.detail === undefined && all.length <= FULL_LIMIT);
    if (all.length > SUMMARY_ONLY) return summary(all, undefined, HINT_HUGE);
    if (wantsFull) return full(all, false, plural(all.length, 'element'), all.length > FULL_LIMIT ? { hint: HINT_LARGE } : {});
    return summary(all, undefined, HINT_SUMMARY);

    function summary(list: readonly CanvasElement[], one: FrameElement | undefined, hint?: string): ToolResult {
      const shownFrames = one ? [one] : frames;
      const frameRecords = shownFrames.map((f) => {
        const inside = contents.get(f.id)!;
        return { id: f.id, title: f.title, box: roundBox(f), counts: countsOf(inside), texts: firstTexts(inside, texts) };
      });
      const parts = [plural(list.length, 'element'), plural(shownFrames.length, 'frame')];
      const answer: ToolResult = { ...base, detail: 'summary', total: all.length, counts: countsOf(list) };
      if (hint) answer.hint = hint;
      const noteText = pageNote ? texts.get(PAGE_NOTE_ID) : undefined;
      if (noteText && !one) answer.pageNote = noteText;
      answer.frames = frameRecords;
      if (one) answer.frame = one.id;
      else {
        const outside = all.filter((e) => e.id !== PAGE_NOTE_ID && e.type !== 'frame' && !frameOf.has(e.id));
        parts.push(outside.length + ' outside frames');
        answer.regions = regionsOf(outside, texts);
      }
      if (shownFrames.length > 0) {
        const titles = shownFrames.slice(0, 8).map((f) => (f.title ? '"' + cut(f.title, 30) + '"' : 'Frame'));
        parts.push('frames: ' + titles.join(', ') + (shownFrames.length > 8 ? ', ...' : ''));
      }
      answer.outline = outlineText(parts);
      return answer;
    }
  });
}

/** The elements outside every frame, in an 8 by 8 grid over their bounds; empty cells are left out. */
function regionsOf(elements: readonly CanvasElement[], texts: Map<string, string>) {
  if (elements.length === 0) return [];
  const left = Math.min(...elements.map((e) => e.x));
  const top = Math.min(...elements.map((e) => e.y));
  const right = Math.max(...elements.map((e) => e.x + e.w));
  const bottom = Math.max(...elements.map((e) => e.y + e.h));
  const cellW = Math.max(1, (right - left) / GRID);
  const cellH = Math.max(1, (bottom - top) / GRID);
  const cells = new Map<number, CanvasElement[]>();
  for (const element of elements) {
    const column = Math.min(GRID - 1, Math.floor((element.x - left) / cellW));
    const row = Math.min(GRID - 1, Math.floor((element.y - top) / cellH));
    const key = row * GRID + column;
    cells.set(key, [...(cells.get(key) ?? []), element]);
  }
  return [...cells.entries()]
    .sort(([a], [b]) => a - b)
    .map(([key, inside]) => ({
      box: roundBox({ x: left + (key % GRID) * cellW, y: top + Math.floor(key / GRID) * cellH, w: cellW, h: cellH }),
      counts: countsOf(inside),
      texts: firstTexts(inside, texts),
    }));
}
