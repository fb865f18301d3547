// An order key placing an item before or after an anchor among ordered items (the moving item left out).
import { compareByOrder, keyBetween } from '../documents/order-keys';
import { DatabaseError } from './errors';

export interface OrderedItem {
  id: string;
  order: string;
}

export type Anchor = { before: string } | { after: string };

export function orderBetween(items: readonly OrderedItem[], anchor?: Anchor, selfId?: string): string {
  const list = items.filter((item) => item.id !== selfId).sort((a, b) => compareByOrder(a.order, a.id, b.order, b.id));
  if (!anchor) return keyBetween(list.at(-1)?.order ?? null, null);
  const id = 'before' in anchor ? anchor.before : anchor.after;
  const index = list.findIndex((item) => item.id === id);
  if (index < 0) throw new DatabaseError('Unknown anchor: ' + id);
  const [lower, upper] =
    'before' in anchor
      ? [list[index - 1]?.order ?? null, list[index].order]
      : [list[index].order, list[index + 1]?.order ?? null];
  // keyBetween places the key after the lower one alone when the two are not increasing.
  return keyBetween(lower, upper);
}
