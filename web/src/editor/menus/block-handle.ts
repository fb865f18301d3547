// The handle beside the hovered block: "+" adds a block below (Alt: above) and opens the slash menu; the grip
// drags the block to another place or beside another block, and a click on it opens the block menu.

import type { EditorView } from '@tiptap/pm/view';
import { TextSelection } from '@tiptap/pm/state';
import { container, pageSchema } from '../schema';
import { blockOf, isMarkerContainer } from '../schema/walk';
import { selectedRun } from '../core/block-selection';
import { dropBlocks, type DropPlace } from './block-drop';
import { dragLabel } from './block-labels';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { blockIntoColumns, bookmarkToLink, deleteBlock, duplicateBlock, moveBlock, setBlockColor, toggleTableHeader } from './block-actions';
import { swatchGrid } from './color-palette';
import { currentTypeLabel, TURN_INTO_TYPES, turnIntoTransaction } from './turn-into';

export const isModSlash = (event: KeyboardEvent): boolean => (event.ctrlKey || event.metaKey) && event.key === '/';

const CONTAINER = '[data-node-type="blockContainer"]';
/** A column's group of blocks, right after its marker. */
const COLUMN_BLOCKS = '[data-content-type="column"] + [data-node-type="blockGroup"]';
/** Pointer travel before a press on the grip counts as a drag. */
const DRAG_THRESHOLD = 4;
/** Width of the zones on a block's left and right edges that build columns. */
const LEFT_EDGE = 24;
const RIGHT_EDGE = 40;
/** Past this indent in a block's lower half, a drop nests the blocks under it. */
const NEST_INDENT = 48;

interface Target {
  pos: number;
  place: DropPlace;
  rect: DOMRect;
}

export class BlockHandle {
  private readonly handle: HTMLDivElement;
  private readonly indicator: HTMLDivElement;
  private readonly label: HTMLDivElement;
  private readonly menu: HTMLDivElement;
  private hovered: HTMLElement | null = null;
  private readonly badge: HTMLSpanElement;
  private readonly onMove = (event: MouseEvent): void => this.hover(event);

  constructor(
    private readonly view: EditorView,
    private readonly options: { copyBlockLink?: (blockId: string) => void; onNotice?: (text: string) => void } = {},
  ) {
    this.handle = document.createElement('div');
    this.handle.className = 'block-handle';
    this.handle.hidden = true;
    const add = document.createElement('button');
    add.type = 'button';
    add.textContent = '+';
    add.setAttribute('aria-label', 'Add a block');
    add.title = 'Click to add below, Alt-click to add above';
    add.addEventListener('mousedown', (event) => event.preventDefault());
    add.addEventListener('click', (event) => this.addBlock(event.altKey));
    const grip = document.createElement('button');
    grip.type = 'button';
    grip.textContent = '⋮⋮';
    grip.className = 'block-grip';
    grip.setAttribute('aria-label', 'Drag to move, click for the menu');
    grip.title = 'Drag to move, click for the menu';
    grip.addEventListener('pointerdown', (event) => this.startDrag(event, grip));
    this.badge = document.createElement('span');
    this.badge.className = 'block-level-badge';
    this.handle.append(add, grip, this.badge);
    this.indicator = document.createElement('div');
    this.indicator.className = 'block-drop-indicator';
    this.indicator.hidden = true;
    this.label = document.createElement('div');
    this.label.className = 'block-drag-label';
    this.label.hidden = true;
    this.menu = document.createElement('div');
    this.menu.className = 'editor-menu block-menu';
    this.menu.setAttribute('role', 'menu');
    this.menu.hidden = true;
    document.body.append(this.handle, this.indicator, this.label, this.menu);
    view.dom.addEventListener('mousemove', this.onMove);
  }

  destroy(): void {
    this.view.dom.removeEventListener('mousemove', this.onMove);
    this.handle.remove();
    this.indicator.remove();
    this.label.remove();
    this.menu.remove();
  }

  /** The container element's position in the document, or null for markers and what is not a container. */
  private positionOf(element: HTMLElement): number | null {
    if (!this.view.dom.contains(element)) return null;
    const pos = this.view.posAtDOM(element, 0) - 1;
    const node = pos >= 0 ? this.view.state.doc.nodeAt(pos) : null;
    if (!node || node.type.name !== 'blockContainer' || isMarkerContainer(node)) return null;
    return this.view.nodeDOM(pos) === element ? pos : null;
  }

  private blockRect(element: HTMLElement): DOMRect {
    return (element.querySelector(':scope > [data-content-type]') ?? element).getBoundingClientRect();
  }

  private hover(event: MouseEvent): void {
    if (!this.view.editable) return;
    const element = (event.target as HTMLElement).closest<HTMLElement>(CONTAINER);
    if (!element || this.positionOf(element) === null) return;
    this.hovered = element;
    const block = this.view.state.doc.nodeAt(this.positionOf(element)!)!.child(0);
    this.badge.textContent = block.type.name === 'heading' ? `H${block.attrs.level}` : '';
    const rect = this.blockRect(element);
    this.handle.hidden = false;
    this.handle.style.left = `${rect.left + window.scrollX - this.handle.offsetWidth - 4}px`;
    this.handle.style.top = `${rect.top + window.scrollY}px`;
  }

  private addBlock(above: boolean): void {
    const pos = this.hovered ? this.positionOf(this.hovered) : null;
    if (pos === null) return;
    const node = this.view.state.doc.nodeAt(pos)!;
    const at = above ? pos : pos + node.nodeSize;
    const fresh = container(pageSchema.nodes.paragraph.create(null, pageSchema.text('/')));
    const tr = this.view.state.tr.insert(at, fresh);
    tr.setSelection(TextSelection.create(tr.doc, at + 3));
    this.view.focus();
    this.view.dispatch(tr.scrollIntoView());
  }

  private targetAt(x: number, y: number): Target | null {
    const under = document.elementFromPoint(x, y) as HTMLElement | null;
    let element = under?.closest<HTMLElement>(CONTAINER);
    // The empty space under a column's last block aims below that block.
    const columnBlocks = element?.querySelector<HTMLElement>(`:scope > ${COLUMN_BLOCKS}`);
    const last = columnBlocks?.lastElementChild as HTMLElement | null | undefined;
    const underColumn = Boolean(last && y > last.getBoundingClientRect().bottom);
    if (underColumn) element = last;
    if (!element) return null;
    const pos = this.positionOf(element);
    if (pos === null) return null;
    const rect = this.blockRect(element);
    let place: DropPlace;
    if (x >= rect.right - RIGHT_EDGE) place = 'right';
    else if (x <= rect.left + LEFT_EDGE) place = 'left';
    else if (underColumn) place = 'below';
    else if (y < rect.top + rect.height / 2) place = 'above';
    else place = x >= rect.left + NEST_INDENT && x < rect.right - RIGHT_EDGE ? 'nest' : 'below';
    // A side drop on a column's block puts a new column beside that column: show it along the whole column.
    const column = element.parentElement?.matches(COLUMN_BLOCKS) ? element.parentElement.parentElement : null;
    if (column && (place === 'left' || place === 'right')) return { pos, place, rect: column.getBoundingClientRect() };
    return { pos, place, rect };
  }

  private showIndicator(target: Target | null): void {
    if (!target) {
      this.indicator.hidden = true;
      return;
    }
    const { rect, place } = target;
    const style = this.indicator.style;
    const vertical = place === 'left' || place === 'right';
    const indent = place === 'nest' ? NEST_INDENT : 0;
    style.left = `${(place === 'right' ? rect.right - 2 : rect.left + indent) + window.scrollX}px`;
    style.top = `${(place === 'below' || place === 'nest' ? rect.bottom : rect.top) + window.scrollY}px`;
    style.width = vertical ? '3px' : `${rect.width - indent}px`;
    style.height = vertical ? `${rect.height}px` : '3px';
    this.indicator.hidden = false;
  }

  /** The selected blocks when the grip's block is one of several selected, else that block alone. */
  private draggedRun(from: number): { from: number; to: number; nodes: PMNode[] } {
    const selected = selectedRun(this.view.state);
    if (selected && selected.nodes.length > 1) {
      let pos = selected.from;
      for (const node of selected.nodes) {
        if (pos === from) return selected;
        pos += node.nodeSize;
      }
    }
    const node = this.view.state.doc.nodeAt(from)!;
    return { from, to: from + node.nodeSize, nodes: [node] };
  }

  private startDrag(event: PointerEvent, grip: HTMLElement): void {
    if (event.button !== 0 || !this.hovered) return;
    const from = this.positionOf(this.hovered);
    if (from === null) return;
    event.preventDefault();
    grip.setPointerCapture(event.pointerId);
    const startX = event.clientX;
    const startY = event.clientY;
    let dragging = false;
    let target: Target | null = null;
    const run = this.draggedRun(from);
    const move = (e: PointerEvent): void => {
      if (!dragging && Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_THRESHOLD) return;
      dragging = true;
      this.label.textContent = dragLabel(blockOf(run.nodes[0]).textContent, run.nodes.length);
      this.label.hidden = false;
      this.label.style.left = `${e.clientX + window.scrollX + 12}px`;
      this.label.style.top = `${e.clientY + window.scrollY + 12}px`;
      target = this.targetAt(e.clientX, e.clientY);
      this.showIndicator(target);
    };
    const end = (e: PointerEvent): void => {
      grip.removeEventListener('pointermove', move);
      grip.removeEventListener('pointerup', end);
      grip.removeEventListener('pointercancel', end);
      this.indicator.hidden = true;
      this.label.hidden = true;
      if (!dragging) {
        if (e.type === 'pointerup') this.openMenu(from);
        return;
      }
      if (e.type !== 'pointerup' || !target) return;
      const tr = dropBlocks(this.view.state, run, target.pos, target.place);
      if (tr) this.view.dispatch(tr.scrollIntoView());
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', end);
    grip.addEventListener('pointercancel', end);
  }

  /** The block menu for the container at `pos`, beside the handle or, from the keyboard, under the block. */
  openMenu(pos: number): void {
    const node = this.view.state.doc.nodeAt(pos);
    if (!node || node.type.name !== 'blockContainer') return;
    this.menu.replaceChildren(...this.menuItems(pos, node));
    const anchor = this.handle.hidden ? (this.view.nodeDOM(pos) as HTMLElement).getBoundingClientRect() : this.handle.getBoundingClientRect();
    this.menu.style.left = `${anchor.left + window.scrollX}px`;
    this.menu.style.top = `${anchor.bottom + window.scrollY + 4}px`;
    this.menu.hidden = false;
    (this.menu.querySelector('button') as HTMLButtonElement | null)?.focus();
    const close = (e: KeyboardEvent | MouseEvent): void => {
      if (e instanceof KeyboardEvent && e.key !== 'Escape' && !(isModSlash(e) && !this.menu.hidden)) return;
      if (e instanceof MouseEvent && this.menu.contains(e.target as Node)) return;
      if (e instanceof KeyboardEvent) e.preventDefault();
      this.closeMenu();
      document.removeEventListener('keydown', close, true);
      document.removeEventListener('mousedown', close, true);
    };
    document.addEventListener('keydown', close, true);
    document.addEventListener('mousedown', close, true);
  }

  get menuOpen(): boolean {
    return !this.menu.hidden;
  }

  private closeMenu(): void {
    this.menu.hidden = true;
    this.view.focus();
  }

  private item(label: string, run: () => void, checked?: boolean): HTMLButtonElement {
    const element = document.createElement('button');
    element.type = 'button';
    element.setAttribute('role', checked === undefined ? 'menuitem' : 'menuitemcheckbox');
    if (checked !== undefined) element.setAttribute('aria-checked', String(checked));
    element.textContent = (checked ? '✓ ' : '') + label;
    element.setAttribute('aria-label', label);
    element.addEventListener('click', run);
    return element;
  }

  /** Runs a block action and closes the menu. */
  private act(make: (state: EditorState) => Transaction | null): () => void {
    return () => {
      const tr = make(this.view.state);
      this.closeMenu();
      if (tr) this.view.dispatch(tr.scrollIntoView());
    };
  }

  private menuItems(pos: number, node: PMNode): HTMLElement[] {
    const block = blockOf(node);
    const items: HTMLElement[] = [];
    if (block.type.name === 'table') {
      items.push(this.item('Header row', this.act((s) => toggleTableHeader(s, pos, 'headerRow')), Boolean(block.attrs.headerRow)));
      items.push(this.item('Header column', this.act((s) => toggleTableHeader(s, pos, 'headerColumn')), Boolean(block.attrs.headerColumn)));
    }
    if (block.isTextblock) {
      items.push(
        this.item('Turn into', () => {
          const inside = pos + 1;
          const current = currentTypeLabel(this.view.state, inside, inside + block.nodeSize - 1);
          this.menu.replaceChildren(
            ...TURN_INTO_TYPES.map((entry) =>
              this.item(entry.label, this.act((s) => turnIntoTransaction(s, inside, inside + block.nodeSize - 1, entry)), entry.label === current),
            ),
            ...[2, 3, 4, 5].map((count) => this.item(`${count} columns`, this.act((s) => blockIntoColumns(s, pos, count)))),
          );
        }),
      );
    }
    items.push(
      this.item('Color', () => {
        this.menu.replaceChildren(
          swatchGrid('Text color', 'text', (color) => this.act((s) => setBlockColor(s, pos, 'text', color))()),
          swatchGrid('Background', 'background', (color) => this.act((s) => setBlockColor(s, pos, 'background', color))()),
        );
      }),
    );
    if (this.view.editable) {
      items.push(this.item('Duplicate', this.act((s) => duplicateBlock(s, pos))));
      items.push(this.item('Move up', this.act((s) => moveBlock(s, pos, 'up'))));
      items.push(this.item('Move down', this.act((s) => moveBlock(s, pos, 'down'))));
    }
    if (block.type.name === 'bookmark') {
      items.push(this.item('Copy link', () => {
        void navigator.clipboard?.writeText(String(block.attrs.url ?? ''));
        this.closeMenu();
      }));
      items.push(this.item('Turn into link', this.act((s) => bookmarkToLink(s, pos))));
    }
    if (block.type.name === 'attachment') {
      items.push(this.item('Copy file ID', () => {
        this.closeMenu();
        const notice = this.options.onNotice;
        const copied = navigator.clipboard?.writeText(String(block.attrs.src ?? ''));
        if (!copied) notice?.("Couldn't copy the file ID");
        else copied.then(() => notice?.('Copied'), () => notice?.("Couldn't copy the file ID"));
      }));
    }
    const copyBlockLink = this.options.copyBlockLink;
    if (copyBlockLink) {
      items.push(this.item('Copy link to block', () => {
        copyBlockLink(String(node.attrs.id));
        this.closeMenu();
      }));
    }
    items.push(this.item('Delete', this.act((s) => deleteBlock(s, pos))));
    return items;
  }
}
