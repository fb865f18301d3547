// Keeping connectors' stored boxes equal to their drawn paths after a change.
//
// A change moves the connectors on changed elements (and changed connectors); they may take other sides of the
// elements at their ends, which reshuffles the ports of every connector on those elements, and so on one step
// further: a connector whose port moved at one end keeps its other end, whose place depends only on boxes that did
// not move. So the changed connectors, those sharing an element with them, and those sharing an element with the
// latter are re-routed, with ports worked out over every connector so that the counts along each side are whole.
import type * as Y from 'yjs';
import { isAttached, type CanvasElement, type ConnectorElement } from './element';
import { effectiveBox } from './geometry/box';
import { connectorPath } from './geometry/connector-path';
import { computePorts, type EndTargets } from './geometry/ports';
import { connectorBounds } from './geometry/scene';
import { surfaceOf } from './names';
import { listCanvasElements } from './surface';

const SAME = 0.01;

function endIds(connector: ConnectorElement): string[] {
  return [connector.from, connector.to].filter(isAttached).map((end) => end.id);
}

/** The connectors within two steps of the change, in the order they are stored, and the first step alone. */
function affectedConnectors(
  connectors: readonly ConnectorElement[],
  changed: ReadonlySet<string>,
): { affected: ConnectorElement[]; direct: ReadonlySet<ConnectorElement> } {
  let ring = connectors.filter((c) => changed.has(c.id) || endIds(c).some((id) => changed.has(id)));
  const direct = new Set(ring);
  const affected = new Set(ring);
  for (let step = 0; step < 2; step++) {
    const touched = new Set(ring.flatMap(endIds));
    ring = connectors.filter((c) => !affected.has(c) && endIds(c).some((id) => touched.has(id)));
    for (const connector of ring) affected.add(connector);
  }
  return { affected: connectors.filter((connector) => affected.has(connector)), direct };
}

function targetsOf(elements: readonly CanvasElement[]): EndTargets {
  const byId = new Map(elements.map((element) => [element.id, element]));
  return {
    boxOf(id) {
      const element = byId.get(id);
      return element && element.type !== 'connector' ? effectiveBox(element) : null;
    },
    shapeOf(id) {
      const element = byId.get(id);
      return element?.type === 'shape' ? element.shape : null;
    },
  };
}

/**
 * Re-routes the connectors a change of `changed` affects, inside the caller's transaction. A connector that changed
 * or sits on a changed element, and whose other end no longer finds its element (deleted on another device), gets
 * a free end where it was drawn; `updatedAt` is stamped on changed connectors only.
 */
export function rerouteConnectors(doc: Y.Doc, changed: Iterable<string>, now = Date.now()): void {
  const changedIds = new Set(changed);
  if (changedIds.size === 0) return;
  const surface = surfaceOf(doc);
  const all = listCanvasElements(doc);
  const targets = targetsOf(all);
  const connectors = all.filter((element): element is ConnectorElement => element.type === 'connector');
  const { affected, direct } = affectedConnectors(connectors, changedIds);
  if (affected.length === 0) return;
  // Free the lost ends first: the ports of the rest depend on which ends are still attached.
  const current = new Map(connectors.map((connector) => [connector.id, connector]));
  let ports = computePorts(connectors, targets);
  const lostEnds = (connector: ConnectorElement) =>
    (['from', 'to'] as const).filter((which) => {
      const end = connector[which];
      return isAttached(end) && !targets.boxOf(end.id);
    });
  const settled: ConnectorElement[] = [];
  for (const original of affected) {
    const lost = lostEnds(original);
    if (lost.length === 0 || direct.has(original)) settled.push(original);
    if (lost.length === 0 || !direct.has(original)) continue;
    const path = connectorPath(original, targets, ports);
    const freed: ConnectorElement = { ...original };
    for (const which of lost) {
      const point = which === 'from' ? path.start : path.end;
      freed[which] = { x: point.x, y: point.y };
      surface.get(original.id)!.set(which, { x: point.x, y: point.y });
    }
    current.set(original.id, freed);
  }
  ports = computePorts([...current.values()], targets);
  // A connector further out whose element went missing elsewhere keeps its box: drawn from a guessed point, it would
  // drift with every edit nearby. The next edit of its own frees the end.
  for (const { id } of settled) {
    const connector = current.get(id)!;
    const map = surface.get(id)!;
    const bounds = connectorBounds(connector, connectorPath(connector, targets, ports));
    for (const key of ['x', 'y', 'w', 'h'] as const) {
      if (Math.abs(bounds[key] - connector[key]) > SAME) map.set(key, bounds[key]);
    }
    if (changedIds.has(id)) map.set('updatedAt', now);
  }
}
