// A few icons of the set for unit tests: loading the whole set in Node takes longer than a test may.
import type { IconShapes } from '../icon-set-data';

export const FEW_ICON_SHAPES: ReadonlyMap<string, IconShapes> = new Map<string, IconShapes>([
  ['inbox', [['polyline', { points: '22 12 16 12 14 15 10 15 8 12 2 12' }], ['path', { d: 'M5.45 5.11 2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6' }]]],
  ['flame', [['path', { d: 'M12 3q1 4 4 6.5t3 5.5a1 1 0 0 1-14 0 5 5 0 0 1 1-3' }]]],
]);
