// What a view highlights for one activity message: the canvas elements touched, the boxes of those deleted (they
// are gone from the document), and the page blocks inserted or changed, or the block a removal happened after.
import type { PlayedActivity } from './activity-queue';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ActivityTargets {
  elements: string[];
  deleted: Box[];
  blocks: string[];
}

export function activityTargets(message: PlayedActivity): ActivityTargets {
  const elements = new Set<string>();
  const blocks = new Set<string>();
  const deleted: Box[] = [];
  for (const step of message.steps) {
    if (step.k === 'delete') {
      for (const [x, y, w, h] of step.rects ?? []) deleted.push({ x, y, w, h });
    } else if (step.k === 'remove') {
      if (step.after) blocks.add(step.after);
    } else if (step.blocks) {
      for (const id of step.blocks) blocks.add(id);
    } else {
      for (const id of step.ids ?? []) elements.add(id);
    }
  }
  return { elements: [...elements], deleted, blocks: [...blocks] };
}
