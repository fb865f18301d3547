// Placing copies of elements on a canvas, for paste and duplicate alike: new ids, attached ends following the
// copies, notes with their own fragment and a copy of their content, fresh `z` keys on top of each group.
import type * as Y from 'yjs';
import { newId } from '../model/new-id';
import { noteField } from './defaults';
import { keysOnTop } from './draw-order';
import { isAttached, type CanvasElement, type CanvasEnd, type ConnectorRoute } from './element';
import { elementMap } from './element-map';
import { surfaceOf } from './names';
import { writeNoteCopy } from './note-content';
import { rerouteConnectors } from './reroute';
import { getCanvasElement, listCanvasElements } from './surface';

function shiftRoute(route: ConnectorRoute, dx: number, dy: number): ConnectorRoute {
  return { ...route, lanes: route.lanes.map((lane) => ({ d: lane.d, at: lane.at + (lane.d === 'v' ? dx : dy) })) };
}

/**
 * Writes copies of `elements` (in draw order) shifted by (dx, dy), inside the caller's transaction. An end attached
 * to an element outside the copies stays on it when it is on this canvas; a connector whose end has nothing to join
 * is left out. A route is shifted when both ends stay attached, else dropped. Returns the new ids in order; `copyOf`,
 * when given, receives each placed element's new id under its old one.
 */
export function placeCopies(
  doc: Y.Doc,
  elements: readonly CanvasElement[],
  notes: Readonly<Record<string, unknown>>,
  offset: { dx: number; dy: number },
  userId: string,
  copyOf?: Map<string, string>,
): string[] {
  const { dx, dy } = offset;
  const newIds = new Map(elements.map((element) => [element.id, newId()]));
  const followEnd = (end: CanvasEnd): CanvasEnd | null => {
    if (!isAttached(end)) return { x: end.x + dx, y: end.y + dy };
    const id = newIds.get(end.id);
    if (id) return { ...end, id };
    const target = getCanvasElement(doc, end.id);
    return target && target.type !== 'connector' ? end : null;
  };
  const placed: { id: string; fields: Record<string, unknown>; note?: unknown }[] = [];
  for (const element of elements) {
    const id = newIds.get(element.id)!;
    const fields: Record<string, unknown> = { ...structuredClone(element), x: element.x + dx, y: element.y + dy };
    if (element.type === 'connector') {
      const from = followEnd(element.from);
      const to = followEnd(element.to);
      if (!from || !to) continue;
      Object.assign(fields, { from, to });
      fields.route = element.route && isAttached(from) && isAttached(to) ? shiftRoute(element.route, dx, dy) : undefined;
    }
    if (element.type === 'note') Object.assign(fields, { field: noteField(id), showInPage: undefined, pageOrder: undefined });
    placed.push({ id, fields, note: element.type === 'note' && Object.hasOwn(notes, element.id) ? notes[element.id] : undefined });
  }
  const now = Date.now();
  const keys = keysOnTop(listCanvasElements(doc), placed.map(({ fields }) => fields as Pick<CanvasElement, 'type'>));
  const surface = surfaceOf(doc);
  if (copyOf) for (const [old, id] of newIds) if (placed.some((p) => p.id === id)) copyOf.set(old, id);
  placed.forEach(({ id, fields, note }, i) => {
    surface.set(id, elementMap({ ...fields, z: keys[i], createdAt: now, createdBy: userId, updatedAt: now }));
    if (note) writeNoteCopy(doc, noteField(id), note);
  });
  rerouteConnectors(doc, placed.map(({ id }) => id), now);
  return placed.map(({ id }) => id);
}
