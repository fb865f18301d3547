// A menu that opens at the caret (slash, "[[", "@", ":", "Paste as"). It lives in the document body, is placed by
// the positioning library against the caret's box: under it when there is room, above it when there is more room
// there, moved sideways to stay inside the window and made shorter than the room it has. It follows the caret
// while the page scrolls or the window changes size. While it is open the editor names it as the element it
// controls, and its highlighted option as the active one, so assistive technology reads the menu the focus
// never enters.

import { autoUpdate, computePosition, flip, offset, shift, size, type VirtualElement } from '@floating-ui/dom';
import type { EditorView } from '@tiptap/pm/view';

/** Space kept between the menu and the window's edges, and between the caret and the menu. */
const EDGE = 8;
const GAP = 4;
/** The tallest a caret menu grows (the list scrolls inside it). */
const MAX_HEIGHT = 320;

let created = 0;

/** A fresh id for an element of a menu. */
export function menuElementId(kind: string): string {
  created += 1;
  return `editor-${kind}-${created}`;
}

export class CaretPopup {
  readonly element: HTMLDivElement;
  private pos: number | null = null;
  private stopFollowing: (() => void) | null = null;

  constructor(
    private readonly view: EditorView,
    options: { className: string; role: string; label: string },
  ) {
    this.element = document.createElement('div');
    this.element.id = menuElementId('menu');
    this.element.className = `editor-menu ${options.className}`;
    this.element.setAttribute('role', options.role);
    this.element.setAttribute('aria-label', options.label);
    this.element.style.position = 'fixed';
    this.element.hidden = true;
    // Keeps the focus in the editor while the menu is clicked.
    this.element.addEventListener('mousedown', (event) => event.preventDefault());
    document.body.appendChild(this.element);
  }

  get isShown(): boolean {
    return !this.element.hidden;
  }

  /** Shows the menu against the caret box at `pos`, or moves it there when it is shown already. */
  showAt(pos: number): void {
    const first = this.element.hidden;
    this.pos = pos;
    this.element.hidden = false;
    if (first) {
      // Not seen until it is placed, so it never flashes where it was last.
      this.element.style.visibility = 'hidden';
      this.element.scrollTop = 0;
    }
    this.view.dom.setAttribute('aria-controls', this.element.id);
    if (this.stopFollowing) void this.place();
    else this.stopFollowing = autoUpdate(this.caret(), this.element, () => void this.place());
  }

  hide(): void {
    // Every update of a closed menu asks it to hide: nothing is written then, since each write restyles the page.
    if (this.element.hidden && !this.stopFollowing) {
      this.pos = null;
      return;
    }
    this.stopFollowing?.();
    this.stopFollowing = null;
    this.pos = null;
    this.element.hidden = true;
    this.setActive(null);
    if (this.view.dom.getAttribute('aria-controls') === this.element.id) this.view.dom.removeAttribute('aria-controls');
  }

  /** Names the highlighted option (by its id) as the editor's active one, or none. */
  setActive(optionId: string | null): void {
    const dom = this.view.dom;
    if (optionId !== null && !this.element.hidden) dom.setAttribute('aria-activedescendant', optionId);
    else if (dom.getAttribute('aria-controls') === this.element.id) dom.removeAttribute('aria-activedescendant');
  }

  destroy(): void {
    this.hide();
    this.element.remove();
  }

  /** The caret's box as the library's reference, read afresh each time it places the menu. */
  private caret(): VirtualElement {
    return {
      contextElement: this.view.dom,
      getBoundingClientRect: () => {
        const rect = this.caretRect();
        return { ...rect, x: rect.left, y: rect.top, width: rect.right - rect.left, height: rect.bottom - rect.top };
      },
    };
  }

  private caretRect(): { left: number; right: number; top: number; bottom: number } {
    const { doc } = this.view.state;
    const pos = Math.min(this.pos ?? 0, doc.content.size);
    try {
      return this.view.coordsAtPos(pos);
    } catch {
      const box = this.view.dom.getBoundingClientRect();
      return { left: box.left, right: box.left, top: box.top, bottom: box.top };
    }
  }

  private async place(): Promise<void> {
    if (this.element.hidden) return;
    const placed = await computePosition(this.caret(), this.element, {
      strategy: 'fixed',
      placement: 'bottom-start',
      middleware: [
        offset(GAP),
        flip({ padding: EDGE, fallbackPlacements: ['top-start'] }),
        shift({ padding: EDGE }),
        size({
          padding: EDGE,
          apply: ({ availableHeight, availableWidth, elements }) => {
            elements.floating.style.maxHeight = `${Math.max(0, Math.min(MAX_HEIGHT, Math.floor(availableHeight)))}px`;
            elements.floating.style.maxWidth = `${Math.max(0, Math.floor(availableWidth))}px`;
          },
        }),
      ],
    });
    // Hidden or moved on while the library measured: the newer call places it.
    if (this.element.hidden) return;
    this.element.style.left = `${placed.x}px`;
    this.element.style.top = `${placed.y}px`;
    this.element.style.visibility = '';
  }
}
