// How the editor draws blocks: the handles find a block's container, a layout's row of columns and a column's own
// blocks by these selectors, and a drawn container's place in the document by `containerPos`.

import type { EditorView } from '@tiptap/pm/view';

export const CONTAINER = '[data-node-type="blockContainer"]';
/** The row of a layout's columns: the layout's child group, right after its marker. */
export const COLUMN_ROW = '[data-content-type="columnList"] + [data-node-type="blockGroup"]';
/** A column's group of blocks, right after its marker. */
export const COLUMN_BLOCKS = '[data-content-type="column"] + [data-node-type="blockGroup"]';

/**
 * The container element holding `element`. A far block of a long page not yet drawn for editing stands as one
 * placeholder element, which is the view's element of its container even after its text is drawn inside it.
 */
export function containerElement(element: Element | null | undefined): HTMLElement | null {
  return element?.closest<HTMLElement>('[data-deferred]') ?? element?.closest<HTMLElement>(CONTAINER) ?? null;
}

/** The position of the container drawn as `element`, or null when it is not one of the view's containers. */
export function containerPos(view: EditorView, element: HTMLElement): number | null {
  if (!view.dom.contains(element)) return null;
  const pos = view.posAtDOM(element, 0) - 1;
  return pos >= 0 && view.nodeDOM(pos) === element ? pos : null;
}
