// Numbers shown beside numbered list items, and the shares of a column layout's row.

import type { Node as PMNode } from '@tiptap/pm/model';
import { blockOf } from './walk';

/**
 * The number of each numbered item in a block group, by child index: an item with `start` null continues the
 * count of the numbered items right before it (the first counts 1); an item with a number restarts there.
 */
export function listItemNumbers(group: PMNode): Map<number, number> {
  const numbers = new Map<number, number>();
  let previous: number | null = null;
  group.forEach((container, _offset, index) => {
    const block = blockOf(container);
    if (block.type.name !== 'numberedListItem') {
      previous = null;
      return;
    }
    const start = block.attrs.start;
    const value: number = typeof start === 'number' && Number.isFinite(start) ? start : previous === null ? 1 : previous + 1;
    numbers.set(index, value);
    previous = value;
  });
  return numbers;
}

/**
 * Each column's share of the row: its weight over the sum of weights, a missing or non-positive width counting
 * as the mean of the positive ones (1 when there is none).
 */
export function columnShares(widths: readonly (number | null | undefined)[]): number[] {
  const positive = widths.filter((width): width is number => typeof width === 'number' && Number.isFinite(width) && width > 0);
  const fallback = positive.length > 0 ? positive.reduce((sum, width) => sum + width, 0) / positive.length : 1;
  const weights = widths.map((width) => (typeof width === 'number' && Number.isFinite(width) && width > 0 ? width : fallback));
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  return weights.map((weight) => weight / total);
}
