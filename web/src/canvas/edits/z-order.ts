// Changing the draw order within each group (frames, others). Only the moved runs get new keys, so a reorder
// touches as few elements as it can and two people reordering different elements do not overwrite each other.
import type * as Y from 'yjs';
import { keysBetween } from '../../documents/order-keys';
import { drawGroupOf, type DrawGroup } from '../draw-order';
import type { CanvasElement } from '../element';
import { ORIGIN_CANVAS, surfaceOf } from '../names';
import { listCanvasElements } from '../surface';

export type ZMove = 'front' | 'back' | 'forward' | 'backward';

function reorder(group: readonly CanvasElement[], selected: ReadonlySet<string>, move: ZMove): CanvasElement[] {
  const isSelected = (element: CanvasElement): boolean => selected.has(element.id);
  switch (move) {
    case 'front':
      return [...group.filter((e) => !isSelected(e)), ...group.filter(isSelected)];
    case 'back':
      return [...group.filter(isSelected), ...group.filter((e) => !isSelected(e))];
    case 'forward': {
      const order = [...group];
      for (let i = order.length - 2; i >= 0; i--) {
        if (isSelected(order[i]) && !isSelected(order[i + 1])) [order[i], order[i + 1]] = [order[i + 1], order[i]];
      }
      return order;
    }
    case 'backward': {
      const order = [...group];
      for (let i = 1; i < order.length; i++) {
        if (isSelected(order[i]) && !isSelected(order[i - 1])) [order[i], order[i - 1]] = [order[i - 1], order[i]];
      }
      return order;
    }
  }
}

/** New keys for each run of selected elements in the new order, between the keys around the run. */
function runKeys(order: readonly CanvasElement[], selected: ReadonlySet<string>): Map<string, string> {
  const keys = new Map<string, string>();
  for (let i = 0; i < order.length; ) {
    if (!selected.has(order[i].id)) {
      i++;
      continue;
    }
    let end = i;
    while (end < order.length && selected.has(order[end].id)) end++;
    const fresh = keysBetween(order[i - 1]?.z ?? null, order[end]?.z ?? null, end - i);
    for (let k = i; k < end; k++) keys.set(order[k].id, fresh[k - i]);
    i = end;
  }
  return keys;
}

/** Moves the elements in the draw order; returns the ids given new keys (none when the order stays). */
export function changeDrawOrder(doc: Y.Doc, ids: readonly string[], move: ZMove): string[] {
  const all = listCanvasElements(doc);
  const selected = new Set(ids);
  const updates = new Map<string, string>();
  for (const name of ['frames', 'others'] as DrawGroup[]) {
    const group = all.filter((element) => drawGroupOf(element) === name);
    const order = reorder(group, selected, move);
    if (order.every((element, i) => element === group[i])) continue;
    for (const [id, key] of runKeys(order, selected)) updates.set(id, key);
  }
  if (updates.size === 0) return [];
  const now = Date.now();
  doc.transact(() => {
    const surface = surfaceOf(doc);
    for (const [id, key] of updates) {
      const map = surface.get(id)!;
      map.set('z', key);
      map.set('updatedAt', now);
    }
  }, ORIGIN_CANVAS);
  return [...updates.keys()];
}

export const bringToFront = (doc: Y.Doc, ids: readonly string[]): string[] => changeDrawOrder(doc, ids, 'front');
export const sendToBack = (doc: Y.Doc, ids: readonly string[]): string[] => changeDrawOrder(doc, ids, 'back');
export const bringForward = (doc: Y.Doc, ids: readonly string[]): string[] => changeDrawOrder(doc, ids, 'forward');
export const sendBackward = (doc: Y.Doc, ids: readonly string[]): string[] => changeDrawOrder(doc, ids, 'backward');
