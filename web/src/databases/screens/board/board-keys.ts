// Dragging a card from the keyboard: Left and Right go to the nearest lane that way (between lane centres), to its
// card nearest the dragged card's vertical centre (the lane body when empty); Up and Down go among the lane's cards.
export interface Box {
  id: string;
  /** The lane's key, for lanes and cards alike. */
  lane: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

export type StepKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown';

const centreX = (box: Pick<Box, 'left' | 'width'>) => box.left + box.width / 2;
const centreY = (box: Pick<Box, 'top' | 'height'>) => box.top + box.height / 2;

function nearest<T>(items: readonly T[], distance: (item: T) => number): T | undefined {
  let best: T | undefined;
  let bestDistance = Infinity;
  for (const item of items) {
    const d = distance(item);
    if (d < bestDistance) {
      best = item;
      bestDistance = d;
    }
  }
  return best;
}

/** Where the dragged card's corner goes for the key, or null when nothing lies that way. */
export function cardKeyStep(
  key: StepKey,
  dragged: Pick<Box, 'left' | 'top' | 'width' | 'height'>,
  lane: string,
  lanes: readonly Box[],
  cards: readonly Box[],
): { x: number; y: number } | null {
  const y = centreY(dragged);
  const current = lanes.find((box) => box.lane === lane);
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    const from = current ? centreX(current) : centreX(dragged);
    const side = lanes.filter((box) => (key === 'ArrowLeft' ? centreX(box) < from : centreX(box) > from));
    const target = nearest(side, (box) => Math.abs(centreX(box) - from));
    if (!target) return null;
    const card = nearest(
      cards.filter((box) => box.lane === target.lane),
      (box) => Math.abs(centreY(box) - y),
    );
    const to = card ?? target;
    return { x: to.left, y: to.top };
  }
  const mine = cards.filter((box) => box.lane === lane);
  const side = mine.filter((box) => (key === 'ArrowUp' ? centreY(box) < y : centreY(box) > y));
  const target = nearest(side, (box) => Math.abs(centreY(box) - y));
  return target ? { x: target.left, y: target.top } : null;
}
