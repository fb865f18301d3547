// A menu opened by typing a trigger ("[[", "@", ":") at the start of a text block or after a space, showing the
// entries for the query typed after it. A query that starts with a space closes it, and so do 3 more characters
// once the results are empty. Not in code blocks.

import type { EditorView } from '@tiptap/pm/view';
import type { Transaction } from '@tiptap/pm/state';
import { MenuList, type ListOption } from './menu-list';
import { CaretPopup } from './caret-popup';

/** An entry drawn as a list option; its `detail` says where a page sits ("Projects / Plans", "in Tasks"). */
export interface MenuEntry extends ListOption {
  key: string;
  /** Replaces the trigger and query (from..to) with what the entry stands for. */
  choose(view: EditorView, from: number, to: number): void | Promise<void>;
}

export interface TriggerMenuSpec {
  trigger: string;
  spaces: boolean;
  /** Read each time the menu opens: one menu may serve more than one purpose. */
  label: string | (() => string);
  emptyText: string | (() => string);
  /** Shorter queries show nothing yet. */
  minQuery?: number;
  onClose?: () => void;
  entries(query: string): MenuEntry[] | Promise<MenuEntry[]>;
}

const CHARACTERS_AFTER_EMPTY = 3;

const textOf = (text: string | (() => string)): string => (typeof text === 'function' ? text() : text);

interface Open {
  from: number;
  query: string;
  entries: MenuEntry[];
  emptyAtLength: number | null;
  request: number;
}

export class TriggerMenu {
  private open: Open | null = null;
  private requests = 0;
  private readonly popup: CaretPopup;
  private readonly list: MenuList;

  constructor(
    private readonly view: EditorView,
    private readonly spec: TriggerMenuSpec,
  ) {
    this.popup = new CaretPopup(view, { className: 'trigger-menu', role: 'listbox', label: textOf(spec.label) });
    this.list = new MenuList(this.popup.element, (index) => this.choose(index), (id) => this.popup.setActive(id));
  }

  get isOpen(): boolean {
    return this.open !== null;
  }

  destroy(): void {
    this.popup.destroy();
  }

  private triggerBeforeCaret(): { from: number; query: string } | null {
    const { selection } = this.view.state;
    if (!selection.empty) return null;
    const $from = selection.$from;
    const parent = $from.parent;
    if (!parent.isTextblock || parent.type.spec.code) return null;
    const before = parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
    const { trigger } = this.spec;
    const at = before.lastIndexOf(trigger);
    if (at < 0 || (at > 0 && !/\s/.test(before[at - 1]))) return null;
    const query = before.slice(at + trigger.length);
    if (query.startsWith(' ') || query.includes('\n') || (!this.spec.spaces && query.includes(' '))) return null;
    return { from: $from.start() + at, query };
  }

  afterUpdate(tr: Transaction): void {
    const found = this.triggerBeforeCaret();
    if (!found) return this.close();
    if (!this.open) {
      if (!(tr.docChanged && found.query === '')) return;
      this.open = { from: found.from, query: '', entries: [], emptyAtLength: null, request: 0 };
      this.popup.element.setAttribute('aria-label', textOf(this.spec.label));
    } else if (found.from !== this.open.from) return this.close();
    void this.search(found.query);
  }

  private async search(query: string): Promise<void> {
    const open = this.open!;
    const request = ++this.requests;
    open.request = request;
    open.query = query;
    if ([...query].length < (this.spec.minQuery ?? 0)) {
      this.popup.hide();
      return;
    }
    const pending = this.spec.entries(query);
    if (pending instanceof Promise) this.renderStatus('Searching…');
    const entries = await pending;
    // A later keystroke has asked again; its answer counts.
    if (this.open !== open || open.request !== request) return;
    if (entries.length === 0) {
      open.emptyAtLength ??= query.length;
      if (query.length >= open.emptyAtLength + CHARACTERS_AFTER_EMPTY) return this.close();
    } else open.emptyAtLength = null;
    open.entries = entries;
    this.render();
  }

  private place(): void {
    this.popup.showAt(this.open!.from);
    this.popup.setActive(this.list.activeOptionId);
  }

  private renderStatus(text: string): void {
    this.list.status(text);
    this.place();
  }

  private render(): void {
    const open = this.open!;
    this.list.show([{ options: open.entries }], textOf(this.spec.emptyText));
    this.place();
  }

  keyDown(event: KeyboardEvent): boolean {
    if (!this.open) return false;
    if (event.key === 'Escape') {
      this.close();
      return true;
    }
    return this.list.keyDown(event);
  }

  private choose(index: number): void {
    const open = this.open;
    const entry = open?.entries[index];
    if (!open || !entry) return;
    const to = open.from + this.spec.trigger.length + open.query.length;
    this.close();
    void entry.choose(this.view, open.from, to);
    this.view.focus();
  }

  close(): void {
    if (this.open) this.spec.onClose?.();
    this.open = null;
    this.requests++;
    this.popup.hide();
  }
}
