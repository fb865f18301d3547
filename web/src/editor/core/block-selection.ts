// Block selection (part of `blockObjects`): blocks selected as objects, a run of siblings named by their ids.
// Escape enters it from the text and leaves it again; while it is on, the keys act on whole blocks.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { keymap } from '@tiptap/pm/keymap';
import { findBlock } from '../schema';
import { deleteRun, duplicateRun, moveRun } from './block-run';
import { containerAt, indentAt, outdentAt, type Command } from './structure';

export interface BlockSelection {
  /** The selected blocks in document order, or null when the text is selected. */
  ids: string[] | null;
}

export const blockSelectionKey = new PluginKey<BlockSelection>('blockSelection');

export function selectedBlockIds(state: EditorState): string[] | null {
  return blockSelectionKey.getState(state)?.ids ?? null;
}

/** A change of the selection alone stays out of the undo history; blocks changed with it go in. */
const withIds = (tr: Transaction, ids: string[] | null): Transaction => {
  tr.setMeta(blockSelectionKey, { ids });
  return tr.docChanged ? tr : tr.setMeta('addToHistory', false);
};

/** The siblings of the container with `id`: its group's containers. */
function siblings(doc: PMNode, id: string): { nodes: PMNode[]; index: number } | null {
  const found = findBlock(doc, id);
  if (!found) return null;
  const $pos = doc.resolve(found.pos);
  const nodes: PMNode[] = [];
  $pos.parent.forEach((child) => void nodes.push(child));
  return { nodes, index: $pos.index() };
}

const idOf = (node: PMNode): string => String(node.attrs.id);

function caretAtEnd(tr: Transaction, id: string): Transaction {
  const found = findBlock(tr.doc, id);
  if (!found) return tr;
  const end = found.pos + 1 + found.block.nodeSize - 1;
  return tr.setSelection(found.block.isTextblock ? TextSelection.create(tr.doc, end) : Selection.near(tr.doc.resolve(found.pos + 1)));
}

export const enterBlockSelection: Command = (state, dispatch) => {
  const here = containerAt(state.selection.$from);
  if (!here || typeof here.container.attrs.id !== 'string') return false;
  dispatch?.(withIds(state.tr, [here.container.attrs.id]));
  return true;
};

const leave: Command = (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  dispatch?.(caretAtEnd(withIds(state.tr, null), ids[0]));
  return true;
};

/** ArrowUp/Down: one block, the neighbour of the run's edge; with Shift the run grows or shrinks that way. */
const step = (direction: -1 | 1, extend: boolean): Command => (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  const around = siblings(state.doc, direction < 0 ? ids[0] : ids[ids.length - 1]);
  if (!around) return true;
  const next = around.nodes[around.index + direction];
  if (!next) return true;
  const nextIds = extend ? (direction < 0 ? [idOf(next), ...ids] : [...ids, idOf(next)]) : [idOf(next)];
  dispatch?.(withIds(state.tr, nextIds));
  return true;
};

/** The run of selected siblings: the range it covers in the document. */
function runRange(state: EditorState, ids: string[]): { from: number; to: number; nodes: PMNode[] } | null {
  const first = findBlock(state.doc, ids[0]);
  const last = findBlock(state.doc, ids[ids.length - 1]);
  if (!first || !last) return null;
  const from = first.pos;
  const to = last.pos + last.container.nodeSize;
  const nodes: PMNode[] = [];
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (pos >= from && pos < to && node.type.name === 'blockContainer' && state.doc.resolve(pos).depth === state.doc.resolve(from).depth) {
      nodes.push(node);
    }
    return node.type.name === 'blockGroup' || node.type.name === 'doc';
  });
  return { from, to, nodes };
}

/** The selected run of siblings as a range with its containers, or null without one (or when it was split up). */
export function selectedRun(state: EditorState): { from: number; to: number; nodes: PMNode[] } | null {
  const ids = selectedBlockIds(state);
  if (!ids) return null;
  const range = runRange(state, ids);
  if (!range || range.to <= range.from || state.doc.resolve(range.from).parent !== state.doc.resolve(range.to).parent) return null;
  return range;
}

const deleteBlocks: Command = (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  const range = runRange(state, ids);
  if (!range) return true;
  const tr = withIds(deleteRun(state.tr, range), null);
  tr.setSelection(Selection.near(tr.doc.resolve(Math.min(tr.mapping.map(range.from), tr.doc.content.size)), -1));
  dispatch?.(tr.scrollIntoView());
  return true;
};

const duplicate: Command = (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  const range = runRange(state, ids);
  if (!range) return true;
  dispatch?.(withIds(duplicateRun(state.tr, range), ids).scrollIntoView());
  return true;
};

const move = (direction: -1 | 1): Command => (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  const range = selectedRun(state);
  const tr = range && moveRun(state, range, direction < 0 ? 'up' : 'down');
  if (tr) dispatch?.(withIds(tr, ids).scrollIntoView());
  return true;
};

const shift = (outward: boolean): Command => (state, dispatch) => {
  const ids = selectedBlockIds(state);
  if (!ids) return false;
  const tr = state.tr;
  // Indenting goes first to last so each block joins the one before; outdenting last to first keeps the order.
  const order = outward ? [...ids].reverse() : ids;
  for (const id of order) {
    const found = findBlock(tr.doc, id);
    if (!found) continue;
    if (outward) outdentAt(tr, found.pos);
    else indentAt(tr, found.pos);
  }
  dispatch?.(withIds(tr, ids).scrollIntoView());
  return true;
};

const allBlocks: Command = (state, dispatch) => {
  if (!selectedBlockIds(state)) return false;
  const ids: string[] = [];
  state.doc.child(0).forEach((container) => {
    if (typeof container.attrs.id === 'string') ids.push(container.attrs.id);
  });
  dispatch?.(withIds(state.tr, ids));
  return true;
};

export const blockSelectionKeys: Record<string, Command> = {
  Escape: (state, dispatch) => leave(state, dispatch) || enterBlockSelection(state, dispatch),
  ArrowUp: step(-1, false),
  ArrowDown: step(1, false),
  'Shift-ArrowUp': step(-1, true),
  'Shift-ArrowDown': step(1, true),
  Backspace: deleteBlocks,
  Delete: deleteBlocks,
  Enter: leave,
  Tab: shift(false),
  'Shift-Tab': shift(true),
  'Mod-d': duplicate,
  'Mod-Shift-ArrowUp': move(-1),
  'Mod-Shift-ArrowDown': move(1),
  'Mod-a': allBlocks,
};

function decorations(state: EditorState, ids: string[] | null): DecorationSet {
  if (!ids) return DecorationSet.empty;
  const decos: Decoration[] = [];
  for (const id of ids) {
    const found = findBlock(state.doc, id);
    if (found) decos.push(Decoration.node(found.pos, found.pos + found.container.nodeSize, { class: 'block-selected' }));
  }
  return DecorationSet.create(state.doc, decos);
}

export function blockSelectionPlugins(): Plugin[] {
  return [blockSelectionState(), keymap(blockSelectionKeys)];
}

function blockSelectionState(): Plugin<BlockSelection> {
  return new Plugin<BlockSelection>({
    key: blockSelectionKey,
    state: {
      init: () => ({ ids: null }),
      apply: (tr, value, _old, state) => {
        const change = tr.getMeta(blockSelectionKey) as BlockSelection | undefined;
        if (change) return change;
        if (!value.ids) return value;
        // Blocks removed meanwhile (here or on another device) leave the selection.
        const kept = tr.docChanged ? value.ids.filter((id) => findBlock(state.doc, id)) : value.ids;
        return { ids: kept.length > 0 ? kept : null };
      },
    },
    props: {
      decorations: (state) => decorations(state, selectedBlockIds(state)),
      handleTextInput: (view) => {
        if (selectedBlockIds(view.state)) view.dispatch(withIds(view.state.tr, null));
        return false;
      },
      handleDOMEvents: {
        mousedown: (view) => {
          if (selectedBlockIds(view.state)) view.dispatch(withIds(view.state.tr, null));
          return false;
        },
      },
    },
  });
}
