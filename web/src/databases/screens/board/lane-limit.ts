// How many cards a lane shows: the first 50, and 50 more per "Load more"; a row to be focused beyond the limit
// raises it far enough to show that row.

export const CARD_STEP = 50;

export interface LaneShown {
  shown: number;
  /** Cards left behind the limit; 0 when the lane shows all. */
  more: number;
}

export function laneShown(total: number, limit: number): LaneShown {
  const shown = Math.min(total, limit);
  return { shown, more: total - shown };
}

export const loadMoreLabel = (more: number): string => `Load more (${more} more)`;

export const raiseLimit = (limit: number): number => limit + CARD_STEP;

/** The limit that shows the card at `index`, never below the current one. */
export function limitShowing(limit: number, index: number): number {
  if (index < limit) return limit;
  return Math.ceil((index + 1) / CARD_STEP) * CARD_STEP;
}
