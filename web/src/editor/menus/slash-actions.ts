// What choosing a slash item does to the page: the "/" and query go, then the block is put in place of an empty
// text block or after the current one, and the caret goes where the person types next.

import type { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { container, emptyParagraph, pageSchema } from '../schema';
import { blockOf, childGroupOf } from '../schema/walk';
import { FRAME_PREFIX } from './slash-items';

const TEXT_BLOCKS: Record<string, [string, Record<string, unknown>]> = {
  text: ['paragraph', {}],
  h1: ['heading', { level: 1 }],
  h2: ['heading', { level: 2 }],
  h3: ['heading', { level: 3 }],
  h4: ['heading', { level: 4 }],
  bullet: ['bulletListItem', {}],
  numbered: ['numberedListItem', {}],
  todo: ['checkListItem', {}],
  toggle: ['toggleListItem', {}],
  quote: ['quote', {}],
  callout: ['callout', {}],
  code: ['codeBlock', {}],
};

const ATOMS: Record<string, string> = {
  divider: 'divider',
  equation: 'equation',
  image: 'image',
  file: 'attachment',
  bookmark: 'bookmark',
};

/** A new table: 3 rows of 3 empty cells. */
function newTable(): PMNode {
  const row = () => pageSchema.nodes.tableRow.create(null, [0, 1, 2].map(() => pageSchema.nodes.tableCell.create()));
  return pageSchema.nodes.table.create(null, [row(), row(), row()]);
}

interface Here {
  /** Position of the current block's container. */
  pos: number;
  node: PMNode;
  empty: boolean;
}

function here(state: EditorState): Here | null {
  const $from = state.selection.$from;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name === 'blockContainer') {
      const block = blockOf(node);
      return { pos: $from.before(depth), node, empty: block.isTextblock && block.content.size === 0 };
    }
  }
  return null;
}

/**
 * Puts new containers in place of the current one when it is an empty text block without children, else after
 * it (as its first children when it has some). Returns the position of the first new container.
 */
function place(tr: Transaction, current: Here, containers: PMNode[]): number {
  if (current.empty && !childGroupOf(current.node)) {
    tr.replaceWith(current.pos, current.pos + current.node.nodeSize, containers);
    return current.pos;
  }
  const children = childGroupOf(current.node);
  if (children) {
    const at = current.pos + 1 + blockOf(current.node).nodeSize + 1;
    tr.insert(at, containers);
    return at;
  }
  const at = current.pos + current.node.nodeSize;
  tr.insert(at, containers);
  return at;
}

/** The transaction for choosing the item, the "/" and query spanning `from` to `to`; null for items handled elsewhere. */
export function slashItemTransaction(
  state: EditorState,
  id: string,
  from: number,
  to: number,
  frames?: { pageId: string; titles: Record<string, string> },
): Transaction | null {
  const tr = state.tr.delete(from, to);
  const current = here(state.apply(tr));
  if (!current) return null;
  const textBlock = TEXT_BLOCKS[id];
  if (textBlock) {
    const [typeName, attrs] = textBlock;
    const type = pageSchema.nodes[typeName];
    const block = blockOf(current.node);
    if (current.empty) {
      const keep = block.type.spec.attrs && 'textAlign' in (type.spec.attrs ?? {}) ? { textAlign: block.attrs.textAlign } : {};
      tr.setNodeMarkup(current.pos + 1, type, { ...attrs, ...keep });
      return tr.setSelection(TextSelection.create(tr.doc, current.pos + 2));
    }
    const at = place(tr, current, [container(type.create(attrs))]);
    return tr.setSelection(TextSelection.create(tr.doc, at + 2));
  }
  const atom = ATOMS[id];
  const frameId = id.startsWith(FRAME_PREFIX) ? id.slice(FRAME_PREFIX.length) : null;
  if (frameId !== null && frames) {
    const frame = pageSchema.nodes.canvasFrame.create({ frameId, pageId: frames.pageId, title: frames.titles[frameId] ?? '' });
    const at = place(tr, current, [container(frame), container(emptyParagraph())]);
    return tr.setSelection(TextSelection.create(tr.doc, at + tr.doc.nodeAt(at)!.nodeSize + 2));
  }
  if (atom || id === 'table') {
    const first = container(atom ? pageSchema.nodes[atom].create() : newTable());
    const at = place(tr, current, [first, container(emptyParagraph())]);
    // The caret goes into the table's first cell, or into the paragraph after the atom.
    const caret = id === 'table' ? at + 4 : at + first.nodeSize + 2;
    return tr.setSelection(TextSelection.create(tr.doc, caret));
  }
  const columnCount = /^columns([2-5])$/.exec(id);
  if (columnCount) {
    const count = Number(columnCount[1]);
    const columns = Array.from({ length: count }, () =>
      container(pageSchema.nodes.column.create({ width: null }), [container(emptyParagraph())]),
    );
    const at = place(tr, current, [container(pageSchema.nodes.columnList.create(), columns)]);
    // layout container, its marker, its group, the first column, its marker, its group, the paragraph.
    const caret = at + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1;
    return tr.setSelection(TextSelection.create(tr.doc, caret));
  }
  if (id === 'page' || id === 'linked-database') {
    tr.insertText('[[', from);
    return tr;
  }
  return null;
}

/** Puts a block the host made (a database, daily tasks) where the caret is, as the slash menu places its blocks. */
export function insertHostBlock(state: EditorState, block: PMNode): Transaction | null {
  const tr = state.tr;
  const current = here(state);
  if (!current) return null;
  const at = place(tr, current, [container(block), container(emptyParagraph())]);
  return tr.setSelection(TextSelection.create(tr.doc, at + tr.doc.nodeAt(at)!.nodeSize + 2));
}
