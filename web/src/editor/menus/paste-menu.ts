// After a lone web address is pasted: "Paste as" Link (keep it), Card (a bookmark block, its preview fetched by
// the host) or Cancel (the pasted address goes).

import type { EditorView } from '@tiptap/pm/view';
import type { Transaction } from '@tiptap/pm/state';
import { container, pageSchema } from '../schema';
import { pastedData } from '../core/clipboard-read';
import { isBookmarkAddress } from './link-address';
import { CaretPopup } from './caret-popup';
import { MenuList } from './menu-list';

export interface PasteMenuOptions {
  /** Fetches the card's title, description and images; without it the card shows the address alone. */
  fetchPreview?: (url: string, blockId: string) => void;
}

type Choice = 'link' | 'card' | 'cancel';

const CHOICES: { label: string; hint: string; choice: Choice }[] = [
  { label: 'Link', hint: 'Keep it as a link', choice: 'link' },
  { label: 'Card', hint: 'Show it as a preview card', choice: 'card' },
  { label: 'Cancel', hint: 'Remove the address', choice: 'cancel' },
];

/** Only a paste into an empty text block (not code) with an empty caret offers the menu. */
function caretInEmptyBlock(view: EditorView): boolean {
  const { selection } = view.state;
  const parent = selection.$from.parent;
  return selection.empty && parent.isTextblock && !parent.type.spec.code && parent.content.size === 0;
}

export class PasteMenu {
  private pendingUrl: string | null = null;
  private range: { from: number; to: number; url: string } | null = null;
  private readonly popup: CaretPopup;
  private readonly list: MenuList;
  private readonly onPaste = (event: ClipboardEvent): void => {
    const text = pastedData(event, 'text/plain').trim();
    const lone = text !== '' && !/\s/.test(text) && isBookmarkAddress(text);
    this.pendingUrl = lone && caretInEmptyBlock(this.view) ? text : null;
  };

  constructor(
    private readonly view: EditorView,
    private readonly options: PasteMenuOptions = {},
  ) {
    this.popup = new CaretPopup(view, { className: 'paste-menu', role: 'listbox', label: 'Paste as' });
    this.list = new MenuList(this.popup.element, (index) => this.choose(CHOICES[index].choice), (id) => this.popup.setActive(id));
    // Capture: the address is read before the editor's own paste handling takes the event.
    view.dom.addEventListener('paste', this.onPaste, true);
  }

  get isOpen(): boolean {
    return this.range !== null;
  }

  destroy(): void {
    this.view.dom.removeEventListener('paste', this.onPaste, true);
    this.popup.destroy();
  }

  afterUpdate(tr: Transaction): void {
    if (this.range && tr.docChanged) {
      // The page changed under the menu: follow the address, or close when it went.
      const from = tr.mapping.map(this.range.from, 1);
      const to = tr.mapping.map(this.range.to, -1);
      if (this.view.state.doc.textBetween(from, to) === this.range.url) this.range = { ...this.range, from, to };
      else this.close();
    }
    const url = this.pendingUrl;
    if (!url || !tr.docChanged) return;
    this.pendingUrl = null;
    const caret = this.view.state.selection.from;
    const from = caret - url.length;
    if (from < 0 || this.view.state.doc.textBetween(from, caret) !== url) return;
    this.range = { from, to: caret, url };
    this.list.show([{ title: 'Paste as', options: CHOICES.map(({ label, hint, choice }) => ({ id: choice, label, hint })) }], '');
    this.popup.showAt(caret);
    this.popup.setActive(this.list.activeOptionId);
  }

  /** While it is open: the arrows walk the choices, Enter or Tab takes one, Escape closes it. */
  keyDown(event: KeyboardEvent): boolean {
    if (!this.range) return false;
    if (event.key === 'Escape') {
      this.close();
      return true;
    }
    return this.list.keyDown(event);
  }

  private choose(choice: Choice): void {
    const range = this.range;
    this.close();
    if (!range || choice === 'link') return;
    const { state } = this.view;
    const tr = state.tr.delete(range.from, range.to);
    if (choice === 'card') {
      const $from = tr.doc.resolve(range.from);
      const containerPos = $from.before($from.depth - 1);
      const current = tr.doc.nodeAt(containerPos)!;
      const card = container(pageSchema.nodes.bookmark.create({ url: range.url }));
      // A paragraph that held only the address becomes the card; otherwise the card goes after the block.
      if ($from.parent.content.size === 0 && current.childCount === 1) tr.replaceWith(containerPos, containerPos + current.nodeSize, card);
      else tr.insert(containerPos + current.nodeSize, card);
      this.view.dispatch(tr.scrollIntoView());
      this.options.fetchPreview?.(range.url, String(card.attrs.id));
    } else this.view.dispatch(tr);
    this.view.focus();
  }

  close(): void {
    this.range = null;
    this.popup.hide();
  }
}
