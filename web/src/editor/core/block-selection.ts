// Block selection (part of `blockObjects`): blocks selected as objects, a run of siblings named by their ids.
// Escape enters it from the text and leaves it again; while it is on, the keys act on whole blocks.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { keymap } from '@tiptap/pm/keymap';
import { findBlock, forEachBlock } from '../schema';
import { deleteRun, duplicateRun, moveRun } from './block-run';
import { containerAt, indentAt, outdentAt, type Command } from './structure';

export interface BlockSelection {
  /** The selected blocks in document order, or null when the text is selected. */
  ids: string[] | null;
}

interface SelectionState extends BlockSelection {
  marks: DecorationSet;
}

export const blockSelectionKey = new PluginKey<SelectionState>('blockSelection');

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

/**
 * The mark of a selected block. It stands on the container's first block rather than on the container: the view looks
 * up the decorations of every block of a group on each update and scans the marks the group itself holds each time,
 * while marks one level down are found by a search. A placeholder standing for the container takes the class itself.
 */
function selectedMark(pos: number, container: PMNode, id: string): Decoration {
  return Decoration.node(pos + 1, pos + 1 + container.child(0).nodeSize, { class: 'block-selected' }, { containerClass: 'block-selected', id });
}

/**
 * Every block of a group selected (Mod-a) is one mark on the group: the style draws its blocks selected. Built from a
 * mark per block, the set would cost (blocks) × (blocks), and the marks of every block would change at once.
 */
function groupMark(doc: PMNode, pos: number): Decoration {
  return Decoration.node(pos, pos + doc.nodeAt(pos)!.nodeSize, { class: 'blocks-selected' }, { selectsGroup: true });
}

/** The position of the group whose blocks are exactly `ids`, in order; else null. */
function wholeGroupAt(doc: PMNode, ids: readonly string[]): number | null {
  const first = findBlock(doc, ids[0]);
  if (!first) return null;
  const $first = doc.resolve(first.pos);
  const group = $first.parent;
  if ($first.index() !== 0 || group.childCount !== ids.length) return null;
  for (let i = 0; i < ids.length; i++) if (group.child(i).attrs.id !== ids[i]) return null;
  return $first.before();
}

/** The marks of these blocks, found in one walk over the page. */
function marksOf(doc: PMNode, ids: ReadonlySet<string>): Decoration[] {
  const marks: Decoration[] = [];
  forEachBlock(doc, ({ container, pos }) => {
    const id = container.attrs.id;
    if (typeof id === 'string' && ids.has(id)) marks.push(selectedMark(pos, container, id));
  });
  return marks;
}

/** The selected ids each mark stands for, when every mark still stands on the first block of its container; else null. */
function markedIds(doc: PMNode, marks: DecorationSet): Set<string> | null {
  const marked = new Set<string>();
  const found = marks.find();
  const byPos = new Map<number, Decoration>();
  for (const mark of found) byPos.set(mark.from, mark);
  let intact = true;
  forEachBlock(doc, ({ container, block, pos }) => {
    const mark = byPos.get(pos + 1);
    if (!mark) return;
    if (mark.to !== pos + 1 + block.nodeSize || mark.spec.id !== container.attrs.id) intact = false;
    else marked.add(mark.spec.id as string);
  });
  return intact && marked.size === found.length ? marked : null;
}

/**
 * The marks for `ids`, from the previous ones where they can be kept: changing them one block at a time costs a walk,
 * while building a set of n marks costs n times the blocks of the group. `doc` is the new page, `before` the previous
 * marks already mapped onto it.
 */
function marksFor(doc: PMNode, ids: readonly string[] | null, before: DecorationSet): DecorationSet {
  if (!ids || ids.length === 0) return DecorationSet.empty;
  const whole = wholeGroupAt(doc, ids);
  if (whole !== null) {
    const [kept] = before.find(whole, whole + 1, (spec) => spec.selectsGroup === true);
    return kept?.from === whole && before.find().length === 1 ? before : DecorationSet.create(doc, [groupMark(doc, whole)]);
  }
  const wanted = new Set(ids);
  const marked = before === DecorationSet.empty ? null : markedIds(doc, before);
  if (!marked) return DecorationSet.create(doc, marksOf(doc, wanted));
  const gone = [...marked].filter((id) => !wanted.has(id));
  const added = new Set(ids.filter((id) => !marked.has(id)));
  if (gone.length === 0 && added.size === 0) return before;
  if (gone.length >= marked.size - gone.length) return DecorationSet.create(doc, marksOf(doc, wanted));
  const goneSet = new Set(gone);
  let marks = gone.length > 0 ? before.remove(before.find(undefined, undefined, (spec) => goneSet.has(spec.id))) : before;
  if (added.size > 0) marks = marks.add(doc, marksOf(doc, added));
  return marks;
}

export function blockSelectionPlugins(): Plugin[] {
  return [blockSelectionState(), keymap(blockSelectionKeys)];
}

function blockSelectionState(): Plugin<SelectionState> {
  return new Plugin<SelectionState>({
    key: blockSelectionKey,
    state: {
      init: () => ({ ids: null, marks: DecorationSet.empty }),
      apply: (tr, value, _old, state) => {
        const change = tr.getMeta(blockSelectionKey) as BlockSelection | undefined;
        if (!change && !value.ids) return value;
        const mapped = tr.docChanged ? value.marks.map(tr.mapping, state.doc) : value.marks;
        let ids = change ? change.ids : value.ids;
        if (!change && tr.docChanged && ids) {
          // Blocks removed meanwhile (here or on another device) leave the selection.
          const present = new Set<string>();
          forEachBlock(state.doc, ({ container }) => void present.add(String(container.attrs.id)));
          const kept = ids.filter((id) => present.has(id));
          if (kept.length < ids.length) ids = kept.length > 0 ? kept : null;
        }
        if (ids === value.ids && mapped === value.marks) return value;
        return { ids, marks: marksFor(state.doc, ids, mapped) };
      },
    },
    props: {
      decorations: (state) => blockSelectionKey.getState(state)?.marks,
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
