// Changing fields of existing elements, and the sizes the view measures.
import type * as Y from 'yjs';
import { MIN_TEXT_WIDTH } from '../defaults';
import { ORIGIN_CANVAS, ORIGIN_CANVAS_MEASURE, ORIGIN_CANVAS_TEXT } from '../names';
import { rerouteConnectors } from '../reroute';
import { attachedIds, storedElement, writeField, writeText, type StoredElement } from './stored-fields';

export type CanvasPatch = Record<string, unknown>;

// Fields whose change moves a connector's path or label, so its box must follow. The mode and the label's text
// and size reshape the drawing as surely as the ends do.
const GEOMETRY_FIELDS = ['x', 'y', 'w', 'h', 'from', 'to', 'labelPos', 'route', 'mode', 'label', 'labelSize'];

function applyPatch({ element, map }: StoredElement, patch: CanvasPatch, now: number): boolean {
  for (const [key, value] of Object.entries(patch)) writeField(map, element.type, key, value);
  if (element.type === 'connector' && !('route' in patch)) {
    // A hand-shaped route belongs to the ends and the elbow it was drawn for.
    const leavesElbow = 'mode' in patch && patch.mode !== 'elbow';
    if (leavesElbow || 'from' in patch || 'to' in patch) map.delete('route');
  }
  map.set('updatedAt', now);
  return GEOMETRY_FIELDS.some((key) => key in patch);
}

export function updateCanvasElement(doc: Y.Doc, id: string, patch: CanvasPatch): boolean {
  return updateCanvasElements(doc, [id], patch).length > 0;
}

/** The same patch on each element; returns the ids that were changed. */
export function updateCanvasElements(doc: Y.Doc, ids: readonly string[], patch: CanvasPatch): string[] {
  const now = Date.now();
  const changed: string[] = [];
  doc.transact(() => {
    const moved: string[] = [];
    for (const id of ids) {
      const stored = storedElement(doc, id);
      if (!stored) continue;
      changed.push(id);
      if (applyPatch(stored, patch, now)) moved.push(id, ...attachedIds(stored.element));
    }
    rerouteConnectors(doc, moved, now);
  }, ORIGIN_CANVAS);
  return changed;
}

const TEXT_FIELD_OF: Record<string, string> = { text: 'text', shape: 'label', connector: 'label', frame: 'title' };

/** Edits a text, label or title as typed; false when the element has no such field. */
export function setCanvasText(doc: Y.Doc, id: string, field: string, text: string): boolean {
  const stored = storedElement(doc, id);
  if (!stored || TEXT_FIELD_OF[stored.element.type] !== field) return false;
  const now = Date.now();
  doc.transact(() => {
    writeText(stored.map, field, text);
    stored.map.set('updatedAt', now);
    if (stored.element.type === 'connector') rerouteConnectors(doc, [id], now);
  }, ORIGIN_CANVAS_TEXT);
  return true;
}

const within1 = (a: number, b: number): boolean => Math.abs(a - b) <= 1;

/**
 * The size the view measured for a text element. A wrapping text keeps its width; the stored values change only
 * when one differs by more than 1, so rounding in the view does not write on every frame.
 */
export function setMeasuredTextSize(doc: Y.Doc, id: string, size: { w: number; h: number }): boolean {
  const stored = storedElement(doc, id);
  if (stored?.element.type !== 'text') return false;
  const { element, map } = stored;
  const w = Math.max(MIN_TEXT_WIDTH, size.w);
  const widthChanges = !element.wrap && !within1(w, element.w);
  if (within1(size.h, element.h) && !widthChanges) return false;
  doc.transact(() => {
    map.set('h', size.h);
    if (!element.wrap) map.set('w', w);
    rerouteConnectors(doc, [id]);
  }, ORIGIN_CANVAS_MEASURE);
  return true;
}

/** The height the view measured for a note's text. */
export function setMeasuredNoteHeight(doc: Y.Doc, id: string, h: number): boolean {
  const stored = storedElement(doc, id);
  if (stored?.element.type !== 'note' || within1(h, stored.element.h)) return false;
  doc.transact(() => {
    stored.map.set('h', Math.round(h));
    rerouteConnectors(doc, [id]);
  }, ORIGIN_CANVAS_MEASURE);
  return true;
}
