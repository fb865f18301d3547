// The slash menu: opens when "/" is typed at the start of a text block or after a space, follows the query typed
// after it, and inserts the chosen block. Not in code blocks or table cells.

import type { EditorView } from '@tiptap/pm/view';
import type { Transaction } from '@tiptap/pm/state';
import { flatItems, searchSlashItems, type SlashContext, type SlashItem } from './slash-items';
import { readSlashRecent, recordSlashRecent } from './stored-choices';
import { slashItemTransaction } from './slash-actions';
import { MenuList } from './menu-list';
import { CaretPopup } from './caret-popup';

/** Once the results are empty, this many more characters close the menu. */
const CHARACTERS_AFTER_EMPTY = 3;

interface OpenMenu {
  /** Position of the "/". */
  from: number;
  query: string;
  items: SlashItem[];
  emptyAtLength: number | null;
}

export interface SlashMenuOptions {
  context?: () => Omit<SlashContext, 'recent' | 'inColumn'>;
  /** The page's canvas frames with the page they belong to, for frame items. */
  frames?: () => { pageId: string; titles: Record<string, string> };
  /** Carries out the items that need the host: "ai", "database", "board", "database-page". */
  hostItem?: (id: string, view: EditorView) => void | Promise<void>;
  /** Told as an item is applied. */
  onChosen?: (id: string) => void;
}

function insideColumn(view: EditorView): boolean {
  const $from = view.state.selection.$from;
  for (let depth = $from.depth; depth > 0; depth--) {
    const node = $from.node(depth);
    if (node.type.name === 'blockContainer' && node.child(0).type.name === 'column') return true;
  }
  return false;
}

export class SlashMenu {
  private open: OpenMenu | null = null;
  private readonly popup: CaretPopup;
  private readonly list: MenuList;

  constructor(
    private readonly view: EditorView,
    private readonly options: SlashMenuOptions = {},
  ) {
    this.popup = new CaretPopup(view, { className: 'slash-menu', role: 'listbox', label: 'Insert a block' });
    this.list = new MenuList(this.popup.element, (index) => this.choose(index), (id) => this.popup.setActive(id));
  }

  destroy(): void {
    this.popup.destroy();
  }

  /** The "/" and query before the caret, when the caret may open the menu. */
  private triggerBeforeCaret(): { from: number; query: string } | null {
    const { selection } = this.view.state;
    if (!selection.empty) return null;
    const $from = selection.$from;
    const parent = $from.parent;
    if (!parent.isTextblock || parent.type.spec.code || parent.type.name === 'tableCell') return null;
    const before = parent.textBetween(0, $from.parentOffset, undefined, '\ufffc');
    const slash = before.lastIndexOf('/');
    if (slash < 0 || (slash > 0 && !/\s/.test(before[slash - 1]))) return null;
    const query = before.slice(slash + 1);
    if (query.startsWith(' ') || query.includes('\n')) return null;
    return { from: $from.start() + slash, query };
  }

  afterUpdate(tr: Transaction): void {
    const found = this.triggerBeforeCaret();
    if (!found) return this.close();
    if (!this.open) {
      // Opens only as the "/" is typed, not when the caret wanders into old text.
      const typedSlash = tr.docChanged && found.query === '' ;
      if (!typedSlash) return;
      this.open = { from: found.from, query: '', items: [], emptyAtLength: null };
    } else if (found.from !== this.open.from) return this.close();
    this.search(found.query);
  }

  private search(query: string): void {
    const open = this.open!;
    const frames = this.options.frames?.();
    const context: SlashContext = {
      ...(this.options.context?.() ?? {}),
      recent: readSlashRecent(),
      inColumn: insideColumn(this.view),
      frames: frames ? Object.entries(frames.titles).map(([id, title]) => ({ id, title })) : [],
    };
    const sections = searchSlashItems(query, context);
    const items = flatItems(sections);
    if (items.length === 0) {
      open.emptyAtLength ??= query.length;
      if (query.length >= open.emptyAtLength + CHARACTERS_AFTER_EMPTY) return this.close();
    } else open.emptyAtLength = null;
    open.query = query;
    open.items = items;
    this.render(sections);
  }

  private render(sections: ReturnType<typeof searchSlashItems>): void {
    const open = this.open!;
    this.list.show(
      sections.map((section) => ({ title: section.title, options: section.items.map((item) => ({ id: item.id, label: item.label, hint: item.hint })) })),
      'No results',
    );
    this.popup.showAt(open.from);
    this.popup.setActive(this.list.size > 0 ? this.list.activeOptionId : null);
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
    const item = open?.items[index];
    if (!open || !item) return;
    const to = open.from + 1 + open.query.length;
    this.close();
    const tr = slashItemTransaction(this.view.state, item.id, open.from, to, this.options.frames?.());
    if (!tr) {
      // Items the host carries out (Ask AI, new databases) get the query removed and the rest is theirs.
      if (!this.options.hostItem) return;
      this.view.dispatch(this.view.state.tr.delete(open.from, to));
      recordSlashRecent(item.id);
      void this.options.hostItem(item.id, this.view);
      return;
    }
    recordSlashRecent(item.id);
    // Before the change, so that a menu the change opens already knows what opened it.
    this.options.onChosen?.(item.id);
    this.view.dispatch(tr.scrollIntoView());
    this.view.focus();
  }

  close(): void {
    this.open = null;
    this.popup.hide();
  }
}
