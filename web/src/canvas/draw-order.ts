// Draw order: frames below everything else; within each group by `z` as plain text, equal keys by id.
import { compareByOrder, keyAfter, keysBetween } from '../documents/order-keys';
import type { CanvasElement } from './element';

/** Frames form one group, every other element the other. */
export type DrawGroup = 'frames' | 'others';

export function drawGroupOf(element: Pick<CanvasElement, 'type'>): DrawGroup {
  return element.type === 'frame' ? 'frames' : 'others';
}

export function compareDrawOrder(a: CanvasElement, b: CanvasElement): number {
  const groupA = drawGroupOf(a);
  const groupB = drawGroupOf(b);
  if (groupA !== groupB) return groupA === 'frames' ? -1 : 1;
  return compareByOrder(a.z, a.id, b.z, b.id);
}

/** The largest `z` of the group, or null for an empty group. */
export function topKeyOf(elements: readonly CanvasElement[], group: DrawGroup): string | null {
  let top: string | null = null;
  for (const element of elements) {
    if (drawGroupOf(element) === group && (top === null || element.z > top)) top = element.z;
  }
  return top;
}

/** A `z` after the current top of the group. */
export function keyOnTop(elements: readonly CanvasElement[], group: DrawGroup): string {
  return keyAfter(topKeyOf(elements, group));
}

/** Fresh `z` keys on top of each group, in the order the elements come. */
export function keysOnTop(existing: readonly CanvasElement[], adding: readonly Pick<CanvasElement, 'type'>[]): string[] {
  const counts: Record<DrawGroup, number> = { frames: 0, others: 0 };
  for (const element of adding) counts[drawGroupOf(element)]++;
  const keys: Record<DrawGroup, string[]> = {
    frames: keysBetween(topKeyOf(existing, 'frames'), null, counts.frames),
    others: keysBetween(topKeyOf(existing, 'others'), null, counts.others),
  };
  return adding.map((element) => keys[drawGroupOf(element)].shift()!);
}
