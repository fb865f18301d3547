// "Turn into": the text block types a selection's blocks can become, shared by the selection toolbar and the
// block menu. Alignment is kept where both types have it; a code block keeps only the text.

import type { Node as PMNode, NodeType } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { pageSchema } from '../schema';

export interface TurnIntoType {
  label: string;
  type: string;
  attrs: Record<string, unknown>;
}

export const TURN_INTO_TYPES: readonly TurnIntoType[] = [
  { label: 'Text', type: 'paragraph', attrs: {} },
  { label: 'Heading 1', type: 'heading', attrs: { level: 1 } },
  { label: 'Heading 2', type: 'heading', attrs: { level: 2 } },
  { label: 'Heading 3', type: 'heading', attrs: { level: 3 } },
  { label: 'Heading 4', type: 'heading', attrs: { level: 4 } },
  { label: 'Bulleted list', type: 'bulletListItem', attrs: {} },
  { label: 'Numbered list', type: 'numberedListItem', attrs: {} },
  { label: 'To-do', type: 'checkListItem', attrs: {} },
  { label: 'Toggle list', type: 'toggleListItem', attrs: {} },
  { label: 'Quote', type: 'quote', attrs: {} },
  { label: 'Callout', type: 'callout', attrs: {} },
  { label: 'Code', type: 'codeBlock', attrs: {} },
];

function typeOf(block: PMNode): TurnIntoType | undefined {
  return TURN_INTO_TYPES.find(
    (entry) => entry.type === block.type.name && (entry.type !== 'heading' || entry.attrs.level === block.attrs.level),
  );
}

/** The text blocks (blocks of containers) the range touches, with their positions. */
export function textBlocksIn(doc: PMNode, from: number, to: number): { node: PMNode; pos: number }[] {
  const out: { node: PMNode; pos: number }[] = [];
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (node.isTextblock && parent?.type.name === 'blockContainer') out.push({ node, pos });
    return !node.isTextblock;
  });
  return out;
}

/** The label of the text blocks' one type, or "Mixed". */
export function typeLabel(blocks: readonly { node: PMNode }[]): string {
  const labels = new Set(blocks.map(({ node }) => typeOf(node)?.label ?? node.type.name));
  return labels.size === 1 ? [...labels][0] : 'Mixed';
}

/** The label of the type of the text blocks the range touches, or "Mixed". */
export function currentTypeLabel(state: EditorState, from: number, to: number): string {
  return typeLabel(textBlocksIn(state.doc, from, to));
}

export function isCurrentType(state: EditorState, from: number, to: number, entry: TurnIntoType): boolean {
  return currentTypeLabel(state, from, to) === entry.label;
}

function attrsFor(type: NodeType, entry: TurnIntoType, old: PMNode): Record<string, unknown> {
  const keep = 'textAlign' in (type.spec.attrs ?? {}) && 'textAlign' in old.attrs ? { textAlign: old.attrs.textAlign } : {};
  return { ...entry.attrs, ...keep };
}

export function turnIntoTransaction(state: EditorState, from: number, to: number, entry: TurnIntoType): Transaction {
  return turnBlocksInto(state, textBlocksIn(state.doc, from, to), entry);
}

/** The text blocks given with their positions (in document order) turned into the type. */
export function turnBlocksInto(state: EditorState, blocks: readonly { node: PMNode; pos: number }[], entry: TurnIntoType): Transaction {
  const tr = state.tr;
  const type = pageSchema.nodes[entry.type];
  // Backwards, so that replacing a block's content leaves the earlier positions valid.
  for (const { node, pos } of [...blocks].reverse()) {
    if (type.spec.code || node.type.spec.code) {
      const text = node.textContent;
      tr.replaceWith(pos, pos + node.nodeSize, type.create(attrsFor(type, entry, node), text ? pageSchema.text(text) : null));
    } else tr.setNodeMarkup(pos, type, attrsFor(type, entry, node));
  }
  return tr;
}
