// Whether a transaction only changed text inside text blocks (typing, deleting within a line, marks): such a change
// leaves the block tree as it was, so decorations that depend only on the tree can be mapped instead of rebuilt,
// and clean-ups of the tree can pass it by. Several plugins ask this of every keystroke; it is found once.

import { AddMarkStep, RemoveMarkStep, ReplaceStep } from '@tiptap/pm/transform';
import type { Transaction } from '@tiptap/pm/state';

// By transaction, with the number of steps it had when asked (steps may be added after).
const known = new WeakMap<Transaction, { steps: number; only: boolean }>();

export function onlyTextChanged(tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  const seen = known.get(tr);
  if (seen && seen.steps === tr.steps.length) return seen.only;
  const only = tr.steps.every((step, index) => {
    if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) return true;
    if (!(step instanceof ReplaceStep)) return false;
    const doc = tr.docs[index];
    const { from, to, slice } = step;
    if (slice.openStart !== 0 || slice.openEnd !== 0) return false;
    const $from = doc.resolve(from);
    if (!$from.parent.isTextblock || (to !== from && !$from.sameParent(doc.resolve(to)))) return false;
    let inline = true;
    slice.content.forEach((node) => {
      if (!node.isInline) inline = false;
    });
    return inline;
  });
  known.set(tr, { steps: tr.steps.length, only });
  return only;
}
