// Page mentions and page link blocks drawn with their page's icon and title, as the host knows the page now:
// "Untitled" for an empty title, muted while the page is in the trash, "Page" while it is not known yet, and
// "Deleted page" (muted) once it no longer exists. They follow the host's changes and open the page on a click.

import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type { EditorCallbacks, ResolvedPage } from './editor-context';
import type { EditorExtension } from './extensions';
import { drawIcon } from '../../ui/icon-view';
import { readIcon } from '../../model/icon-value';
import { iconLoaderOf } from './icon-loader';
import './page-references.css';

export const UNKNOWN_PAGE = 'Page';
export const DELETED_PAGE = 'Deleted page';
export const UNTITLED_PAGE = 'Untitled';
const PAGE_ICON = '📄';


/** A page's icon as menus list it in text: its emoji, else the page symbol. */
export function pageIconText(icon: string | undefined): string {
  return readIcon(icon)?.kind === 'emoji' ? icon!.trim() : PAGE_ICON;
}

export type PageReferenceState = 'known' | 'trashed' | 'deleted' | 'unknown';

/** What a reference to the page shows. */
export function pageReference(resolved: ResolvedPage | null | undefined): { icon: string; title: string; state: PageReferenceState } {
  if (resolved === undefined) return { icon: '', title: UNKNOWN_PAGE, state: 'unknown' };
  if (resolved === null) return { icon: '', title: DELETED_PAGE, state: 'deleted' };
  return {
    icon: resolved.icon ?? '',
    title: resolved.title.trim() === '' ? UNTITLED_PAGE : resolved.title,
    state: resolved.trashed ? 'trashed' : 'known',
  };
}

const referencesKey = new PluginKey('pageReferences');

class PageReferenceView implements NodeView {
  readonly dom: HTMLElement;
  private readonly icon: HTMLSpanElement;
  private readonly title: HTMLSpanElement;
  private shown = '';
  private stopIcon: () => void = () => {};

  constructor(
    private node: PMNode,
    private readonly callbacks: EditorCallbacks,
    private readonly views: Set<PageReferenceView>,
    view: EditorView,
  ) {
    const page = view.dom.ownerDocument;
    const { dom } = DOMSerializer.renderSpec(page, node.type.spec.toDOM!(node));
    this.dom = dom as HTMLElement;
    this.dom.classList.add(node.isInline ? 'page-mention' : 'page-link');
    this.dom.contentEditable = 'false';
    this.icon = page.createElement('span');
    this.icon.className = 'page-reference-icon';
    this.title = page.createElement('span');
    this.title.className = 'page-reference-title';
    this.dom.replaceChildren(this.icon, this.title);
    this.dom.addEventListener('click', (event) => {
      if (event.button !== 0 || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
      const pageId = String(this.node.attrs.pageId);
      if (pageId === '' || !this.callbacks.onOpenPage) return;
      event.preventDefault();
      this.callbacks.onOpenPage(pageId);
    });
    this.draw();
    views.add(this);
  }

  draw(): void {
    const pageId = String(this.node.attrs.pageId);
    const resolved = pageId === '' ? null : this.callbacks.pages?.resolvePage(pageId);
    const shown = pageReference(resolved);
    const key = shown.icon + '\n' + shown.title + '\n' + shown.state;
    if (key === this.shown) return;
    this.shown = key;
    this.stopIcon();
    this.stopIcon = drawIcon(this.icon, shown.icon, {
      size: 16,
      loadBlob: iconLoaderOf(this.callbacks),
      fallback: () => this.icon.ownerDocument.createTextNode(PAGE_ICON),
    });
    this.title.textContent = shown.title;
    this.dom.dataset.pageState = shown.state;
  }

  update(next: PMNode): boolean {
    if (next.type !== this.node.type) return false;
    this.node = next;
    this.draw();
    return true;
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.stopIcon();
    this.views.delete(this);
  }
}

export const pageReferences: EditorExtension = {
  name: 'pageReferences',
  plugins: (context) => {
    const views = new Set<PageReferenceView>();
    const make = (node: PMNode, view: EditorView) => new PageReferenceView(node, context.callbacks, views, view);
    return [
      new Plugin({
        key: referencesKey,
        props: { nodeViews: { pageMention: make, pageLink: make } },
        view: () => {
          const stop = context.callbacks.pages?.watch?.(() => views.forEach((reference) => reference.draw()));
          return { destroy: () => stop?.() };
        },
      }),
    ];
  },
};
