// The grips and add bars over the table under the pointer (the caret's table on a touch screen), drawn in the
// page's top layer: a press on a grip selects its row or column and opens its menu, a drag moves rows or columns;
// the bars add one row or column on a click, and follow a drag with the count as one undo step.

import type { EditorView } from '@tiptap/pm/view';
import { CellSelection, cellAround } from '@tiptap/pm/tables';
import { limitMessage, moveLines, resizeTable, runTableEdit } from './commands';
import { coarsePointer } from '../core/coarse-pointer';
import { pageHoldsTable, selectionRect, tableAround, tableAt, type Axis } from './grid';
import type { TableRunner } from './runner';
import { TableMenu, lineSelected, type TableMenuKind } from './table-menu';

/** The pointer keeps its table while it stays this close to the table's box. */
const KEEP_DISTANCE = 28;
const DRAG_START = 4;
const LEAST_VISIBLE_COLUMN = 12;
const LEAST_STEP = 8;

export const ADD_ROW_TIP = 'Click to add a row, drag to add or remove rows';
export const ADD_COLUMN_TIP = 'Click to add a column, drag to add or remove columns';

interface Followed {
  pos: number;
  element: HTMLElement;
  row: number;
  column: number;
}

function button(className: string, label: string): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = 'table-grip ' + className;
  element.setAttribute('aria-label', label);
  element.hidden = true;
  element.tabIndex = -1;
  return element;
}

/** Column edges in the viewport, from the cells that start or end at each boundary. */
function columnEdges(view: EditorView, pos: number): number[] {
  const at = tableAt(view.state.doc, pos);
  if (!at) return [];
  const edges = new Array<number>(at.map.width + 1).fill(NaN);
  const seen = new Set<number>();
  for (const offset of at.map.map) {
    if (seen.has(offset)) continue;
    seen.add(offset);
    const dom = view.nodeDOM(pos + 1 + offset);
    if (!(dom instanceof HTMLElement)) continue;
    const box = dom.getBoundingClientRect();
    const rect = at.map.findCell(offset);
    if (Number.isNaN(edges[rect.left])) edges[rect.left] = box.left;
    if (Number.isNaN(edges[rect.right])) edges[rect.right] = box.right;
  }
  return edges;
}

function rowEdges(view: EditorView, element: HTMLElement): number[] {
  const rows = [...element.querySelectorAll<HTMLTableRowElement>(':scope > table > tbody > tr')];
  if (rows.length === 0) return [];
  return [rows[0].getBoundingClientRect().top, ...rows.map((row) => row.getBoundingClientRect().bottom)];
}

/** The boundary index nearest to `coordinate` among `edges`. */
const nearestBoundary = (edges: readonly number[], coordinate: number): number => {
  let best = 0;
  edges.forEach((edge, index) => {
    if (Math.abs(edge - coordinate) < Math.abs(edges[best] - coordinate)) best = index;
  });
  return best;
};

export class TableGrips {
  private followed: Followed | null = null;
  private frame = 0;
  private readonly columnGrip = button('table-column-grip', 'Column options');
  private readonly rowGrip = button('table-row-grip', 'Row options');
  private readonly cellGrip = button('table-cell-grip', 'Cell options');
  private readonly addRow = button('table-add-row', 'Add row');
  private readonly addColumn = button('table-add-column', 'Add column');
  private readonly label = document.createElement('div');
  private readonly line = document.createElement('div');
  private readonly menu: TableMenu;
  private lastPointer: { x: number; y: number } | null = null;
  private readonly onPointerMove = (event: PointerEvent): void => {
    this.lastPointer = { x: event.clientX, y: event.clientY };
    this.schedule();
  };
  private readonly onChange = (): void => this.schedule();

  constructor(
    private readonly view: EditorView,
    private readonly runner: TableRunner,
  ) {
    this.menu = new TableMenu(view, runner);
    this.addRow.title = ADD_ROW_TIP;
    this.addColumn.title = ADD_COLUMN_TIP;
    this.label.className = 'table-drag-label';
    this.label.hidden = true;
    this.line.className = 'table-drop-line';
    this.line.hidden = true;
    document.body.append(this.columnGrip, this.rowGrip, this.cellGrip, this.addRow, this.addColumn, this.label, this.line);
    for (const [grip, axis] of [
      [this.columnGrip, 'column'],
      [this.rowGrip, 'row'],
    ] as const) {
      grip.addEventListener('mousedown', (event) => event.preventDefault());
      grip.addEventListener('pointerdown', (event) => this.gripPress(event, axis));
    }
    this.cellGrip.addEventListener('mousedown', (event) => event.preventDefault());
    this.cellGrip.addEventListener('click', () => this.menu.open('cell', this.cellGrip.getBoundingClientRect()));
    for (const [bar, axis] of [
      [this.addRow, 'row'],
      [this.addColumn, 'column'],
    ] as const) {
      bar.addEventListener('mousedown', (event) => event.preventDefault());
      bar.addEventListener('pointerdown', (event) => this.barPress(event, axis));
    }
    document.addEventListener('pointermove', this.onPointerMove, { passive: true });
    window.addEventListener('scroll', this.onChange, true);
    window.addEventListener('resize', this.onChange);
  }

  update(): void {
    this.schedule();
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    document.removeEventListener('pointermove', this.onPointerMove);
    window.removeEventListener('scroll', this.onChange, true);
    window.removeEventListener('resize', this.onChange);
    for (const element of [this.columnGrip, this.rowGrip, this.cellGrip, this.addRow, this.addColumn, this.label, this.line]) element.remove();
    this.menu.destroy();
  }

  private schedule(): void {
    // Typing, scrolling and pointer moves on a page without tables have nothing to follow or take away.
    if (this.frame || (!this.followed && !pageHoldsTable(this.view.state))) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.refresh();
    });
  }

  private hideAll(): void {
    // Written only when shown: each write makes the browser restyle before the next frame.
    for (const element of [this.columnGrip, this.rowGrip, this.cellGrip, this.addRow, this.addColumn]) if (!element.hidden) element.hidden = true;
  }

  /** The table to follow: under the pointer, kept near its box; the caret's on a touch screen. */
  private findTable(): Followed | null {
    const state = this.view.state;
    if (coarsePointer()) {
      const at = tableAround(state.selection.$head);
      const rect = selectionRect(state.selection);
      const element = at && this.view.nodeDOM(at.pos);
      if (!at || !rect || !(element instanceof HTMLElement)) return null;
      return { pos: at.pos, element, row: rect.top, column: rect.left };
    }
    const pointer = this.lastPointer;
    if (!pointer) return null;
    const target = document.elementFromPoint(pointer.x, pointer.y);
    const overTable = target instanceof Element && this.view.dom.contains(target) ? target.closest<HTMLElement>('[data-content-type="table"]') : null;
    let element = overTable;
    if (!element && this.followed && this.followed.element.isConnected && !this.menu.isOpen) {
      const box = this.followed.element.getBoundingClientRect();
      const near = pointer.x > box.left - KEEP_DISTANCE && pointer.x < box.right + KEEP_DISTANCE && pointer.y > box.top - KEEP_DISTANCE && pointer.y < box.bottom + KEEP_DISTANCE;
      if (near) element = this.followed.element;
    }
    if (!element) return this.menu.isOpen ? this.followed : null;
    let pos: number;
    try {
      pos = this.view.posAtDOM(element, 0) - 1;
    } catch {
      return null;
    }
    const at = tableAt(state.doc, pos);
    if (!at) return null;
    let row = this.followed?.pos === pos ? this.followed.row : 0;
    let column = this.followed?.pos === pos ? this.followed.column : 0;
    const cellElement = target instanceof Element ? target.closest('td') : null;
    if (cellElement && element.contains(cellElement)) {
      const $cell = cellAround(state.doc.resolve(this.view.posAtDOM(cellElement, 0)));
      if ($cell) {
        const rect = at.map.findCell($cell.pos - pos - 1);
        row = rect.top;
        column = rect.left;
      }
    }
    return { pos, element, row, column };
  }

  private refresh(): void {
    if (!this.view.editable || this.dragging) {
      if (!this.dragging) this.hideAll();
      return;
    }
    const followed = this.findTable();
    this.followed = followed;
    if (!followed) {
      this.hideAll();
      return;
    }
    const box = followed.element.getBoundingClientRect();
    const columns = columnEdges(this.view, followed.pos);
    const rows = rowEdges(this.view, followed.element);
    const left = columns[followed.column];
    const right = columns[followed.column + 1];
    const visibleLeft = Math.max(left, box.left);
    const visibleRight = Math.min(right, box.right);
    const place = (element: HTMLElement, x: number, y: number, width?: number, height?: number): void => {
      element.hidden = false;
      element.style.left = `${x}px`;
      element.style.top = `${y}px`;
      if (width !== undefined) element.style.width = `${width}px`;
      if (height !== undefined) element.style.height = `${height}px`;
    };
    if (visibleRight - visibleLeft >= LEAST_VISIBLE_COLUMN) {
      place(this.columnGrip, (visibleLeft + visibleRight) / 2 - 12, box.top - 14, 24, 12);
    } else this.columnGrip.hidden = true;
    if (rows.length > followed.row + 1) place(this.rowGrip, box.left - 14, (rows[followed.row] + rows[followed.row + 1]) / 2 - 12, 12, 24);
    this.columnGrip.classList.toggle('active', lineSelected(this.view, 'column', followed.column));
    this.rowGrip.classList.toggle('active', lineSelected(this.view, 'row', followed.row));
    const selection = this.view.state.selection;
    const rect = selectionRect(selection);
    if (selection instanceof CellSelection && rect && rect.pos === followed.pos && columns[rect.right] !== undefined) {
      place(this.cellGrip, columns[rect.right] - 8, rows[rect.top] - 8, 16, 16);
    } else this.cellGrip.hidden = true;
    if (coarsePointer()) {
      this.addRow.hidden = true;
      this.addColumn.hidden = true;
    } else {
      const tableBox = (followed.element.querySelector('table') ?? followed.element).getBoundingClientRect();
      const width = Math.min(tableBox.width, box.width);
      place(this.addRow, tableBox.left, tableBox.bottom + 2, width, 14);
      place(this.addColumn, Math.min(tableBox.right, box.right) + 2, tableBox.top, 14, tableBox.height);
    }
  }

  private dragging = false;

  private gripPress(event: PointerEvent, axis: Axis): void {
    if (event.button !== 0 || !this.followed) return;
    event.preventDefault();
    const followed = this.followed;
    const index = axis === 'row' ? followed.row : followed.column;
    const grip = axis === 'row' ? this.rowGrip : this.columnGrip;
    const start = { x: event.clientX, y: event.clientY };
    const selectedRange = (): [number, number] => {
      const rect = selectionRect(this.view.state.selection);
      if (rect && rect.pos === followed.pos && lineSelected(this.view, axis, index)) {
        return axis === 'row' ? [rect.top, rect.bottom] : [rect.left, rect.right];
      }
      return [index, index + 1];
    };
    let range: [number, number] | null = null;
    let target = -1;
    grip.setPointerCapture?.(event.pointerId);
    const move = (e: PointerEvent): void => {
      if (!range && Math.hypot(e.clientX - start.x, e.clientY - start.y) < DRAG_START) return;
      if (!range) {
        range = selectedRange();
        this.dragging = true;
        const count = range[1] - range[0];
        this.label.textContent = `${count} ${axis}${count > 1 ? 's' : ''}`;
        this.label.hidden = false;
      }
      this.label.style.left = `${e.clientX + 10}px`;
      this.label.style.top = `${e.clientY + 10}px`;
      const edges = axis === 'row' ? rowEdges(this.view, followed.element) : columnEdges(this.view, followed.pos);
      target = nearestBoundary(edges, axis === 'row' ? e.clientY : e.clientX);
      const box = followed.element.getBoundingClientRect();
      this.line.hidden = false;
      if (axis === 'row') Object.assign(this.line.style, { left: `${box.left}px`, top: `${edges[target] - 1}px`, width: `${box.width}px`, height: '2px' });
      else Object.assign(this.line.style, { left: `${edges[target] - 1}px`, top: `${box.top}px`, width: '2px', height: `${box.height}px` });
    };
    const finish = (cancelled: boolean): void => {
      grip.removeEventListener('pointermove', move);
      grip.removeEventListener('pointerup', up);
      grip.removeEventListener('pointercancel', cancel);
      this.label.hidden = true;
      this.line.hidden = true;
      this.dragging = false;
      if (cancelled) return;
      if (range) {
        if (target >= 0) this.runner.run(moveLines(followed.pos, axis, range[0], range[1], target))(this.view.state, this.view.dispatch);
        this.view.focus();
        return;
      }
      this.selectLine(followed.pos, axis, index);
      this.menu.open(axis as TableMenuKind, grip.getBoundingClientRect());
    };
    const up = (): void => finish(false);
    const cancel = (): void => finish(true);
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', up);
    grip.addEventListener('pointercancel', cancel);
  }

  private selectLine(pos: number, axis: Axis, index: number): void {
    const at = tableAt(this.view.state.doc, pos);
    if (!at) return;
    const { map } = at;
    const cell = (row: number, column: number) => this.view.state.doc.resolve(pos + 1 + map.map[row * map.width + column]);
    const selection =
      axis === 'row'
        ? CellSelection.rowSelection(cell(index, 0), cell(index, map.width - 1))
        : CellSelection.colSelection(cell(0, index), cell(map.height - 1, index));
    this.view.dispatch(this.view.state.tr.setSelection(selection));
  }

  /** A click adds one row (column); a drag follows the pointer in steps, the whole drag one undo step. */
  private barPress(event: PointerEvent, axis: Axis): void {
    if (event.button !== 0 || !this.followed) return;
    event.preventDefault();
    const followed = this.followed;
    const bar = axis === 'row' ? this.addRow : this.addColumn;
    const at = tableAt(this.view.state.doc, followed.pos);
    if (!at) return;
    const startCount = axis === 'row' ? at.map.height : at.map.width;
    const tableBox = (followed.element.querySelector('table') ?? followed.element).getBoundingClientRect();
    const step = Math.max(LEAST_STEP, (axis === 'row' ? tableBox.height : tableBox.width) / startCount);
    const start = axis === 'row' ? event.clientY : event.clientX;
    let dragging = false;
    let told = false;
    let release: (() => void) | null = null;
    bar.setPointerCapture?.(event.pointerId);
    const resize = (count: number): void => {
      runTableEdit(this.view.state, this.view.dispatch, (tr) => {
        const { limited } = resizeTable(tr, followed.pos, axis, count);
        if (limited && !told) {
          told = true;
          this.runner.notice(limitMessage(axis));
        }
        return tr.docChanged;
      });
    };
    const move = (e: PointerEvent): void => {
      const travel = (axis === 'row' ? e.clientY : e.clientX) - start;
      if (!dragging && Math.abs(travel) < DRAG_START) return;
      if (!dragging) {
        dragging = true;
        this.dragging = true;
        this.runner.boundary();
      }
      resize(startCount + Math.trunc(travel / step));
      // The window widens only after the drag's first change, which starts a step of its own.
      release ??= this.runner.holdOpen();
    };
    const finish = (cancelled: boolean): void => {
      bar.removeEventListener('pointermove', move);
      bar.removeEventListener('pointerup', up);
      bar.removeEventListener('pointercancel', cancel);
      this.dragging = false;
      release?.();
      if (dragging) this.runner.boundary();
      else if (!cancelled) {
        this.runner.boundary();
        resize(startCount + 1);
        this.runner.boundary();
      }
      this.schedule();
    };
    const up = (): void => finish(false);
    const cancel = (): void => finish(true);
    bar.addEventListener('pointermove', move);
    bar.addEventListener('pointerup', up);
    bar.addEventListener('pointercancel', cancel);
  }
}
