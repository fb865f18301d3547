// Column weights of a layout: a new column beside another takes half of its weight, and resizing moves weight
// between two neighbours. A missing or non-positive weight counts as the mean of the positive ones (1 if none).

export const MAX_COLUMNS = 5;
/** Pixels between two columns, left out of the width that weights share. */
export const COLUMN_GAP = 56;
const MIN_SHARE_OF_LAYOUT = 0.1;
const MIN_COLUMN_PIXELS = 64;

const round4 = (value: number): number => Math.round(value * 10_000) / 10_000;

export function effectiveWeights(widths: readonly (number | null | undefined)[]): number[] {
  const positive = widths.filter((w): w is number => typeof w === 'number' && Number.isFinite(w) && w > 0);
  const mean = positive.length > 0 ? positive.reduce((a, b) => a + b, 0) / positive.length : 1;
  return widths.map((w) => (typeof w === 'number' && Number.isFinite(w) && w > 0 ? w : mean));
}

/**
 * The widths after a new column is put beside column `index` (on its left or right): it takes half of that
 * column's weight, and all are rescaled to sum to 1. Null when the layout is full.
 */
export function widthsWithNewColumn(
  widths: readonly (number | null | undefined)[],
  index: number,
  side: 'left' | 'right',
): number[] | null {
  if (widths.length >= MAX_COLUMNS) return null;
  const weights = effectiveWeights(widths);
  const half = weights[index] / 2;
  weights[index] = half;
  weights.splice(side === 'left' ? index : index + 1, 0, half);
  const sum = weights.reduce((a, b) => a + b, 0);
  return weights.map((w) => round4(w / sum));
}

/** Both neighbours get half of their summed weights. */
export function evenNeighbours(widths: readonly (number | null | undefined)[], left: number): number[] {
  const weights = effectiveWeights(widths);
  const half = (weights[left] + weights[left + 1]) / 2;
  return [round4(half), round4(half)];
}

/**
 * The two neighbours' weights after dragging the handle between them by `travel` pixels, in a layout
 * `layoutWidth` pixels wide: neither falls below the larger of 10% of the layout and 64 pixels.
 */
export function resizedNeighbours(
  widths: readonly (number | null | undefined)[],
  left: number,
  travel: number,
  layoutWidth: number,
): [number, number] {
  const weights = effectiveWeights(widths);
  const total = weights.reduce((a, b) => a + b, 0);
  const usable = Math.max(1, layoutWidth - COLUMN_GAP * (weights.length - 1));
  const pair = weights[left] + weights[left + 1];
  const pairShare = pair / total;
  const minPixels = Math.max(MIN_SHARE_OF_LAYOUT * layoutWidth, MIN_COLUMN_PIXELS);
  const minShare = Math.min(minPixels / usable, pairShare / 2);
  const startShare = weights[left] / total;
  const share = Math.min(Math.max(startShare + travel / usable, minShare), pairShare - minShare);
  const leftWeight = (pair * share) / pairShare;
  return [round4(leftWeight), round4(pair - leftWeight)];
}
