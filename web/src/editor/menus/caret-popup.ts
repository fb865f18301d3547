// Menus that open at the caret are drawn just under the position they belong to, in page coordinates (they live in
// the document body, not in the editor).

import type { EditorView } from '@tiptap/pm/view';

export function showUnder(element: HTMLElement, view: EditorView, pos: number): void {
  const coords = view.coordsAtPos(pos);
  element.style.left = `${coords.left + window.scrollX}px`;
  element.style.top = `${coords.bottom + window.scrollY + 4}px`;
  element.hidden = false;
}
