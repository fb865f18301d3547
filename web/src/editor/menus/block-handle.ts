// The handle beside the hovered block: "+" adds a block below (Alt: above) and opens the slash menu; the grip
// drags the block to another place or beside another block, and a click on it opens the block menu.

import type { EditorView } from '@tiptap/pm/view';
import { TextSelection } from '@tiptap/pm/state';
import { container, pageSchema } from '../schema';
import { blockOf, isMarkerContainer } from '../schema/walk';
import { dropBlocksById, type DropPlace } from './block-drop';
import { dragLabel } from './block-labels';
import { COLUMN_BLOCKS, containerElement, containerPos } from './drawn-blocks';
import { blocksAt } from './block-actions';
import { BlockMenu, type BlockMenuOptions } from './block-menu';

/** Pointer travel before a press on the grip counts as a drag. */
const DRAG_THRESHOLD = 4;
/** Width of the zones on a block's left and right edges that build columns. */
const LEFT_EDGE = 24;
const RIGHT_EDGE = 40;
/** Past this indent in a block's lower half, a drop nests the blocks under it. */
const NEST_INDENT = 48;

interface Target {
  pos: number;
  /** The target block's id: at the drop it is found again by it, as other changes may have moved it. */
  id: string;
  place: DropPlace;
  rect: DOMRect;
}

export class BlockHandle {
  private readonly handle: HTMLDivElement;
  private readonly indicator: HTMLDivElement;
  private readonly label: HTMLDivElement;
  private readonly menu: BlockMenu;
  private hovered: HTMLElement | null = null;
  private readonly badge: HTMLSpanElement;
  private readonly onMove = (event: MouseEvent): void => this.hover(event);

  constructor(
    private readonly view: EditorView,
    options: BlockMenuOptions = {},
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
    this.menu = new BlockMenu(view, options);
    document.body.append(this.handle, this.indicator, this.label);
    view.dom.addEventListener('mousemove', this.onMove);
  }

  destroy(): void {
    this.view.dom.removeEventListener('mousemove', this.onMove);
    this.handle.remove();
    this.indicator.remove();
    this.label.remove();
    this.menu.destroy();
  }

  /** The container element's position in the document, or null for markers and what is not a container. */
  private positionOf(element: HTMLElement): number | null {
    const pos = containerPos(this.view, element);
    const node = pos === null ? null : this.view.state.doc.nodeAt(pos);
    return node && node.type.name === 'blockContainer' && !isMarkerContainer(node) ? pos : null;
  }

  private blockRect(element: HTMLElement): DOMRect {
    return (element.querySelector(':scope > [data-content-type]') ?? element).getBoundingClientRect();
  }

  private hover(event: MouseEvent): void {
    if (!this.view.editable) return;
    const element = containerElement(event.target as HTMLElement);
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
    let element: HTMLElement | null | undefined = containerElement(document.elementFromPoint(x, y));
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
    const id = String(this.view.state.doc.nodeAt(pos)!.attrs.id);
    if (column && (place === 'left' || place === 'right')) return { pos, id, place, rect: column.getBoundingClientRect() };
    return { pos, id, place, rect };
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

  private startDrag(event: PointerEvent, grip: HTMLElement): void {
    if (event.button !== 0 || !this.hovered) return;
    const from = this.positionOf(this.hovered);
    const run = from === null ? null : blocksAt(this.view.state, from);
    if (from === null || !run) return;
    event.preventDefault();
    grip.setPointerCapture(event.pointerId);
    const startX = event.clientX;
    const startY = event.clientY;
    let dragging = false;
    let target: Target | null = null;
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
      const tr = dropBlocksById(this.view.state, run.nodes, target.id, target.place);
      if (tr) this.view.dispatch(tr.scrollIntoView());
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', end);
    grip.addEventListener('pointercancel', end);
  }

  /**
   * The block menu for the container at `pos` (with the selected blocks when it is one of them), beside the handle
   * or, from the keyboard, under the block.
   */
  openMenu(pos: number): void {
    const run = blocksAt(this.view.state, pos);
    if (!run) return;
    const anchor = this.handle.hidden ? (this.view.nodeDOM(pos) as HTMLElement).getBoundingClientRect() : this.handle.getBoundingClientRect();
    this.menu.open(run, anchor);
  }

  get menuOpen(): boolean {
    return this.menu.isOpen;
  }
}
