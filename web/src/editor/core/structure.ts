// The structure rules of Enter, Backspace, Delete, Tab and Shift-Tab as commands on an editor state. The page is a
// tree of groups of containers; each rule moves whole containers (block plus child group) so that the tree keeps
// its three-level rhythm and every block keeps its id.

import { Fragment, type Node as PMNode, type ResolvedPos, type Schema } from '@tiptap/pm/model';
import { AllSelection, NodeSelection, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { newId } from '../../model/new-id';
import { blockOf, childGroupOf, isMarkerContainer } from '../schema';

export type Dispatch = (tr: Transaction) => void;
export type Command = (state: EditorState, dispatch?: Dispatch) => boolean;

/** Blocks that Enter on an empty one outdents or turns into a paragraph. */
const LEAVE_ON_EMPTY = new Set(['bulletListItem', 'numberedListItem', 'checkListItem', 'toggleListItem', 'quote', 'callout']);
/** Blocks whose kind carries on to the block that Enter makes. */
const CONTINUING = new Set(['bulletListItem', 'numberedListItem', 'checkListItem']);
export const CODE_FENCE = /^```([A-Za-z0-9+#_-]*)$/;

export interface Here {
  container: PMNode;
  /** Position of the container. */
  pos: number;
  /** Depth of the container in the resolved position. */
  depth: number;
  block: PMNode;
}

/** The nearest container around a position. */
export function containerAt($pos: ResolvedPos): Here | null {
  for (let depth = $pos.depth; depth > 0; depth--) {
    const node = $pos.node(depth);
    if (node.type.name === 'blockContainer') {
      return { container: node, pos: $pos.before(depth), depth, block: node.child(0) };
    }
  }
  return null;
}

export function newContainer(schema: Schema, block: PMNode, children: readonly PMNode[] = []): PMNode {
  const content = children.length > 0 ? [block, schema.nodes.blockGroup.create(null, children)] : [block];
  return schema.nodes.blockContainer.create({ id: newId(), textColor: null, backgroundColor: null }, content);
}

export function emptyParagraphOf(schema: Schema): PMNode {
  return schema.nodes.paragraph.create({ textAlign: 'left' });
}

export function childrenOf(container: PMNode): PMNode[] {
  const group = childGroupOf(container);
  const out: PMNode[] = [];
  group?.forEach((child) => out.push(child));
  return out;
}

/** The container with its child group replaced by `children` (none drops the group). */
export function withChildren(container: PMNode, children: readonly PMNode[]): PMNode {
  const block = blockOf(container);
  const content: PMNode[] = [block];
  if (children.length > 0) content.push(container.type.schema.nodes.blockGroup.create(null, children));
  return container.copy(Fragment.from(content));
}

function isColumnContainer(node: PMNode | null): boolean {
  return node !== null && node.type.name === 'blockContainer' && blockOf(node).type.name === 'column';
}

/** A block that is not text: an atom or a table. The caret cannot stand in it, so rules select it instead. */
export function isObjectBlock(block: PMNode): boolean {
  return !block.isTextblock;
}

const isEmptyTextBlock = (container: PMNode): boolean =>
  blockOf(container).isTextblock && blockOf(container).content.size === 0 && !childGroupOf(container);

/** The container enclosing the group that holds the container at `pos`, or null at the top level. */
function parentContainerOf(doc: PMNode, pos: number): { node: PMNode; pos: number } | null {
  const $pos = doc.resolve(pos);
  if ($pos.depth < 2) return null;
  return { node: $pos.node($pos.depth - 1), pos: $pos.before($pos.depth - 1) };
}

function setCaret(tr: Transaction, pos: number): void {
  tr.setSelection(TextSelection.create(tr.doc, pos));
}

/** Puts the caret `offset` into the text of the block of the container at `containerPos`, or selects an object. */
function placeIn(tr: Transaction, containerPos: number, offset: number): void {
  const container = tr.doc.nodeAt(containerPos);
  if (!container) return;
  const block = blockOf(container);
  if (block.isTextblock) setCaret(tr, containerPos + 2 + Math.min(offset, block.content.size));
  else if (NodeSelection.isSelectable(block)) tr.setSelection(NodeSelection.create(tr.doc, containerPos + 1));
}

/** Deletes the container at `pos`; a group left empty goes too, or at the top gets one empty paragraph. */
export function deleteContainer(tr: Transaction, pos: number): void {
  const node = tr.doc.nodeAt(pos);
  if (!node) return;
  const $pos = tr.doc.resolve(pos);
  if ($pos.parent.childCount > 1) {
    tr.delete(pos, pos + node.nodeSize);
    return;
  }
  const groupDepth = $pos.depth;
  if (groupDepth === 1) {
    if (tr.doc.childCount > 1) tr.delete($pos.before(1), $pos.after(1));
    else tr.replaceWith(pos, pos + node.nodeSize, newContainer(tr.doc.type.schema, emptyParagraphOf(tr.doc.type.schema)));
    return;
  }
  const owner = $pos.node(groupDepth - 1);
  if (isMarkerContainer(owner)) deleteContainer(tr, $pos.before(groupDepth - 1));
  else tr.delete($pos.before(groupDepth), $pos.after(groupDepth));
}

/** Removes the container at `pos`; its children take its place. */
export function removeKeepingChildren(tr: Transaction, pos: number): void {
  const node = tr.doc.nodeAt(pos);
  if (!node) return;
  const kids = childrenOf(node);
  if (kids.length > 0) tr.replaceWith(pos, pos + node.nodeSize, kids);
  else deleteContainer(tr, pos);
}

/** Outdents the container at `pos`: it follows its parent and adopts the blocks after it. False when not allowed. */
export function outdentAt(tr: Transaction, pos: number, caretOffset = 0): boolean {
  const $pos = tr.doc.resolve(pos);
  const groupDepth = $pos.depth;
  if (groupDepth < 2) return false;
  const parent = $pos.node(groupDepth - 1);
  const group = $pos.parent;
  const index = $pos.index(groupDepth);
  const current = group.child(index);
  if (isMarkerContainer(parent) || isMarkerContainer(current)) return false;
  const before: PMNode[] = [];
  const after: PMNode[] = [];
  group.forEach((child, _offset, i) => {
    if (i < index) before.push(child);
    else if (i > index) after.push(child);
  });
  const newParent = withChildren(parent, before);
  const moved = withChildren(current, [...childrenOf(current), ...after]);
  const parentPos = $pos.before(groupDepth - 1);
  tr.replaceWith(parentPos, parentPos + parent.nodeSize, [newParent, moved]);
  placeIn(tr, parentPos + newParent.nodeSize, caretOffset);
  return true;
}

/** Indents the container at `pos` into its previous sibling, as its last child. False when not allowed. */
export function indentAt(tr: Transaction, pos: number, caretOffset = 0): boolean {
  const $pos = tr.doc.resolve(pos);
  const index = $pos.index($pos.depth);
  if (index === 0) return false;
  const current = $pos.parent.child(index);
  const previous = $pos.parent.child(index - 1);
  if (isMarkerContainer(current) || isMarkerContainer(previous)) return false;
  const previousPos = pos - previous.nodeSize;
  const merged = withChildren(previous, [...childrenOf(previous), current]);
  tr.replaceWith(previousPos, pos + current.nodeSize, merged);
  // The moved container ends just before the closing tokens of the new group and of `merged`.
  placeIn(tr, previousPos + merged.nodeSize - 2 - current.nodeSize, caretOffset);
  return true;
}

const caretOffsetIn = (state: EditorState, here: Here): number =>
  state.selection instanceof NodeSelection ? 0 : Math.max(0, state.selection.from - (here.pos + 2));

export const indent: Command = (state, dispatch) => {
  const here = containerAt(state.selection.$from);
  if (!here) return false;
  const tr = state.tr;
  // Tab is taken even where indenting is not allowed, so focus never leaves the page.
  if (indentAt(tr, here.pos, caretOffsetIn(state, here))) dispatch?.(tr.scrollIntoView());
  return true;
};

export const outdent: Command = (state, dispatch) => {
  const here = containerAt(state.selection.$from);
  if (!here) return false;
  const tr = state.tr;
  if (outdentAt(tr, here.pos, caretOffsetIn(state, here))) dispatch?.(tr.scrollIntoView());
  return true;
};

/** The block Enter makes beside `block`: the same kind of list item with default attributes, else a paragraph. */
export function followingBlock(schema: Schema, block: PMNode, content?: Fragment): PMNode {
  const type = CONTINUING.has(block.type.name) ? block.type : schema.nodes.paragraph;
  return type.create(null, content);
}

function selectedObject(state: EditorState): Here | null {
  const selection = state.selection;
  if (!(selection instanceof NodeSelection) || selection.node.type.spec.group !== 'blockContent') return null;
  return containerAt(selection.$from);
}

export const enter: Command = (state, dispatch) => {
  const schema = state.schema;
  const object = selectedObject(state);
  if (object) {
    const tr = state.tr;
    const after = object.pos + object.container.nodeSize;
    tr.insert(after, newContainer(schema, emptyParagraphOf(schema)));
    setCaret(tr, after + 2);
    dispatch?.(tr.scrollIntoView());
    return true;
  }
  const tr = state.tr;
  if (!state.selection.empty) tr.deleteSelection();
  const $from = tr.selection.$from;
  const textblock = $from.parent;
  if (!textblock.isTextblock) return false;
  // Inside a table cell Enter has no structure rule; keeping it here stops the cell from being split.
  if (textblock.type.name === 'tableCell') return true;
  const here = containerAt($from);
  if (!here) return false;
  const block = here.block;
  const atEnd = $from.parentOffset === block.content.size;

  if (block.type.spec.code) {
    if (atEnd && block.textContent.endsWith('\n\n')) {
      tr.delete($from.pos - 2, $from.pos);
      const after = here.pos + tr.doc.nodeAt(here.pos)!.nodeSize;
      tr.insert(after, newContainer(schema, emptyParagraphOf(schema)));
      setCaret(tr, after + 2);
    } else {
      tr.insertText('\n');
    }
    dispatch?.(tr.scrollIntoView());
    return true;
  }

  const fence = block.type.name === 'paragraph' && atEnd ? CODE_FENCE.exec(block.textContent) : null;
  if (fence) {
    const blockPos = here.pos + 1;
    tr.replaceWith(blockPos, blockPos + block.nodeSize, schema.nodes.codeBlock.create({ language: fence[1] || null }));
    setCaret(tr, blockPos + 1);
    dispatch?.(tr.scrollIntoView());
    return true;
  }

  if (LEAVE_ON_EMPTY.has(block.type.name) && block.content.size === 0) {
    const parent = parentContainerOf(tr.doc, here.pos);
    if (!(parent && !isColumnContainer(parent.node) && outdentAt(tr, here.pos))) {
      tr.setNodeMarkup(here.pos + 1, schema.nodes.paragraph, { textAlign: block.attrs.textAlign });
    }
    dispatch?.(tr.scrollIntoView());
    return true;
  }

  if ($from.parentOffset === 0 && block.content.size > 0) {
    tr.insert(here.pos, newContainer(schema, followingBlock(schema, block)));
    dispatch?.(tr.scrollIntoView());
    return true;
  }

  const rest = block.content.cut($from.parentOffset);
  tr.delete($from.pos, $from.end());
  const container = tr.doc.nodeAt(here.pos)!;
  const group = childGroupOf(container);
  const insertAt = group ? here.pos + 1 + blockOf(container).nodeSize + 1 : here.pos + container.nodeSize;
  tr.insert(insertAt, newContainer(schema, followingBlock(schema, block, rest)));
  setCaret(tr, insertAt + 2);
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** Inline content as the plain text a code block holds: line breaks as newlines, equations as their LaTeX. */
export function asCodeText(schema: Schema, content: Fragment): Fragment {
  let text = '';
  content.forEach((node) => {
    if (node.isText) text += node.text;
    else if (node.type.name === 'hardBreak') text += '\n';
    else if (node.type.name === 'inlineEquation') text += String(node.attrs.latex ?? '');
  });
  return text === '' ? Fragment.empty : Fragment.from(schema.text(text));
}

/** A code block's text as inline content of a text block: newlines become line breaks. */
function codeAsInline(schema: Schema, block: PMNode): Fragment {
  const nodes: PMNode[] = [];
  block.textContent.split('\n').forEach((line, index) => {
    if (index > 0) nodes.push(schema.nodes.hardBreak.create());
    if (line !== '') nodes.push(schema.text(line));
  });
  return Fragment.from(nodes);
}

/** The content of `source` joined into `target`, fitted to what it holds: a code block's newlines become line breaks. */
function joinable(schema: Schema, target: PMNode, source: PMNode): Fragment {
  if (target.type.spec.code) return asCodeText(schema, source.content);
  return source.type.spec.code ? codeAsInline(schema, source) : source.content;
}

/** The deepest last container of `container` (itself when it has no children), with its position. */
function deepestLast(container: PMNode, pos: number): { node: PMNode; pos: number; inLayout: boolean } {
  let node = container;
  let at = pos;
  let inLayout = isMarkerContainer(node);
  for (;;) {
    const group = childGroupOf(node);
    if (!group) return { node, pos: at, inLayout };
    const groupPos = at + 1 + blockOf(node).nodeSize;
    let childPos = groupPos + 1;
    for (let i = 0; i < group.childCount - 1; i++) childPos += group.child(i).nodeSize;
    node = group.lastChild!;
    at = childPos;
    if (isMarkerContainer(node)) inLayout = true;
  }
}

/** The end of the last text block inside the node at `pos`, or null. */
function lastTextEnd(doc: PMNode, pos: number): number | null {
  const node = doc.nodeAt(pos);
  if (!node) return null;
  let found: number | null = null;
  node.descendants((child, offset) => {
    if (child.isTextblock) found = pos + 1 + offset + child.nodeSize - 1;
    return !child.isTextblock;
  });
  return found;
}

/** The container before the one at `pos` in reading order at its level: the previous sibling or previous group's last. */
function previousSibling(doc: PMNode, pos: number): { node: PMNode; pos: number } | null {
  const $pos = doc.resolve(pos);
  const index = $pos.index($pos.depth);
  if (index > 0) {
    const node = $pos.parent.child(index - 1);
    return { node, pos: pos - node.nodeSize };
  }
  if ($pos.depth !== 1) return null;
  const groupIndex = $pos.index(0);
  if (groupIndex === 0) return null;
  const previousGroup = doc.child(groupIndex - 1);
  const node = previousGroup.lastChild!;
  return { node, pos: $pos.before(1) - 1 - node.nodeSize };
}

export const backspace: Command = (state, dispatch) => {
  const schema = state.schema;
  const object = selectedObject(state);
  if (object) {
    const tr = state.tr;
    removeKeepingChildren(tr, object.pos);
    tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(object.pos, tr.doc.content.size)), -1));
    dispatch?.(tr.scrollIntoView());
    return true;
  }
  const selection = state.selection;
  if (!selection.empty) return false;
  const $from = selection.$from;
  if (!$from.parent.isTextblock || $from.parentOffset > 0) return false;
  if ($from.parent.type.name === 'tableCell') return true;
  const here = containerAt($from);
  if (!here) return false;
  const block = here.block;
  const tr = state.tr;

  if (block.type.name !== 'paragraph') {
    const blockPos = here.pos + 1;
    const paragraph = schema.nodes.paragraph.create(
      { textAlign: block.attrs.textAlign ?? 'left' },
      block.type.spec.code ? codeAsInline(schema, block) : block.content,
    );
    tr.replaceWith(blockPos, blockPos + block.nodeSize, paragraph);
    setCaret(tr, blockPos + 1);
    dispatch?.(tr.scrollIntoView());
    return true;
  }

  const parent = parentContainerOf(state.doc, here.pos);
  const $container = state.doc.resolve(here.pos);
  const index = $container.index($container.depth);
  if (parent && isColumnContainer(parent.node) && index === 0) {
    if ($container.parent.childCount === 1 && isEmptyTextBlock(here.container)) {
      deleteContainer(tr, parent.pos);
      tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(parent.pos, tr.doc.content.size)), -1));
      dispatch?.(tr.scrollIntoView());
    }
    return true;
  }
  if (parent && !isColumnContainer(parent.node)) {
    if (outdentAt(tr, here.pos)) dispatch?.(tr.scrollIntoView());
    return true;
  }

  const previous = previousSibling(state.doc, here.pos);
  if (!previous) return true;
  const target = deepestLast(previous.node, previous.pos);
  if (target.inLayout) {
    if (isEmptyTextBlock(here.container)) {
      tr.delete(here.pos, here.pos + here.container.nodeSize);
      const end = lastTextEnd(tr.doc, previous.pos);
      if (end !== null) setCaret(tr, end);
      dispatch?.(tr.scrollIntoView());
    }
    return true;
  }
  const targetBlock = blockOf(target.node);
  if (isObjectBlock(targetBlock)) {
    if (isEmptyTextBlock(here.container)) deleteContainer(tr, here.pos);
    tr.setSelection(NodeSelection.create(tr.doc, target.pos + 1));
    dispatch?.(tr.scrollIntoView());
    return true;
  }
  const end = target.pos + 1 + targetBlock.nodeSize - 1;
  removeKeepingChildren(tr, here.pos);
  tr.insert(end, joinable(schema, targetBlock, block));
  setCaret(tr, end);
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** The container after the one at `pos` in reading order: its first child, else the next one up the tree. */
function nextInReading(doc: PMNode, here: Here): { node: PMNode; pos: number } | null {
  const group = childGroupOf(here.container);
  if (group) return { node: group.firstChild!, pos: here.pos + 1 + here.block.nodeSize + 1 };
  let $pos = doc.resolve(here.pos);
  for (;;) {
    const index = $pos.index($pos.depth);
    const end = $pos.pos + $pos.parent.child(index).nodeSize;
    if (index + 1 < $pos.parent.childCount) return { node: $pos.parent.child(index + 1), pos: end };
    if ($pos.depth === 1) {
      const groupIndex = $pos.index(0);
      if (groupIndex + 1 >= doc.childCount) return null;
      return { node: doc.child(groupIndex + 1).firstChild!, pos: $pos.after(1) + 1 };
    }
    const owner = $pos.node($pos.depth - 1);
    // A column's last block is the end of that column: Delete does not reach into the next column.
    if (isMarkerContainer(owner)) return null;
    $pos = doc.resolve($pos.before($pos.depth - 1));
  }
}

export const deleteForward: Command = (state, dispatch) => {
  const schema = state.schema;
  const object = selectedObject(state);
  if (object) return backspace(state, dispatch);
  const selection = state.selection;
  if (!selection.empty) return false;
  const $from = selection.$from;
  if (!$from.parent.isTextblock || $from.parentOffset < $from.parent.content.size) return false;
  if ($from.parent.type.name === 'tableCell') return true;
  const here = containerAt($from);
  if (!here) return false;
  const next = nextInReading(state.doc, here);
  if (!next) return true;
  const tr = state.tr;
  const nextBlock = blockOf(next.node);
  if (isMarkerContainer(next.node) || isObjectBlock(nextBlock)) {
    if (isEmptyTextBlock(here.container)) {
      deleteContainer(tr, here.pos);
      const moved = tr.mapping.map(next.pos);
      if (!isMarkerContainer(next.node) && NodeSelection.isSelectable(nextBlock)) {
        tr.setSelection(NodeSelection.create(tr.doc, moved + 1));
      } else {
        tr.setSelection(TextSelection.near(tr.doc.resolve(moved + 1)));
      }
      dispatch?.(tr.scrollIntoView());
    }
    return true;
  }
  const joinAt = $from.pos;
  removeKeepingChildren(tr, next.pos);
  tr.insert(joinAt, joinable(schema, here.block, nextBlock));
  setCaret(tr, joinAt);
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** Shift-Enter: a line break, or a newline in a code block. */
export const lineBreak: Command = (state, dispatch) => {
  const $from = state.selection.$from;
  if (!$from.parent.isTextblock) return false;
  const tr = state.tr;
  if ($from.parent.type.spec.code) tr.insertText('\n');
  else tr.replaceSelectionWith(state.schema.nodes.hardBreak.create());
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** Mod-Enter in a code block: an empty paragraph after it. */
export const exitCode: Command = (state, dispatch) => {
  const $from = state.selection.$from;
  if (!$from.parent.type.spec.code) return false;
  const here = containerAt($from);
  if (!here) return false;
  const tr = state.tr;
  const after = here.pos + here.container.nodeSize;
  tr.insert(after, newContainer(state.schema, emptyParagraphOf(state.schema)));
  setCaret(tr, after + 2);
  dispatch?.(tr.scrollIntoView());
  return true;
};

/** Tab in a code block: two spaces. */
export const codeTab: Command = (state, dispatch) => {
  if (!state.selection.$from.parent.type.spec.code) return false;
  dispatch?.(state.tr.insertText('  ').scrollIntoView());
  return true;
};

/**
 * Mod-End and Mod-Home: the caret to the page's end or start, or with `extend` the selection to it. Made here rather
 * than left to the browser, whose own move stops at the far blocks of a long page that are not drawn yet.
 */
const toPageEdge =
  (edge: 'start' | 'end', extend: boolean): Command =>
  (state, dispatch) => {
    // A closing image or divider is selected, so that Enter adds a block after it.
    const target = edge === 'end' ? Selection.atEnd(state.doc) : Selection.atStart(state.doc);
    const selection = extend ? TextSelection.between(state.selection.$anchor, target.$head) : target;
    dispatch?.(state.tr.setSelection(selection).scrollIntoView());
    return true;
  };

export const toPageEnd = (extend: boolean): Command => toPageEdge('end', extend);
export const toPageStart = (extend: boolean): Command => toPageEdge('start', extend);

/** Mod-a: the block's text first, then the whole page. */
export const selectAllInSteps: Command = (state, dispatch) => {
  const { $from, $to } = state.selection;
  const whole = $from.parent.isTextblock && $from.sameParent($to);
  if (whole && !(state.selection.from === $from.start() && state.selection.to === $from.end())) {
    dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, $from.start(), $from.end())));
    return true;
  }
  dispatch?.(state.tr.setSelection(new AllSelection(state.doc)));
  return true;
};
