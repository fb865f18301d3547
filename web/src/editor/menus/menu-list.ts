// The list of options inside a menu whose focus stays elsewhere (the editor, a filter field): its drawing (icon,
// label with a second line, hint; sections under titles) and its keys (arrows walk it, Enter or Tab choose), the
// highlighted option marked with aria-selected and kept in view inside the list, and told by its id to the
// element that keeps the focus (aria-activedescendant).

import { menuElementId } from './caret-popup';

export interface ListOption {
  label: string;
  hint?: string;
  /** Shown before the label (a page's icon). */
  icon?: string;
  /** A second line under the label. */
  detail?: string;
  /** Kept on the option as data-item-id. */
  id?: string;
}

export interface ListSection {
  /** Sections with a title are drawn as a group under it. */
  title?: string;
  options: ListOption[];
}

function span(className: string, text: string): HTMLSpanElement {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function optionElement(entry: ListOption, id: string, selected: boolean, choose: () => void): HTMLElement {
  const option = document.createElement('div');
  option.id = id;
  option.setAttribute('role', 'option');
  option.setAttribute('aria-selected', String(selected));
  if (entry.id !== undefined) option.dataset.itemId = entry.id;
  if (entry.icon) option.appendChild(span('editor-menu-icon', entry.icon));
  const text = document.createElement('span');
  text.className = 'editor-menu-text';
  text.appendChild(span('editor-menu-label', entry.label));
  if (entry.detail) text.appendChild(span('editor-menu-detail', entry.detail));
  option.appendChild(text);
  if (entry.hint) option.appendChild(span('editor-menu-hint', entry.hint));
  option.addEventListener('click', choose);
  return option;
}

export class MenuList {
  /** The highlighted option, counted over all sections. */
  active = 0;
  private count = 0;

  constructor(
    readonly element: HTMLElement,
    private readonly choose: (index: number) => void,
    /** Told the id of the highlighted option whenever it changes, null while none is shown. */
    private readonly onActive: (optionId: string | null) => void = () => {},
  ) {
    if (!element.id) element.id = menuElementId('list');
  }

  private optionId(index: number): string {
    return `${this.element.id}-option-${index}`;
  }

  /** Draws the sections with the first option highlighted, or `emptyText` when there is none. */
  show(sections: readonly ListSection[], emptyText: string): void {
    this.active = 0;
    this.count = 0;
    this.element.replaceChildren();
    for (const section of sections) {
      let into: HTMLElement = this.element;
      if (section.title !== undefined) {
        into = document.createElement('div');
        into.setAttribute('role', 'group');
        into.setAttribute('aria-label', section.title);
        const title = document.createElement('div');
        title.className = 'editor-menu-title';
        title.textContent = section.title;
        into.appendChild(title);
        this.element.appendChild(into);
      }
      for (const entry of section.options) {
        const at = this.count++;
        into.appendChild(optionElement(entry, this.optionId(at), at === this.active, () => this.choose(at)));
      }
    }
    if (this.count === 0) this.status(emptyText);
    else this.onActive(this.optionId(this.active));
  }

  get size(): number {
    return this.count;
  }

  /** The id of the highlighted option while options are drawn, else null. */
  get activeOptionId(): string | null {
    const option = this.count > 0 ? this.element.querySelector<HTMLElement>(`#${CSS.escape(this.optionId(this.active))}`) : null;
    return option ? option.id : null;
  }

  /** A line of text in place of the options ("Searching…"); the keys still walk the options last shown. */
  status(text: string): void {
    const status = document.createElement('div');
    status.className = 'editor-menu-empty';
    status.textContent = text;
    this.element.replaceChildren(status);
    this.onActive(null);
  }

  /** Arrows move the highlight round the list, Enter and Tab choose it; true when the key was used. */
  keyDown(event: KeyboardEvent): boolean {
    if (this.count === 0) return false;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      this.active = (this.active + (event.key === 'ArrowDown' ? 1 : -1) + this.count) % this.count;
      const options = this.element.querySelectorAll<HTMLElement>('[role="option"]');
      options.forEach((option, i) => option.setAttribute('aria-selected', String(i === this.active)));
      const active = options[this.active];
      if (active) {
        this.keepInView(active);
        this.onActive(active.id);
      }
      return true;
    }
    if (event.key === 'Enter' || event.key === 'Tab') {
      this.choose(this.active);
      return true;
    }
    return false;
  }

  /** Scrolls the list, and only the list, so that the option is wholly inside it. */
  private keepInView(option: HTMLElement): void {
    const list = this.element;
    const top = option.getBoundingClientRect().top - list.getBoundingClientRect().top - list.clientTop + list.scrollTop;
    const bottom = top + option.offsetHeight;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  }
}
