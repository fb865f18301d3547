// Where a dropped card or lane goes, as pure functions: the screen measures, these decide, and the result is
// handed to `moveCard` or `setGroupBy` as it stands.
import type { MoveCardInput } from '../../row-ops';
import type { PropertyType } from '../../layout';
import { NONE_GROUP } from '../../views';

export const CHECKED_LANE = 'checked';

export interface CardDrop {
  groupType: PropertyType;
  /** Whether the view sorts its rows. */
  sorted: boolean;
  rowId: string;
  /** The lanes' keys: where the card came from and where it was dropped. */
  from: string;
  to: string;
  /** The card ids of the source and target lanes, in lane order. */
  fromCards: readonly string[];
  toCards: readonly string[];
  /** The card under the pointer; null over the lane body. */
  over: string | null;
  /** The dragged card's centre lies below the centre of the card it is over. */
  below: boolean;
  /** The row's people, for a person grouping. */
  people?: readonly string[];
}

export type CardMove = Omit<MoveCardInput, 'viewId'>;

/** The new grouped value when the card changes lanes; undefined when no value changes. */
function laneValue(drop: CardDrop): { value: unknown } | undefined {
  if (drop.from === drop.to) return undefined;
  switch (drop.groupType) {
    case 'select':
    case 'status':
      return { value: drop.to === NONE_GROUP ? null : drop.to };
    case 'checkbox':
      return { value: drop.to === CHECKED_LANE };
    case 'person': {
      const people = (drop.people ?? []).filter((id) => id !== drop.from);
      if (drop.to !== NONE_GROUP && !people.includes(drop.to)) people.push(drop.to);
      return { value: people.length > 0 ? people : null };
    }
    default:
      return undefined;
  }
}

/** The move a dropped card makes, or null when nothing changes. */
export function resolveCardDrop(drop: CardDrop, propId: string): CardMove | null {
  const same = drop.from === drop.to;
  const changed = laneValue(drop);
  const set = changed ? { propId, value: changed.value } : undefined;
  if (drop.sorted) return same || !set ? null : { rowId: drop.rowId, set };
  const withSet = (move: CardMove): CardMove => (set ? { ...move, set } : move);
  if (drop.over !== null && drop.over !== drop.rowId && drop.toCards.includes(drop.over)) {
    if (same) {
      const mine = drop.toCards.indexOf(drop.rowId);
      const theirs = drop.toCards.indexOf(drop.over);
      return mine < theirs ? { rowId: drop.rowId, after: drop.over } : { rowId: drop.rowId, before: drop.over };
    }
    return withSet(drop.below ? { rowId: drop.rowId, after: drop.over } : { rowId: drop.rowId, before: drop.over });
  }
  if (drop.over === drop.rowId && same) return null;
  const others = drop.toCards.filter((id) => id !== drop.rowId);
  const last = others.at(-1);
  if (same && (last === undefined || drop.toCards.at(-1) === drop.rowId)) return null;
  return withSet(last === undefined ? { rowId: drop.rowId } : { rowId: drop.rowId, after: last });
}

/** The grouping's order after a lane drop: the shown keys with the dragged one moved, then the hidden keys. */
export function laneOrderAfterDrop(shown: readonly string[], hidden: readonly string[], dragged: string, target: string): string[] | null {
  const from = shown.indexOf(dragged);
  const to = shown.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const order = shown.filter((key) => key !== dragged);
  order.splice(to, 0, dragged);
  return [...order, ...hidden.filter((key) => !order.includes(key))];
}

/** Where a card dragged over another lane would land: the index among that lane's cards, or null when it stays in
 *  its own lane (its own lane shows the card where it is) or the view sorts (the sort decides). */
export function previewIndex(drop: Pick<CardDrop, 'from' | 'to' | 'toCards' | 'over' | 'below' | 'sorted'>): number | null {
  if (drop.from === drop.to) return null;
  if (drop.sorted) return null;
  const at = drop.over === null ? -1 : drop.toCards.indexOf(drop.over);
  if (at < 0) return drop.toCards.length;
  return drop.below ? at + 1 : at;
}
