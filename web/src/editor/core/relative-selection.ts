// The selection as positions in the fragment (what the binding keeps to put the caret back after a change from
// elsewhere, and the undo history with each step). y-prosemirror finds such a position by walking the fragment's
// elements from the start, looking each one's block up; on a page of 40,000 blocks that is tens of milliseconds a
// position. This is the same walk, with one shortcut: where a block's children are blocks, the child holding the
// position is found by the editor document's sizes and taken by its index, and the walk goes on inside it. The
// answer is the one y-prosemirror gives; the shortcut is taken only where the block and its element agree.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import * as Y from 'yjs';

export type Mapping = Map<Y.XmlFragment | Y.XmlElement | Y.XmlText, PMNode | PMNode[]>;

export interface RelativeSelection {
  type: string;
  anchor: Y.RelativePosition;
  head: Y.RelativePosition;
}

type Parent = Y.XmlFragment | Y.XmlElement;
type Child = Y.XmlElement | Y.XmlText;

const childType = (item: Y.Item | null): Child | null => (item === null ? null : ((item.content as Y.ContentType).type as Child));

/** The child of `element` that holds `pos` (counted from the start of its content), with `pos` inside it. */
function childHolding(element: Y.XmlElement, block: PMNode | PMNode[] | undefined, pos: number, mapping: Mapping): { child: Child; pos: number } | null {
  if (!block || Array.isArray(block) || block.inlineContent || block.childCount !== element.length) return null;
  if (pos >= block.content.size) return null;
  let offset = 0;
  let index = 0;
  for (; index < block.childCount; index++) {
    const end = offset + block.child(index).nodeSize;
    if (end > pos) break;
    offset = end;
  }
  const child = element.get(index);
  if (!(child instanceof Y.XmlElement) || mapping.get(child) !== block.child(index)) return null;
  return { child, pos: pos - offset };
}

function positionBefore(parent: Parent, item: Y.Item): Y.RelativePosition {
  const parentItem = parent._item;
  const typeId = parentItem === null ? null : Y.createID(parentItem.id.client, parentItem.id.clock);
  return new Y.RelativePosition(typeId, parentItem === null ? Y.findRootTypeKey(parent) : null, item.id);
}

const atEndOf = (type: Parent): Y.RelativePosition =>
  new Y.RelativePosition(type._item === null ? null : type._item.id, type._item === null ? Y.findRootTypeKey(type) : null, null);

/** The position `pos` of the editor document bound to `type` as a position in the fragment. */
export function relativePosition(pos: number, type: Y.XmlFragment, mapping: Mapping): Y.RelativePosition {
  const assoc = type.length === 0 ? -1 : 0;
  if (pos === 0) return Y.createRelativePositionFromTypeIndex(type, 0, assoc);
  let n: Child | Y.XmlFragment | null = childType(type._first);
  while (n !== null && n !== type) {
    if (n instanceof Y.XmlText) {
      if (n._length >= pos) return Y.createRelativePositionFromTypeIndex(n, pos, assoc);
      pos -= n._length;
      if (n._item !== null && n._item.next !== null) {
        n = childType(n._item.next);
      } else {
        do {
          n = n._item === null ? null : (n._item.parent as Parent);
          pos--;
        } while (n !== type && n !== null && n._item !== null && n._item.next === null);
        if (n !== null && n !== type) n = n._item === null ? null : childType(n._item.next);
      }
    } else {
      const element: Y.XmlElement | Y.XmlFragment = n;
      const block = mapping.get(element);
      const size = block && !Array.isArray(block) ? block.nodeSize : 0;
      if (element._first !== null && pos < size) {
        pos--;
        const holding = element instanceof Y.XmlElement ? childHolding(element, block, pos, mapping) : null;
        if (holding) {
          n = holding.child;
          pos = holding.pos;
        } else {
          n = childType(element._first);
        }
      } else {
        if (pos === 1 && element._length === 0 && size > 1) return atEndOf(element);
        pos -= size;
        if (element._item !== null && element._item.next !== null) {
          n = childType(element._item.next);
        } else {
          if (pos === 0) return atEndOf(element._item === null ? element : (element._item.parent as Parent));
          let up: Parent = element;
          do {
            up = up._item!.parent as Parent;
            pos--;
          } while (up !== type && up._item!.next === null);
          n = up !== type ? childType(up._item!.next) : up;
        }
      }
    }
    if (n === null) throw new Error('unexpected case');
    if (pos === 0 && !(n instanceof Y.XmlText) && n !== type) return positionBefore(n._item!.parent as Parent, n._item!);
  }
  return Y.createRelativePositionFromTypeIndex(type, type._length, assoc);
}

/** The selection of `state` as positions in the fragment, as y-prosemirror's `getRelativeSelection` gives it. */
export function relativeSelection(type: Y.XmlFragment, mapping: Mapping, state: EditorState): RelativeSelection {
  const { selection } = state;
  return {
    type: (selection as unknown as { jsonID: string }).jsonID,
    anchor: relativePosition(selection.anchor, type, mapping),
    head: relativePosition(selection.head, type, mapping),
  };
}
