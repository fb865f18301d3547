// The handle between two neighbouring columns (editable only): it shows while the pointer is in the gap between
// them; dragging it moves weight from one to the other, live, and stores both widths on release as one step;
// Escape or a cancelled pointer gives the old widths back; a double click evens the two out. A click in the
// empty space under a column's last block puts the caret at the end of that column.

import type { EditorView } from '@tiptap/pm/view';
import { columnPreview, layoutColumns, previewColumnWidths } from '../core/column-layout';
import { caretAtColumnEnd, evenOutNeighbours, setNeighbourWidths } from './column-edits';
import { resizedNeighbours } from './column-widths';
import { COLUMN_BLOCKS, COLUMN_ROW, CONTAINER, containerPos } from './drawn-blocks';

const HANDLE_WIDTH = 12;
/** Pointer travel before a press on the handle counts as a drag, so that a double click stores nothing. */
const DRAG_THRESHOLD = 3;

interface Gap {
  row: HTMLElement;
  /** Position of the layout container. */
  layout: number;
  /** Index of the column left of the gap. */
  left: number;
}

export class ColumnResize {
  private readonly handle: HTMLDivElement;
  private gap: Gap | null = null;
  private dragging = false;
  /** Ends the drag under way without storing it. */
  private cancelDrag: (() => void) | null = null;
  private readonly onMove = (event: MouseEvent): void => this.hover(event);
  private readonly onDown = (event: MouseEvent): void => this.clickBelowColumn(event);
  private readonly onScroll = (): void => {
    if (!this.dragging) this.hide();
  };

  constructor(private readonly view: EditorView) {
    this.handle = document.createElement('div');
    this.handle.className = 'column-resize-handle';
    this.handle.setAttribute('role', 'separator');
    this.handle.setAttribute('aria-orientation', 'vertical');
    this.handle.setAttribute('aria-label', 'Resize columns');
    this.handle.hidden = true;
    this.handle.addEventListener('pointerdown', (event) => this.startDrag(event));
    this.handle.addEventListener('dblclick', () => this.evenOut());
    this.handle.addEventListener('pointerleave', () => {
      if (!this.dragging) this.hide();
    });
    document.body.append(this.handle);
    view.dom.addEventListener('mousemove', this.onMove);
    // Before the editor's own handler, which would put the caret wherever the browser finds text.
    view.dom.addEventListener('mousedown', this.onDown, true);
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
  }

  destroy(): void {
    this.cancelDrag?.();
    this.view.dom.removeEventListener('mousemove', this.onMove);
    this.view.dom.removeEventListener('mousedown', this.onDown, true);
    document.removeEventListener('scroll', this.onScroll, { capture: true });
    this.handle.remove();
  }

  private hide(): void {
    this.handle.hidden = true;
    this.gap = null;
  }

  /** The layout container's position for a row element, or null when the row is not one of this view's. */
  private layoutOf(row: HTMLElement): number | null {
    const pos = row.parentElement ? containerPos(this.view, row.parentElement) : null;
    return pos !== null && layoutColumns(this.view.state.doc, pos) ? pos : null;
  }

  private columnsOf(row: HTMLElement): HTMLElement[] {
    return Array.from(row.children).filter((child): child is HTMLElement => child.matches(CONTAINER));
  }

  /** Whether the pointer is between two columns drawn side by side, and which. */
  private gapAt(target: HTMLElement, x: number): Gap | null {
    if (!target.matches(COLUMN_ROW)) return null;
    const layout = this.layoutOf(target);
    if (layout === null) return null;
    const rects = this.columnsOf(target).map((column) => column.getBoundingClientRect());
    for (let left = 0; left + 1 < rects.length; left++) {
      const a = rects[left];
      const b = rects[left + 1];
      // Stacked columns (a narrow layout) have no gap to drag.
      if (b.left < a.right || b.top >= a.bottom) continue;
      if (x >= a.right && x <= b.left) return { row: target, layout, left };
    }
    return null;
  }

  private place(gap: Gap): void {
    const columns = this.columnsOf(gap.row);
    const a = columns[gap.left]?.getBoundingClientRect();
    const b = columns[gap.left + 1]?.getBoundingClientRect();
    if (!a || !b) return;
    const row = gap.row.getBoundingClientRect();
    const style = this.handle.style;
    style.left = `${(a.right + b.left) / 2 - HANDLE_WIDTH / 2 + window.scrollX}px`;
    style.top = `${row.top + window.scrollY}px`;
    style.width = `${HANDLE_WIDTH}px`;
    style.height = `${row.height}px`;
    this.handle.hidden = false;
  }

  private hover(event: MouseEvent): void {
    if (this.dragging) return;
    const gap = this.view.editable ? this.gapAt(event.target as HTMLElement, event.clientX) : null;
    if (!gap) {
      this.hide();
      return;
    }
    this.gap = gap;
    this.place(gap);
  }

  private startDrag(event: PointerEvent): void {
    const gap = this.gap;
    if (event.button !== 0 || !gap || !this.view.editable) return;
    const columns = layoutColumns(this.view.state.doc, gap.layout);
    if (!columns) return;
    event.preventDefault();
    this.handle.setPointerCapture(event.pointerId);
    this.dragging = true;
    const startX = event.clientX;
    const layoutWidth = gap.row.getBoundingClientRect().width;
    let moved = false;
    let weights: [number, number] | null = null;
    const move = (e: PointerEvent): void => {
      const travel = e.clientX - startX;
      if (!moved && Math.abs(travel) < DRAG_THRESHOLD) return;
      moved = true;
      weights = resizedNeighbours(columns.widths, gap.left, travel, layoutWidth);
      const widths = columns.widths.slice();
      widths[gap.left] = weights[0];
      widths[gap.left + 1] = weights[1];
      // The preview follows the layout through changes from elsewhere; when it goes, so does the drag's result.
      const layout = columnPreview(this.view.state)?.layout ?? gap.layout;
      this.view.dispatch(previewColumnWidths(this.view.state.tr, { layout, widths }));
      this.place(gap);
    };
    const finish = (store: boolean): void => {
      this.handle.removeEventListener('pointermove', move);
      this.handle.removeEventListener('pointerup', up);
      this.handle.removeEventListener('pointercancel', cancel);
      this.handle.removeEventListener('lostpointercapture', cancel);
      document.removeEventListener('keydown', escape, true);
      this.dragging = false;
      this.cancelDrag = null;
      if (this.handle.hasPointerCapture(event.pointerId)) this.handle.releasePointerCapture(event.pointerId);
      if (!moved || this.view.isDestroyed) return;
      const preview = columnPreview(this.view.state);
      const stored = store && preview && weights ? setNeighbourWidths(this.view.state, preview.layout, gap.left, weights) : null;
      this.view.dispatch(previewColumnWidths(stored ?? this.view.state.tr, null));
      this.place(gap);
    };
    const up = (): void => finish(true);
    const cancel = (): void => finish(false);
    const escape = (e: KeyboardEvent): void => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    };
    this.handle.addEventListener('pointermove', move);
    this.handle.addEventListener('pointerup', up);
    this.handle.addEventListener('pointercancel', cancel);
    this.handle.addEventListener('lostpointercapture', cancel);
    document.addEventListener('keydown', escape, true);
    this.cancelDrag = cancel;
  }

  private evenOut(): void {
    if (!this.gap || !this.view.editable) return;
    const tr = evenOutNeighbours(this.view.state, this.gap.layout, this.gap.left);
    if (!tr) return;
    this.view.dispatch(tr);
    this.place(this.gap);
  }

  private clickBelowColumn(event: MouseEvent): void {
    if (event.button !== 0 || !this.view.editable) return;
    const target = event.target as HTMLElement;
    const blocks = target.matches(COLUMN_BLOCKS) ? target : (target.querySelector<HTMLElement>(`:scope > ${COLUMN_BLOCKS}`) ?? null);
    const column = blocks?.parentElement;
    if (!blocks || !column || (target !== blocks && target !== column)) return;
    const last = blocks.lastElementChild;
    if (!last || event.clientY <= last.getBoundingClientRect().bottom) return;
    const pos = containerPos(this.view, column);
    const tr = pos === null ? null : caretAtColumnEnd(this.view.state, pos);
    if (!tr) return;
    event.preventDefault();
    event.stopPropagation();
    this.view.focus();
    this.view.dispatch(tr.scrollIntoView());
  }
}
