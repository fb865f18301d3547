// What the block menu does to one block (its container at `pos`): duplicate, move within its group, colour,
// delete, table headers, and a bookmark back into a link.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { container, emptyParagraph, pageSchema, type ColorName } from '../schema';
import { blockOf } from '../schema/walk';

function at(state: EditorState, pos: number): { node: PMNode; index: number; group: PMNode; groupDepth: number } | null {
  const node = state.doc.nodeAt(pos);
  if (!node || node.type.name !== 'blockContainer') return null;
  const $pos = state.doc.resolve(pos);
  return { node, index: $pos.index(), group: $pos.parent, groupDepth: $pos.depth };
}

/** A copy right after the block; the id rule gives the copy its own ids. */
export function duplicateBlock(state: EditorState, pos: number): Transaction | null {
  const found = at(state, pos);
  return found ? state.tr.insert(pos + found.node.nodeSize, found.node) : null;
}

/** Swaps the block with its neighbour in the group; nothing at the group's edge. */
export function moveBlock(state: EditorState, pos: number, direction: 'up' | 'down'): Transaction | null {
  const found = at(state, pos);
  if (!found) return null;
  const { node, index, group } = found;
  if (direction === 'up') {
    if (index === 0) return null;
    const before = group.child(index - 1);
    const start = pos - before.nodeSize;
    return state.tr.replaceWith(start, pos + node.nodeSize, [node, before]);
  }
  if (index === group.childCount - 1) return null;
  const after = group.child(index + 1);
  return state.tr.replaceWith(pos, pos + node.nodeSize + after.nodeSize, [after, node]);
}

/** Removes the block with its children: an emptied child group goes, the page's last block becomes an empty paragraph. */
export function deleteBlock(state: EditorState, pos: number): Transaction | null {
  const found = at(state, pos);
  if (!found) return null;
  const tr = state.tr;
  const { node, group, groupDepth } = found;
  if (group.childCount > 1) return tr.delete(pos, pos + node.nodeSize);
  const $pos = state.doc.resolve(pos);
  if (groupDepth === 1 && state.doc.childCount === 1) return tr.replaceWith(pos, pos + node.nodeSize, container(emptyParagraph()));
  return tr.delete($pos.before(groupDepth), $pos.after(groupDepth));
}

export function setBlockColor(state: EditorState, pos: number, what: 'text' | 'background', color: ColorName): Transaction | null {
  if (!at(state, pos)) return null;
  return state.tr.setNodeAttribute(pos, what === 'text' ? 'textColor' : 'backgroundColor', color === 'default' ? null : color);
}

export function toggleTableHeader(state: EditorState, pos: number, attr: 'headerRow' | 'headerColumn'): Transaction | null {
  const found = at(state, pos);
  if (!found || blockOf(found.node).type.name !== 'table') return null;
  return state.tr.setNodeAttribute(pos + 1, attr, !blockOf(found.node).attrs[attr]);
}

/** A bookmark turned into a paragraph whose text is the title, or the address, linked to the address. */
export function bookmarkToLink(state: EditorState, pos: number): Transaction | null {
  const found = at(state, pos);
  const bookmark = found && blockOf(found.node);
  if (!bookmark || bookmark.type.name !== 'bookmark') return null;
  const url = String(bookmark.attrs.url ?? '');
  const text = String(bookmark.attrs.title || url);
  const paragraph = pageSchema.nodes.paragraph.create(
    null,
    text ? pageSchema.text(text, url ? [pageSchema.marks.link.create({ href: url })] : []) : null,
  );
  return state.tr.replaceWith(pos + 1, pos + 1 + bookmark.nodeSize, paragraph);
}

/** The block becomes the first of `count` columns, the others starting with an empty paragraph. */
export function blockIntoColumns(state: EditorState, pos: number, count: number): Transaction | null {
  const found = at(state, pos);
  if (!found || count < 2 || count > 5) return null;
  const type = blockOf(found.node).type.name;
  if (['database', 'dailyTasks', 'canvasFrame', 'columnList', 'column'].includes(type)) return null;
  const columns = Array.from({ length: count }, (_, index) =>
    container(pageSchema.nodes.column.create({ width: null }), [index === 0 ? found.node : container(emptyParagraph())]),
  );
  return state.tr.replaceWith(pos, pos + found.node.nodeSize, container(pageSchema.nodes.columnList.create(), columns));
}
