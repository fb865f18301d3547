// Moving and resizing elements.
import type * as Y from 'yjs';
import { clampWidth } from '../defaults';
import { isAttached, type CanvasElement, type ConnectorElement } from '../element';
import type { Box } from '../geometry/box';
import { elementsInFrame } from '../geometry/hit-test';
import { ORIGIN_CANVAS, surfaceOf } from '../names';
import { rerouteConnectors } from '../reroute';
import { listCanvasElements } from '../surface';
import { storedElement, writeField } from './stored-fields';

/** The elements a move takes: the given ones and everything inside a given frame, each once. */
export function withFrameContents(all: readonly CanvasElement[], ids: Iterable<string>): CanvasElement[] {
  const wanted = new Set(ids);
  for (const element of all) {
    if (element.type === 'frame' && wanted.has(element.id)) for (const inside of elementsInFrame(element, all)) wanted.add(inside.id);
  }
  return all.filter((element) => wanted.has(element.id));
}

function shiftConnector(map: Y.Map<unknown>, connector: ConnectorElement, dx: number, dy: number): void {
  for (const which of ['from', 'to'] as const) {
    const end = connector[which];
    if (!isAttached(end)) map.set(which, { x: end.x + dx, y: end.y + dy });
  }
  if (connector.route) {
    map.set('route', { ...connector.route, lanes: connector.route.lanes.map((l) => ({ d: l.d, at: l.at + (l.d === 'v' ? dx : dy) })) });
  }
}

/** Moves the elements by (dx, dy) inside the caller's transaction, without re-routing; returns what moved. */
export function shiftElements(doc: Y.Doc, elements: readonly CanvasElement[], dx: number, dy: number, now: number): string[] {
  const surface = surfaceOf(doc);
  for (const element of elements) {
    const map = surface.get(element.id)!;
    // A connector's attached ends follow their elements; its box is the path's, set by the re-route.
    if (element.type === 'connector') shiftConnector(map, element, dx, dy);
    else {
      map.set('x', element.x + dx);
      map.set('y', element.y + dy);
    }
    map.set('updatedAt', now);
  }
  return elements.map((element) => element.id);
}

export function moveCanvasElements(doc: Y.Doc, ids: readonly string[], dx: number, dy: number): string[] {
  const elements = withFrameContents(listCanvasElements(doc), ids);
  if (elements.length === 0 || (dx === 0 && dy === 0)) return [];
  const now = Date.now();
  let moved: string[] = [];
  doc.transact(() => {
    moved = shiftElements(doc, elements, dx, dy, now);
    rerouteConnectors(doc, moved, now);
  }, ORIGIN_CANVAS);
  return moved;
}

/** Gives an element a new box. A note's height follows its text and an audio clip's is fixed; a text starts wrapping. */
export function resizeCanvasElement(doc: Y.Doc, id: string, box: Box): boolean {
  const stored = storedElement(doc, id);
  if (!stored || stored.element.type === 'connector') return false;
  const { element, map } = stored;
  const now = Date.now();
  doc.transact(() => {
    map.set('x', box.x);
    map.set('y', box.y);
    map.set('w', clampWidth(element.type, box.w));
    if (element.type !== 'note' && element.type !== 'audio') writeField(map, element.type, 'h', Math.max(0, box.h));
    if (element.type === 'text') map.set('wrap', true);
    map.set('updatedAt', now);
    rerouteConnectors(doc, [id], now);
  }, ORIGIN_CANVAS);
  return true;
}
