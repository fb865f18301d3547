// Keeping connectors' stored boxes equal to their drawn paths after a change. Only the connectors near the change
// are looked at: those changed or attached to a changed element, and the connectors sharing an element with them,
// whose ports may have moved along a side.
import type * as Y from 'yjs';
import { isAttached, type CanvasElement, type ConnectorElement } from './element';
import { connectorPath } from './geometry/connector-path';
import { CanvasScene, connectorBounds } from './geometry/scene';
import { surfaceOf } from './names';
import { listCanvasElements } from './surface';

const SAME = 0.01;

function endIds(connector: ConnectorElement): string[] {
  return [connector.from, connector.to].filter(isAttached).map((end) => end.id);
}

/** The connectors to re-route for a change of `changed`, and the scene they are drawn in. */
function affectedScene(all: readonly CanvasElement[], changed: ReadonlySet<string>): { scene: CanvasScene; connectors: ConnectorElement[] } {
  const byId = new Map(all.map((element) => [element.id, element]));
  const connectors = all.filter((element): element is ConnectorElement => element.type === 'connector');
  const direct = connectors.filter((c) => changed.has(c.id) || endIds(c).some((id) => changed.has(id)));
  const touched = new Set(direct.flatMap(endIds));
  const around = connectors.filter((c) => direct.includes(c) || endIds(c).some((id) => touched.has(id)));
  const ids = new Set<string>();
  for (const connector of around) {
    ids.add(connector.id);
    for (const id of endIds(connector)) ids.add(id);
  }
  const scene = new CanvasScene([...ids].map((id) => byId.get(id)).filter((e): e is CanvasElement => e !== undefined));
  return { scene, connectors: around };
}

/**
 * Re-routes the connectors a change of `changed` affects, inside the caller's transaction. A changed connector whose
 * attached end no longer finds its element gets a free end where it was drawn; `updatedAt` is stamped on changed
 * connectors only.
 */
export function rerouteConnectors(doc: Y.Doc, changed: Iterable<string>, now = Date.now()): void {
  const changedIds = new Set(changed);
  if (changedIds.size === 0) return;
  const surface = surfaceOf(doc);
  const { scene, connectors } = affectedScene(listCanvasElements(doc), changedIds);
  for (const original of connectors) {
    const map = surface.get(original.id)!;
    let connector = original;
    if (changedIds.has(connector.id)) {
      const path = scene.pathOf(connector.id)!;
      for (const which of ['from', 'to'] as const) {
        const end = connector[which];
        if (!isAttached(end) || scene.boxOf(end.id)) continue;
        const point = which === 'from' ? path.start : path.end;
        connector = { ...connector, [which]: { x: point.x, y: point.y } };
        map.set(which, { x: point.x, y: point.y });
      }
      if (connector !== original) scene.set(connector);
    }
    const path = connector === original ? scene.pathOf(connector.id)! : connectorPath(connector, scene, scene.ports);
    const bounds = connectorBounds(connector, path, scene.measure);
    for (const key of ['x', 'y', 'w', 'h'] as const) {
      if (Math.abs(bounds[key] - connector[key]) > SAME) map.set(key, bounds[key]);
    }
    if (changedIds.has(connector.id)) map.set('updatedAt', now);
  }
}
