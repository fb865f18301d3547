// Block ids: every container carries a 21-character id, unique within the page. Copies and pasted HTML may bring
// an id that is already taken; the first container in document order keeps it and later ones get fresh ids.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { AttrStep, ReplaceAroundStep, ReplaceStep, Transform, type Step } from '@tiptap/pm/transform';
import { ySyncPluginKey } from 'y-prosemirror';
import { newId } from '../../model/new-id';
import { forEachBlock } from './walk';

export const blockIdPluginKey = new PluginKey('blockId');

/** Positions of containers whose id is missing or repeats an earlier one. */
export function findIdsToRenew(doc: PMNode): number[] {
  const seen = new Set<string>();
  const renew: number[] = [];
  forEachBlock(doc, ({ container, pos }) => {
    const id = container.attrs.id;
    if (typeof id !== 'string' || id === '' || seen.has(id)) renew.push(pos);
    else seen.add(id);
  });
  return renew;
}

/** Gives fresh ids where needed; returns whether anything changed. Attribute steps keep positions stable. */
export function renewBlockIds(tr: Transaction): boolean {
  const positions = findIdsToRenew(tr.doc);
  for (const pos of positions) tr.setNodeAttribute(pos, 'id', newId());
  return positions.length > 0;
}

/** The same rule for a document outside an editor. */
export function withUniqueBlockIds(doc: PMNode): PMNode {
  const positions = findIdsToRenew(doc);
  if (positions.length === 0) return doc;
  const transform = new Transform(doc);
  for (const pos of positions) transform.setNodeAttribute(pos, 'id', newId());
  return transform.doc;
}

const fromBinding = (tr: Transaction): boolean => Boolean(tr.getMeta(ySyncPluginKey)?.isChangeOrigin);

function sliceHasContainer(step: ReplaceStep | ReplaceAroundStep): boolean {
  let found = false;
  step.slice.content.descendants((node) => {
    if (found) return false;
    if (node.type.name === 'blockContainer') found = true;
    return !found && !node.isTextblock;
  });
  return found;
}

/**
 * Whether a step can leave a container without an id or with a repeated one: only inserted containers (pastes,
 * splits, copies) and id changes can. Typing and marks cannot, so most keystrokes skip the walk of the page.
 */
export function mayChangeIds(step: Step): boolean {
  if (step instanceof ReplaceStep || step instanceof ReplaceAroundStep) return sliceHasContainer(step);
  if (step instanceof AttrStep) return step.attr === 'id';
  return !('mark' in step);
}

/** After local changes, renews missing and repeated ids. Changes from the collaboration binding are left alone. */
export function blockIdPlugin(): Plugin {
  return new Plugin({
    key: blockIdPluginKey,
    appendTransaction(transactions, _oldState, newState) {
      const local = transactions.filter((tr) => tr.docChanged && !fromBinding(tr));
      if (!local.some((tr) => tr.steps.some(mayChangeIds))) return null;
      const tr = newState.tr;
      return renewBlockIds(tr) ? tr : null;
    },
  });
}
