// `placeholders`: while the page is editable, empty blocks name what they are, the empty paragraph holding the
// caret invites the slash menu, and a page that is only one empty paragraph shows the host's empty-page text.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';
import { forEachChangedRange, onlyTextChanged } from '../schema';
import { isReadOnly } from './read-only';

export const SLASH_HINT = "Type '/' for commands";

const BY_TYPE: Record<string, string> = {
  bulletListItem: 'List',
  numberedListItem: 'List',
  checkListItem: 'To-do',
  toggleListItem: 'Toggle',
  quote: 'Quote',
  callout: 'Callout',
};

function textOf(block: PMNode): string | null {
  if (block.type.name === 'heading') return 'Heading ' + Math.min(4, Math.max(1, Number(block.attrs.level) || 1));
  return BY_TYPE[block.type.name] ?? null;
}

/** The only block of the page, when it is an empty paragraph without children. */
function onlyEmptyParagraph(doc: PMNode): boolean {
  if (doc.childCount !== 1 || doc.child(0).childCount !== 1) return false;
  const container = doc.child(0).child(0);
  const block = container.child(0);
  return container.childCount === 1 && block.type.name === 'paragraph' && block.content.size === 0;
}

type EmptyBlocks = readonly (readonly [pos: number, text: string])[];

// Nodes do not change and an edit keeps every block it does not touch, so on a long page only new blocks are read.
const emptyBlocksOf = new WeakMap<PMNode, EmptyBlocks>();
const NONE: EmptyBlocks = [];

/** The named empty blocks in and under `node`, which stands at `pos`, with their positions. */
function emptyBlocksIn(node: PMNode, pos: number): EmptyBlocks {
  let found = emptyBlocksOf.get(node);
  if (found === undefined) {
    found = NONE;
    if (node.type.name === 'blockContainer' || node.type.name === 'blockGroup') {
      const inner: (readonly [number, string])[] = [];
      node.forEach((child, offset) => {
        for (const entry of emptyBlocksIn(child, 1 + offset)) inner.push(entry);
      });
      if (inner.length > 0) found = inner;
    } else if (node.isTextblock && node.content.size === 0) {
      const text = textOf(node);
      if (text) found = [[0, text]];
    }
    emptyBlocksOf.set(node, found);
  }
  return pos === 0 || found.length === 0 ? found : found.map(([at, text]) => [pos + at, text] as const);
}

/** The named empty blocks of the page, by position. */
function emptyBlocksOfPage(doc: PMNode): EmptyBlocks {
  const found: (readonly [number, string])[] = [];
  doc.forEach((child, offset) => {
    for (const entry of emptyBlocksIn(child, offset)) found.push(entry);
  });
  return found;
}

/**
 * The named empty blocks after typing, from those before: only the text blocks typed into can have become empty
 * or stopped being so; the rest only move.
 */
function afterTyping(tr: Transaction, before: EmptyBlocks): EmptyBlocks {
  const typedInto = new Map<number, PMNode>();
  forEachChangedRange(tr, (from) => {
    const $at = tr.doc.resolve(from);
    if ($at.parent.isTextblock) typedInto.set($at.before(), $at.parent);
  });
  const after: (readonly [number, string])[] = [];
  for (const [pos, text] of before) {
    const at = tr.mapping.map(pos);
    if (!typedInto.has(at)) after.push([at, text]);
  }
  for (const [pos, block] of typedInto) {
    const text = block.content.size === 0 ? textOf(block) : null;
    if (text) after.push([pos, text]);
  }
  return after.length === 0 ? NONE : after.sort((a, b) => a[0] - b[0]);
}

/** The named empty blocks and their marks, which typing elsewhere only moves. */
interface EmptyBlocksState {
  blocks: EmptyBlocks;
  marks: DecorationSet;
  /** The empty paragraph holding the caret, and the marks with its slash hint (made again only when either moves). */
  caret: number | null;
  shown: DecorationSet;
}

export const placeholdersKey = new PluginKey<EmptyBlocksState>('placeholders');

const hint = (pos: number, node: PMNode, text: string): Decoration =>
  Decoration.node(pos, pos + node.nodeSize, { class: 'is-empty', 'data-placeholder': text });

// Making a set visits every child of the blocks that hold its marks, every top-level block of a long page.
function marksOf(doc: PMNode, blocks: EmptyBlocks): DecorationSet {
  const decos: Decoration[] = [];
  for (const [pos, text] of blocks) {
    const node = doc.nodeAt(pos);
    if (node) decos.push(hint(pos, node, text));
  }
  return decos.length === 0 ? DecorationSet.empty : DecorationSet.create(doc, decos);
}

const sameBlocks = (a: EmptyBlocks, b: EmptyBlocks): boolean =>
  a.length === b.length && a.every(([pos, text], i) => b[i][0] === pos && b[i][1] === text);

/** The empty paragraph holding a collapsed caret, where the slash hint goes. */
function caretParagraph(state: EditorState): number | null {
  const $head = state.selection.$head;
  return state.selection.empty && $head.parent.type.name === 'paragraph' && $head.parent.content.size === 0 ? $head.before() : null;
}

function withCaret(state: EditorState, blocks: EmptyBlocks, marks: DecorationSet): EmptyBlocksState {
  const caret = caretParagraph(state);
  const shown = caret === null ? marks : marks.add(state.doc, [hint(caret, state.doc.nodeAt(caret)!, SLASH_HINT)]);
  return { blocks, marks, caret, shown };
}

function emptyBlocksState(state: EditorState): EmptyBlocksState {
  const blocks = emptyBlocksOfPage(state.doc);
  return withCaret(state, blocks, marksOf(state.doc, blocks));
}

/** The placeholder of each empty block, by block position. */
export function placeholderTexts(state: EditorState, emptyPageText?: string): Map<number, string> {
  const out = new Map<number, string>();
  if (isReadOnly(state)) return out;
  const doc = state.doc;
  if (onlyEmptyParagraph(doc)) {
    out.set(2, emptyPageText ?? SLASH_HINT);
    return out;
  }
  for (const [at, text] of placeholdersKey.getState(state)?.blocks ?? emptyBlocksOfPage(doc)) out.set(at, text);
  const caret = caretParagraph(state);
  if (caret !== null) out.set(caret, SLASH_HINT);
  return out;
}

export function placeholdersPlugin(emptyPageText: () => string | undefined): Plugin<EmptyBlocksState> {
  return new Plugin<EmptyBlocksState>({
    key: placeholdersKey,
    // The named empty blocks, kept from one change to the next: walking a long page's blocks for them on each
    // update was a good part of a keystroke's own work, and so was making their set of marks afresh.
    state: {
      init: (_config, state) => emptyBlocksState(state),
      apply: (tr, before, _old, state) => {
        if (!tr.docChanged) return caretParagraph(state) === before.caret ? before : withCaret(state, before.blocks, before.marks);
        if (!onlyTextChanged(tr)) return emptyBlocksState(state);
        const blocks = afterTyping(tr, before.blocks);
        const moved = before.blocks.map(([pos, text]) => [tr.mapping.map(pos), text] as const);
        return withCaret(state, blocks, sameBlocks(blocks, moved) ? before.marks.map(tr.mapping, tr.doc) : marksOf(state.doc, blocks));
      },
    },
    props: {
      decorations(state) {
        if (isReadOnly(state)) return null;
        if (onlyEmptyParagraph(state.doc)) return marksOf(state.doc, [[2, emptyPageText() ?? SLASH_HINT]]);
        return placeholdersKey.getState(state)?.shown ?? null;
      },
    },
  });
}

export const placeholders: EditorExtension = {
  name: 'placeholders',
  plugins: (context) => [placeholdersPlugin(() => context.callbacks.emptyPageText)],
};
