// Whether a transaction only changed text inside text blocks (typing, deleting within a line, marks): such a change
// leaves the block tree as it was, so decorations that depend only on the tree can be mapped instead of rebuilt.

import { AddMarkStep, RemoveMarkStep, ReplaceStep } from '@tiptap/pm/transform';
import type { Transaction } from '@tiptap/pm/state';

export function onlyTextChanged(tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  return tr.steps.every((step, index) => {
    if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) return true;
    if (!(step instanceof ReplaceStep)) return false;
    const doc = tr.docs[index];
    const { from, to, slice } = step as unknown as { from: number; to: number; slice: import('@tiptap/pm/model').Slice };
    if (slice.openStart !== 0 || slice.openEnd !== 0) return false;
    const $from = doc.resolve(from);
    const $to = doc.resolve(to);
    if (!$from.sameParent($to) || !$from.parent.isTextblock) return false;
    let inline = true;
    slice.content.forEach((node) => {
      if (!node.isInline) inline = false;
    });
    return inline;
  });
}
