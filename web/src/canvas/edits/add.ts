// Adding and replacing elements.
import type * as Y from 'yjs';
import { newId } from '../../model/new-id';
import { withDefaults } from '../defaults';
import { keysOnTop } from '../draw-order';
import { ELEMENT_TYPES, type CanvasElementType } from '../element';
import { elementMap } from '../element-map';
import { ORIGIN_CANVAS, PAGE_NOTE_ID, surfaceOf } from '../names';
import { ensurePageNote } from '../page-note';
import { rerouteConnectors } from '../reroute';
import { listCanvasElements } from '../surface';
import { attachedIds, storedElement } from './stored-fields';

/** A new element: its type and any fields; an id and a `z` are made when not given. */
export type CanvasElementInput = { type: CanvasElementType; id?: string; z?: string } & Record<string, unknown>;

const STAMPS = ['createdAt', 'createdBy', 'updatedAt'];

function stripStamps(input: Record<string, unknown>): Record<string, unknown> {
  const out = { ...input };
  for (const key of STAMPS) delete out[key];
  return out;
}

/** Adds the elements on top of their groups; returns their ids. Elements of unknown type are left out. */
export function addCanvasElements(doc: Y.Doc, elements: readonly CanvasElementInput[], userId: string): string[] {
  const valid = elements.filter((input) => (ELEMENT_TYPES as readonly string[]).includes(input.type) && input.id !== PAGE_NOTE_ID);
  if (valid.length === 0) return [];
  ensurePageNote(doc, userId);
  const now = Date.now();
  const ids = valid.map((input) => input.id ?? newId());
  doc.transact(() => {
    const keys = keysOnTop(listCanvasElements(doc), valid);
    const surface = surfaceOf(doc);
    valid.forEach((input, i) => {
      const fields = withDefaults(input.type, ids[i], stripStamps(input));
      surface.set(ids[i], elementMap({ ...fields, z: input.z ?? keys[i], createdAt: now, createdBy: userId, updatedAt: now }));
    });
    rerouteConnectors(doc, ids, now);
  }, ORIGIN_CANVAS);
  return ids;
}

/** Replaces an element's map with a new element of any type, keeping its place in the draw order. */
export function replaceCanvasElement(doc: Y.Doc, id: string, input: CanvasElementInput, userId: string): boolean {
  const stored = storedElement(doc, id);
  if (!stored || !(ELEMENT_TYPES as readonly string[]).includes(input.type)) return false;
  const now = Date.now();
  doc.transact(() => {
    const fields = withDefaults(input.type, id, stripStamps(input));
    surfaceOf(doc).set(id, elementMap({ ...fields, z: stored.element.z, createdAt: now, createdBy: userId, updatedAt: now }));
    rerouteConnectors(doc, [id, ...attachedIds(stored.element)], now);
  }, ORIGIN_CANVAS);
  return true;
}
