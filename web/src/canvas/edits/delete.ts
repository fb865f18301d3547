// Deleting elements. Connectors that stay keep their drawn place: an end on a deleted element is freed where it was.
import type * as Y from 'yjs';
import { isAttached, type ConnectorElement } from '../element';
import { CanvasScene } from '../geometry/scene';
import { ORIGIN_CANVAS, PAGE_NOTE_ID, surfaceOf } from '../names';
import { rerouteConnectors } from '../reroute';
import { listCanvasElements } from '../surface';

export function deleteCanvasElements(doc: Y.Doc, ids: readonly string[]): string[] {
  const all = listCanvasElements(doc);
  const doomed = new Set(ids.filter((id) => id !== PAGE_NOTE_ID && all.some((e) => e.id === id)));
  if (doomed.size === 0) return [];
  // Where each end is drawn now, before its element goes.
  const scene = new CanvasScene(all);
  const now = Date.now();
  doc.transact(() => {
    const surface = surfaceOf(doc);
    const freed: string[] = [];
    for (const element of all) {
      if (element.type !== 'connector' || doomed.has(element.id)) continue;
      const connector: ConnectorElement = element;
      const path = scene.pathOf(connector.id)!;
      let changed = false;
      for (const which of ['from', 'to'] as const) {
        const end = connector[which];
        if (!isAttached(end) || !doomed.has(end.id)) continue;
        const point = which === 'from' ? path.start : path.end;
        surface.get(connector.id)!.set(which, { x: point.x, y: point.y });
        changed = true;
      }
      if (changed) freed.push(connector.id);
    }
    for (const element of all) {
      if (!doomed.has(element.id)) continue;
      if (element.type === 'note') {
        const fragment = doc.getXmlFragment(element.field);
        if (fragment.length > 0) fragment.delete(0, fragment.length);
      }
      surface.delete(element.id);
    }
    rerouteConnectors(doc, [...freed, ...doomed], now);
  }, ORIGIN_CANVAS);
  return [...doomed];
}
