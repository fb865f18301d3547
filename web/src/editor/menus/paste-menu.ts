// After a lone web address is pasted: "Paste as" Link (keep it), Card (a bookmark block, its preview fetched by
// the host) or Cancel (the pasted address goes).

import type { EditorView } from '@tiptap/pm/view';
import type { Transaction } from '@tiptap/pm/state';
import { container, pageSchema } from '../schema';
import { isBookmarkAddress } from './link-address';
import { showUnder } from './caret-popup';

export interface PasteMenuOptions {
  /** Fetches the card's title, description and images; without it the card shows the address alone. */
  fetchPreview?: (url: string, blockId: string) => void;
}

const CHOICES: [string, string, 'link' | 'card' | 'cancel'][] = [
  ['Link', 'Keep it as a link', 'link'],
  ['Card', 'Show it as a preview card', 'card'],
  ['Cancel', 'Remove the address', 'cancel'],
];

export class PasteMenu {
  private pendingUrl: string | null = null;
  private range: { from: number; to: number; url: string } | null = null;
  private readonly element: HTMLDivElement;
  private readonly onPaste = (event: ClipboardEvent): void => {
    const text = event.clipboardData?.getData('text/plain').trim() ?? '';
    this.pendingUrl = text !== '' && !/\s/.test(text) && isBookmarkAddress(text) ? text : null;
  };

  constructor(
    private readonly view: EditorView,
    private readonly options: PasteMenuOptions = {},
  ) {
    this.element = document.createElement('div');
    this.element.className = 'editor-menu paste-menu';
    this.element.setAttribute('role', 'menu');
    this.element.setAttribute('aria-label', 'Paste as');
    this.element.hidden = true;
    this.element.addEventListener('mousedown', (event) => event.preventDefault());
    const title = document.createElement('div');
    title.className = 'editor-menu-title';
    title.textContent = 'Paste as';
    this.element.appendChild(title);
    for (const [label, hint, choice] of CHOICES) {
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'menuitem');
      item.setAttribute('aria-label', label);
      item.title = hint;
      item.textContent = label;
      item.addEventListener('click', () => this.choose(choice));
      this.element.appendChild(item);
    }
    document.body.appendChild(this.element);
    // Capture: the address is read before the editor's own paste handling takes the event.
    view.dom.addEventListener('paste', this.onPaste, true);
  }

  destroy(): void {
    this.view.dom.removeEventListener('paste', this.onPaste, true);
    this.element.remove();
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
    showUnder(this.element, this.view, caret);
  }

  keyDown(event: KeyboardEvent): boolean {
    if (!this.range) return false;
    if (event.key === 'Escape') {
      this.close();
      return true;
    }
    return false;
  }

  private choose(choice: 'link' | 'card' | 'cancel'): void {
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
    this.element.hidden = true;
  }
}
