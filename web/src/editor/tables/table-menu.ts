// The row, column and cell menus opened at a table grip: a search field over the items, the colour grids, and
// keys that walk them. Every item runs through the table runner, so it is one undo step or a notice.

import type { EditorView } from '@tiptap/pm/view';
import { CellSelection } from '@tiptap/pm/tables';
import { COLOR_NAMES, type ColorName } from '../schema';
import { capitalised, swatchGrid } from '../menus/color-palette';
import {
  clearContents,
  deleteLines,
  duplicateLines,
  insertLine,
  mergeSelectedCells,
  setTableColor,
  splitMergedCell,
  toggleHeader,
  type ColorKind,
  type TableEdit,
} from './commands';
import { readColors, selectionRect } from './grid';
import { isApple } from '../../ui/apple-platform';
import type { TableRunner } from './runner';

export type TableMenuKind = 'row' | 'column' | 'cell';

const FADE_MS = 130;

export interface TableMenuItem {
  label: string;
  edit?: TableEdit;
  checked?: boolean;
  hint?: string;
  destructive?: boolean;
  /** Opens the colour grids instead of running. */
  color?: true;
  separatorBefore?: boolean;
}

/** The items of a menu for the current selection, in menu order. */
export function tableMenuItems(view: EditorView, kind: TableMenuKind): TableMenuItem[] {
  const rect = selectionRect(view.state.selection);
  if (!rect) return [];
  if (kind === 'cell') {
    const cells = rect.map.cellsInRect(rect).length;
    const one = rect.table.nodeAt(rect.map.map[rect.top * rect.map.width + rect.left]);
    const merged = cells === 1 && one !== null && (one.attrs.colspan > 1 || one.attrs.rowspan > 1);
    return [
      { label: 'Color', color: true },
      ...(cells > 1 ? [{ label: 'Merge cells', edit: mergeSelectedCells }] : []),
      ...(merged ? [{ label: 'Split cell', edit: splitMergedCell }] : []),
      { label: 'Clear contents', edit: clearContents },
    ];
  }
  const items: TableMenuItem[] = [];
  const header = kind === 'row' ? 'headerRow' : 'headerColumn';
  if ((kind === 'row' ? rect.top : rect.left) === 0) {
    items.push({ label: kind === 'row' ? 'Header row' : 'Header column', edit: toggleHeader(header), checked: Boolean(rect.table.attrs[header]) });
  }
  items.push({ label: 'Color', color: true });
  if (kind === 'row') {
    items.push({ label: 'Insert above', edit: insertLine('row', 'before') }, { label: 'Insert below', edit: insertLine('row', 'after') });
  } else {
    items.push({ label: 'Insert left', edit: insertLine('column', 'before') }, { label: 'Insert right', edit: insertLine('column', 'after') });
  }
  items.push(
    { label: 'Duplicate', edit: duplicateLines, hint: isApple() ? '⌘D' : 'Ctrl+D' },
    { label: 'Clear contents', edit: clearContents },
    { label: 'Delete', edit: deleteLines(kind), destructive: true, separatorBefore: true },
  );
  return items;
}

/** The colour now in effect for the menu's selection, "default" when none. */
export function currentColor(view: EditorView, kind: TableMenuKind, which: ColorKind): ColorName {
  const rect = selectionRect(view.state.selection);
  if (!rect) return 'default';
  let value: unknown = null;
  if (kind === 'column') value = readColors(rect.table)[rect.left]?.[which];
  else if (kind === 'row') value = rect.table.child(rect.top).attrs[which === 'text' ? 'textColor' : 'backgroundColor'];
  else {
    const cell = rect.table.nodeAt(rect.map.map[rect.top * rect.map.width + rect.left]);
    value = cell?.attrs[which === 'text' ? 'textColor' : 'backgroundColor'];
  }
  return (COLOR_NAMES as readonly string[]).includes(value as string) ? (value as ColorName) : 'default';
}

export class TableMenu {
  readonly element: HTMLDivElement;
  private kind: TableMenuKind = 'row';
  private highlighted = 0;
  private buttons: HTMLButtonElement[] = [];
  private readonly search: HTMLInputElement;
  private readonly list: HTMLDivElement;
  private readonly grids: HTMLDivElement;
  private readonly onOutside = (event: PointerEvent): void => {
    if (!this.element.contains(event.target as Node)) this.close(false);
  };

  constructor(
    private readonly view: EditorView,
    private readonly runner: TableRunner,
  ) {
    this.element = document.createElement('div');
    this.element.className = 'editor-menu table-menu';
    this.element.setAttribute('role', 'menu');
    this.element.hidden = true;
    this.search = document.createElement('input');
    this.search.className = 'block-menu-filter';
    this.search.placeholder = 'Search actions...';
    this.search.setAttribute('aria-label', 'Search actions');
    this.search.addEventListener('input', () => this.render());
    this.list = document.createElement('div');
    this.grids = document.createElement('div');
    this.grids.className = 'table-menu-colors';
    this.grids.hidden = true;
    this.element.append(this.search, this.list, this.grids);
    this.element.addEventListener('keydown', (event) => this.keyDown(event));
    document.body.appendChild(this.element);
  }

  get isOpen(): boolean {
    return !this.element.hidden && !this.element.classList.contains('closing');
  }

  open(kind: TableMenuKind, anchor: DOMRect): void {
    this.kind = kind;
    this.element.classList.remove('closing');
    this.element.setAttribute('aria-label', capitalised(kind) + ' menu');
    this.search.value = '';
    this.grids.hidden = true;
    this.highlighted = 0;
    this.render();
    this.element.style.left = `${anchor.left}px`;
    this.element.style.top = `${anchor.bottom + 4}px`;
    this.element.hidden = false;
    this.search.focus();
    document.addEventListener('pointerdown', this.onOutside, true);
  }

  close(refocus = true): void {
    document.removeEventListener('pointerdown', this.onOutside, true);
    if (this.element.hidden) return;
    this.element.classList.add('closing');
    setTimeout(() => {
      if (this.element.classList.contains('closing')) {
        this.element.hidden = true;
        this.element.classList.remove('closing');
      }
    }, FADE_MS);
    if (refocus) this.view.focus();
  }

  destroy(): void {
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.element.remove();
  }

  private render(): void {
    const query = this.search.value.trim().toLowerCase();
    const items = tableMenuItems(this.view, this.kind).filter((item) => item.label.toLowerCase().includes(query));
    this.buttons = [];
    const children: HTMLElement[] = [];
    for (const item of items) {
      if (item.separatorBefore && query === '') children.push(Object.assign(document.createElement('div'), { className: 'editor-menu-separator', role: 'separator' }));
      const button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('role', item.checked === undefined ? 'menuitem' : 'menuitemcheckbox');
      if (item.checked !== undefined) button.setAttribute('aria-checked', String(item.checked));
      button.setAttribute('aria-label', item.label);
      button.textContent = (item.checked ? '✓ ' : '') + item.label;
      if (item.destructive) button.classList.add('destructive');
      if (item.hint) {
        const hint = document.createElement('span');
        hint.className = 'editor-menu-hint';
        hint.textContent = ' ' + item.hint;
        button.appendChild(hint);
      }
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => this.choose(item));
      this.buttons.push(button);
      children.push(button);
    }
    this.list.replaceChildren(...children);
    this.highlighted = Math.min(this.highlighted, Math.max(0, this.buttons.length - 1));
    this.paintHighlight();
  }

  private paintHighlight(): void {
    this.buttons.forEach((button, index) => button.classList.toggle('highlighted', index === this.highlighted));
  }

  private choose(item: TableMenuItem): void {
    if (item.color) {
      this.openGrids();
      return;
    }
    if (item.edit) this.runner.run(item.edit)(this.view.state, this.view.dispatch);
    this.close();
  }

  private openGrids(): void {
    const sections = (['text', 'background'] as const).map((which) => {
      const section = swatchGrid(which === 'text' ? 'Text color' : 'Background', which, (color) => {
        this.runner.run(setTableColor(this.kind, which, color))(this.view.state, this.view.dispatch);
        this.close();
      });
      section.querySelector(`[data-color="${currentColor(this.view, this.kind, which)}"]`)?.setAttribute('aria-current', 'true');
      return section;
    });
    this.grids.replaceChildren(...sections);
    this.grids.hidden = false;
    this.grids.querySelector<HTMLButtonElement>('button')?.focus();
  }

  private closeGrids(): void {
    this.grids.hidden = true;
    this.search.focus();
  }

  private keyDown(event: KeyboardEvent): void {
    if (!this.grids.hidden && this.grids.contains(event.target as Node)) {
      this.gridKey(event);
      return;
    }
    const count = this.buttons.length;
    if (event.key === 'Escape') this.close();
    else if (event.key === 'ArrowDown' && count > 0) this.highlighted = (this.highlighted + 1) % count;
    else if (event.key === 'ArrowUp' && count > 0) this.highlighted = (this.highlighted - 1 + count) % count;
    else if ((event.key === 'Enter' || event.key === 'ArrowRight') && count > 0) {
      const label = this.buttons[this.highlighted].getAttribute('aria-label');
      const item = tableMenuItems(this.view, this.kind).find((entry) => entry.label === label);
      if (item && (event.key === 'Enter' || item.color)) this.choose(item);
      else return;
    } else return;
    event.preventDefault();
    this.paintHighlight();
  }

  private gridKey(event: KeyboardEvent): void {
    const swatches = [...this.grids.querySelectorAll<HTMLButtonElement>('.color-swatch')];
    const at = swatches.indexOf(document.activeElement as HTMLButtonElement);
    const perGrid = COLOR_NAMES.length;
    const inGrid = at % perGrid;
    let next: number | null = null;
    if (event.key === 'Escape') {
      event.preventDefault();
      this.closeGrids();
      return;
    }
    if (event.key === 'ArrowLeft') {
      if (inGrid % 5 === 0) {
        event.preventDefault();
        this.closeGrids();
        return;
      }
      next = at - 1;
    } else if (event.key === 'ArrowRight') next = at + 1;
    else if (event.key === 'ArrowDown') next = at + 5;
    else if (event.key === 'ArrowUp') next = at - 5;
    else if (event.key === 'Enter') {
      event.preventDefault();
      swatches[at]?.click();
      return;
    }
    if (next === null) return;
    event.preventDefault();
    swatches[Math.max(0, Math.min(swatches.length - 1, next))]?.focus();
  }
}

/** Whether the selection is a single row (column) selection covering `index`. */
export function lineSelected(view: EditorView, axis: 'row' | 'column', index: number): boolean {
  const selection = view.state.selection;
  if (!(selection instanceof CellSelection)) return false;
  if (axis === 'row' ? !selection.isRowSelection() : !selection.isColSelection()) return false;
  const rect = selectionRect(selection);
  if (!rect) return false;
  return axis === 'row' ? index >= rect.top && index < rect.bottom : index >= rect.left && index < rect.right;
}
