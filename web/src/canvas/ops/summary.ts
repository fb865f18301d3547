// The one sentence that tells the person what a call did.
import type { CanvasElementType } from '../element';

const ORDER: [CanvasElementType, string][] = [
  ['note', 'note'],
  ['text', 'text'],
  ['shape', 'shape'],
  ['connector', 'connector'],
  ['image', 'image'],
  ['video', 'video'],
  ['audio', 'audio'],
  ['pen', 'stroke'],
  ['frame', 'frame'],
];

/** "1 note", "2 notes". */
export const count = (n: number, name: string): string => `${n} ${name}${n === 1 ? '' : 's'}`;

export interface SummaryCounts {
  /** Types of the created elements, frames made for `newFrame` places left out. */
  created: readonly CanvasElementType[];
  newFrames: number;
  changed: number;
  deleted: number;
  embedded: boolean;
}

export function summarize({ created, newFrames, changed, deleted, embedded }: SummaryCounts): string {
  const parts: string[] = [];
  const counts = ORDER.map(([type, name]) => [created.filter((t) => t === type).length, name] as const)
    .filter(([n]) => n > 0)
    .map(([n, name]) => count(n, name));
  if (counts.length > 0) parts.push(`Added ${counts.join(', ')}${newFrames > 0 ? ` in ${count(newFrames, 'new frame')}` : ''}`);
  else if (newFrames > 0) parts.push(`Added ${count(newFrames, 'frame')}`);
  if (changed > 0) parts.push(`changed ${count(changed, 'element')}`);
  if (deleted > 0) parts.push(`deleted ${count(deleted, 'element')}`);
  if (embedded) parts.push('showed a frame in the page');
  if (parts.length === 0) return 'Nothing changed.';
  const sentence = parts.join('; ') + '.';
  return sentence[0].toUpperCase() + sentence.slice(1);
}
