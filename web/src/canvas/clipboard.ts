// The canvas clipboard. Its text (MIME type CANVAS_CLIPBOARD_MIME) is JSON:
//   { version: 1, elements: CanvasElement[] in draw order, notes: { [element id]: page content JSON } }
// Elements carry their ids and every field as a plain value (texts as strings). A reader accepts version 1 with an
// elements list only, checks each element as the document's reader does and drops the invalid ones and any note
// entry that is not an object. Beside it goes a plain-text form for other applications.
import * as Y from 'yjs';
import { placeCopies } from './copies';
import { isAttached, readElementFields, type CanvasElement, type CanvasEnd } from './element';
import { union, NO_SIZES, type MeasuredSizes, type Point } from './geometry/box';
import { elementsInFrame } from './geometry/hit-test';
import { CanvasScene } from './geometry/scene';
import { ORIGIN_CANVAS } from './names';
import { noteContentJson, noteText } from './note-content';
import { ensurePageNote } from './page-note';
import { listCanvasElements } from './surface';

export interface CanvasClipboard {
  version: 1;
  elements: CanvasElement[];
  notes: Record<string, Record<string, unknown>>;
}

/** The selected elements and everything inside selected frames, with ends outside the copy set free. */
export function copyCanvas(doc: Y.Doc, ids: Iterable<string>, sizes: MeasuredSizes = NO_SIZES): CanvasClipboard {
  const all = listCanvasElements(doc);
  const wanted = new Set(ids);
  for (const element of all) {
    if (element.type === 'frame' && wanted.has(element.id)) {
      for (const inside of elementsInFrame(element, all, sizes)) wanted.add(inside.id);
    }
  }
  const scene = new CanvasScene(all, sizes);
  const elements: CanvasElement[] = [];
  const notes = noteMap();
  for (const element of all) {
    if (!wanted.has(element.id)) continue;
    if (element.type === 'connector') {
      const path = scene.pathOf(element.id)!;
      const free = (end: CanvasEnd, at: Point): CanvasEnd => (isAttached(end) && !wanted.has(end.id) ? { x: at.x, y: at.y } : end);
      const copy = { ...element, from: free(element.from, path.start), to: free(element.to, path.end) };
      if (!isAttached(copy.from) || !isAttached(copy.to)) delete copy.route;
      elements.push(structuredClone(copy));
      continue;
    }
    if (element.type === 'note') {
      const content = noteContentJson(doc, element.field);
      if (content) notes[element.id] = content;
    }
    elements.push(structuredClone(element));
  }
  return { version: 1, elements, notes };
}

function elementText(element: CanvasElement, notes: CanvasClipboard['notes']): string {
  switch (element.type) {
    case 'note':
      return Object.hasOwn(notes, element.id) ? noteText(notes[element.id]) : '';
    case 'text':
      return element.text;
    case 'shape':
    case 'connector':
      return element.label;
    case 'frame':
      return element.title;
    default:
      return '';
  }
}

/** The plain-text form: each element's text, trimmed, empty ones left out, one blank line between them. */
export function clipboardText(value: CanvasClipboard): string {
  return value.elements
    .map((element) => elementText(element, value.notes).trim())
    .filter((text) => text !== '')
    .join('\n\n');
}

/** Note contents by element id: without a prototype, since ids are anyone's text ("__proto__" included). */
function noteMap(): CanvasClipboard['notes'] {
  return Object.create(null) as CanvasClipboard['notes'];
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function parseCanvasClipboard(text: string): CanvasClipboard | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(parsed) || parsed.version !== 1 || !Array.isArray(parsed.elements)) return null;
  const seen = new Set<string>();
  const elements: CanvasElement[] = [];
  for (const raw of parsed.elements as unknown[]) {
    if (!isRecord(raw) || typeof raw.id !== 'string' || seen.has(raw.id)) continue;
    const element = readElementFields(raw.id, (key) => (Object.hasOwn(raw, key) ? raw[key] : undefined));
    if (!element) continue;
    seen.add(element.id);
    elements.push(element);
  }
  const notes = noteMap();
  if (isRecord(parsed.notes)) {
    for (const [id, content] of Object.entries(parsed.notes)) if (isRecord(content)) notes[id] = content;
  }
  return { version: 1, elements, notes };
}

/**
 * Pastes with the copied elements' top-left corner at `point`: new ids, attached ends following them, notes with
 * their own fragment and a copy of their content, fresh `z` keys. A connector attached to an element neither in
 * the paste nor on this canvas has nothing to join and is left out. Returns the new ids in paste order.
 */
export function pasteCanvas(doc: Y.Doc, value: CanvasClipboard, point: Point, userId: string): string[] {
  const bounds = union(value.elements);
  if (!bounds) return [];
  ensurePageNote(doc, userId);
  const offset = { dx: point.x - bounds.x, dy: point.y - bounds.y };
  let ids: string[] = [];
  doc.transact(() => {
    ids = placeCopies(doc, value.elements, value.notes, offset, userId);
  }, ORIGIN_CANVAS);
  return ids;
}
