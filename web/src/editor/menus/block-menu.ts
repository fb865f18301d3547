// The block menu of the grip's block, or of the run of selected blocks it is one of: each item acts on the whole
// run. Buttons in a menu element of the body; the arrows walk them, Enter runs one, Escape or Mod-/ closes.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { bookmarkOffersPreview, fetchBookmarkPreview } from '../blocks/media-views';
import { findRun } from '../core/block-run';
import type { PageSearchResult } from '../core/editor-context';
import { blockOf } from '../schema/walk';
import {
  blocksIntoColumns,
  bookmarkToLink,
  columnCounts,
  deleteBlocks,
  duplicateBlocks,
  fitTableToWidth,
  moveBlocks,
  ownTextBlocks,
  setBlocksColor,
  toggleTableHeader,
  type BlockRun,
} from './block-actions';
import { swatchGrid } from './color-palette';
import { pageOption } from './mention-menus';
import { MenuList } from './menu-list';
import { MOVE_FAILED, moveBlocksAway, type MoveBlocksTo } from './move-blocks';
import { TURN_INTO_TYPES, turnBlocksInto, typeLabel } from './turn-into';
import { swapTableForDatabase, tableCells } from './table-to-database';

export const isModSlash = (event: KeyboardEvent): boolean => (event.ctrlKey || event.metaKey) && event.key === '/';

export const isModD = (event: KeyboardEvent): boolean =>
  (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'd';

export interface BlockMenuOptions {
  onCopyBlockLink?: (blockId: string) => void;
  onNotice?: (text: string) => void;
  /** The page search of the "Move to…" chooser (the current page left out). */
  searchPages?: (query: string) => Promise<PageSearchResult[]>;
  /** Without it, or without the search, "Move to…" is left out. */
  moveBlocksToPage?: MoveBlocksTo;
  /** Makes a database of a table's cells and calls `replace` with it; without it "Turn into database" is left out. */
  turnTableIntoDatabase?: TurnTableIntoDatabase;
  /** Hands the blocks to the chat; "Ask AI" is offered while it says it can take them. */
  askAi?: { available(): boolean; ask(blocks: PMNode[]): void };
  /** Without it "Delete database" is left out. */
  inlineDatabase?: InlineDatabaseHost;
}

/** The host's side of an inline database block: whether its database lives on this page, and trashing it. */
export interface InlineDatabaseHost {
  livesHere(databaseId: string): boolean;
  /** False when the database stays (refused). */
  trash(databaseId: string): boolean;
}

export type TurnTableIntoDatabase = (rows: string[][], headerRow: boolean, replace: (databaseId: string) => boolean) => void;

export class BlockMenu {
  private readonly element: HTMLDivElement;
  private stopListening: (() => void) | null = null;

  constructor(
    private readonly view: EditorView,
    private readonly options: BlockMenuOptions = {},
  ) {
    this.element = document.createElement('div');
    this.element.className = 'editor-menu block-menu';
    this.element.setAttribute('role', 'menu');
    this.element.hidden = true;
    this.element.addEventListener('keydown', (event) => this.keyDown(event));
    document.body.append(this.element);
  }

  destroy(): void {
    this.stopListening?.();
    this.element.remove();
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  /** Opens under `anchor` with the items for the run. */
  open(run: BlockRun, anchor: DOMRect): void {
    this.stopListening?.();
    this.show(this.items(run));
    this.element.style.left = `${anchor.left + window.scrollX}px`;
    this.element.style.top = `${anchor.bottom + window.scrollY + 4}px`;
    this.element.hidden = false;
    this.focusFirst();
    const closeOn = (e: KeyboardEvent | MouseEvent): void => {
      if (e instanceof KeyboardEvent && e.key !== 'Escape' && !isModSlash(e)) return;
      if (e instanceof MouseEvent && this.element.contains(e.target as Node)) return;
      if (e instanceof KeyboardEvent) e.preventDefault();
      this.close();
    };
    document.addEventListener('keydown', closeOn, true);
    document.addEventListener('mousedown', closeOn, true);
    this.stopListening = () => {
      document.removeEventListener('keydown', closeOn, true);
      document.removeEventListener('mousedown', closeOn, true);
      this.stopListening = null;
    };
  }

  close(): void {
    this.stopListening?.();
    if (this.element.hidden) return;
    this.element.hidden = true;
    this.view.focus();
  }

  private show(children: HTMLElement[]): void {
    this.element.replaceChildren(...children);
  }

  private focusFirst(): void {
    this.element.querySelector<HTMLElement>('input, button')?.focus();
  }

  /** The arrows walk the buttons, Home and End go to the ends; Mod-D duplicates as the editor's key does. */
  private keyDown(event: KeyboardEvent): void {
    if (event.target instanceof HTMLInputElement) return;
    const buttons = [...this.element.querySelectorAll<HTMLButtonElement>('button:not([disabled])')];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    if (event.key === 'ArrowDown') next = (at + 1) % buttons.length;
    else if (event.key === 'ArrowUp') next = at <= 0 ? buttons.length - 1 : at - 1;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = buttons.length - 1;
    else if (isModD(event)) {
      event.preventDefault();
      this.element.querySelector<HTMLButtonElement>('[data-action="duplicate"]')?.click();
      return;
    }
    if (next === null) return;
    event.preventDefault();
    buttons[next].focus();
  }

  private item(label: string, run: () => void, extra: { checked?: boolean; hint?: string; action?: string } = {}): HTMLButtonElement {
    const { checked, hint, action } = extra;
    const element = document.createElement('button');
    element.type = 'button';
    element.setAttribute('role', checked === undefined ? 'menuitem' : 'menuitemcheckbox');
    if (checked !== undefined) element.setAttribute('aria-checked', String(checked));
    element.textContent = (checked ? '✓ ' : '') + label;
    element.setAttribute('aria-label', label);
    if (hint) {
      const shortcut = document.createElement('span');
      shortcut.className = 'editor-menu-hint';
      shortcut.textContent = ' ' + hint;
      element.appendChild(shortcut);
    }
    if (action) element.dataset.action = action;
    element.addEventListener('click', run);
    return element;
  }

  /**
   * Runs a block action on the run as it stands now, found again by its blocks' ids (changes from elsewhere may
   * have moved or changed it since the menu opened), and closes the menu.
   */
  private act(run: BlockRun, make: (state: EditorState, now: BlockRun) => Transaction | null): () => void {
    return () => {
      const state = this.view.state;
      const now = findRun(state.doc, run.nodes);
      const tr = now && make(state, now);
      this.close();
      if (tr) this.view.dispatch(tr.scrollIntoView());
    };
  }

  /** Replaces the items by a submenu and puts the focus on its first entry. */
  private submenu(children: HTMLElement[]): () => void {
    return () => {
      this.show(children);
      this.focusFirst();
    };
  }

  private items(run: BlockRun): HTMLElement[] {
    const first = run.nodes[0];
    const block = blockOf(first);
    const one = run.nodes.length === 1;
    const editable = this.view.editable;
    const items: HTMLElement[] = [];
    const askAi = this.options.askAi;
    if (askAi?.available()) {
      items.push(
        this.item('Ask AI', () => {
          const now = findRun(this.view.state.doc, run.nodes);
          this.close();
          if (now) askAi.ask(now.nodes);
        }),
      );
    }
    if (one && block.type.name === 'table') {
      items.push(this.item('Fit to width', this.act(run, (s, now) => fitTableToWidth(s, now.from))));
      for (const [label, attr] of [['Header row', 'headerRow'], ['Header column', 'headerColumn']] as const) {
        items.push(this.item(label, this.act(run, (s, now) => toggleTableHeader(s, now.from, attr)), { checked: Boolean(block.attrs[attr]) }));
      }
      const toDatabase = this.options.turnTableIntoDatabase;
      if (toDatabase && editable) {
        const blockId = String(first.attrs.id);
        items.push(
          this.item(
            'Turn into database',
            () => {
              this.close();
              toDatabase(tableCells(block), Boolean(block.attrs.headerRow), (databaseId) => swapTableForDatabase(this.view, blockId, databaseId));
            },
            { hint: 'Undo restores the table; the database stays' },
          ),
        );
      }
    }
    const textBlocks = ownTextBlocks(run);
    const counts = columnCounts(run.nodes);
    if (textBlocks.length > 0 || counts.length > 0) {
      const current = textBlocks.length > 0 ? typeLabel(textBlocks) : null;
      items.push(
        this.item(
          'Turn into',
          this.submenu([
            ...(textBlocks.length > 0 ? TURN_INTO_TYPES : []).map((entry) =>
              this.item(entry.label, this.act(run, (s, now) => turnBlocksInto(s, ownTextBlocks(now), entry)), { checked: entry.label === current }),
            ),
            ...counts.map((count) => this.item(`${count} columns`, this.act(run, (s, now) => blocksIntoColumns(s, now, count)))),
          ]),
        ),
      );
    }
    items.push(
      this.item(
        'Color',
        this.submenu([
          swatchGrid('Text color', 'text', (color) => this.act(run, (s, now) => setBlocksColor(s, now, 'text', color))()),
          swatchGrid('Background', 'background', (color) => this.act(run, (s, now) => setBlocksColor(s, now, 'background', color))()),
        ]),
      ),
    );
    if (editable) {
      items.push(this.item('Duplicate', this.act(run, (s, now) => duplicateBlocks(s, now)), { hint: 'Mod+D', action: 'duplicate' }));
      items.push(this.item('Move up', this.act(run, (s, now) => moveBlocks(s, now, 'up'))));
      items.push(this.item('Move down', this.act(run, (s, now) => moveBlocks(s, now, 'down'))));
    }
    if (one && block.type.name === 'bookmark') {
      items.push(
        this.item('Copy link', () => {
          void navigator.clipboard?.writeText(String(block.attrs.url ?? ''));
          this.close();
        }),
      );
      const blockId = String(first.attrs.id);
      if (bookmarkOffersPreview(this.view, blockId)) {
        items.push(
          this.item('Refresh preview', () => {
            this.close();
            fetchBookmarkPreview(this.view, blockId);
          }),
        );
      }
      items.push(this.item('Turn into link', this.act(run, (s, now) => bookmarkToLink(s, now.from))));
    }
    if (one && block.type.name === 'attachment') {
      items.push(
        this.item('Copy file ID', () => {
          this.close();
          const notice = this.options.onNotice;
          const copied = navigator.clipboard?.writeText(String(block.attrs.src ?? ''));
          if (!copied) notice?.("Couldn't copy the file ID");
          else copied.then(() => notice?.('Copied'), () => notice?.("Couldn't copy the file ID"));
        }),
      );
    }
    const onCopyBlockLink = this.options.onCopyBlockLink;
    if (onCopyBlockLink) {
      items.push(
        this.item('Copy link to block', () => {
          onCopyBlockLink(String(first.attrs.id));
          this.close();
        }),
      );
    }
    const { searchPages, moveBlocksToPage } = this.options;
    if (editable && searchPages && moveBlocksToPage) {
      items.push(this.item('Move to…', () => this.chooser(run, searchPages, moveBlocksToPage)));
    }
    const inline = this.options.inlineDatabase;
    const databaseId = one && block.type.name === 'database' ? String(block.attrs.databaseId ?? '') : '';
    if (editable && inline && databaseId && inline.livesHere(databaseId)) {
      // The block goes only once its database is in the trash.
      items.push(this.item('Delete database', this.act(run, (s, now) => (inline.trash(databaseId) ? deleteBlocks(s, now) : null))));
    }
    items.push(this.item('Delete', this.act(run, (s, now) => deleteBlocks(s, now)), { hint: '⌫' }));
    return items;
  }

  /** The page chooser of "Move to…": a filter field over the page search, the pages found under it. */
  private chooser(run: BlockRun, search: (query: string) => Promise<PageSearchResult[]>, moveTo: MoveBlocksTo): void {
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'block-menu-filter';
    field.setAttribute('aria-label', 'Move to…');
    field.placeholder = 'Move to…';
    const listElement = document.createElement('div');
    listElement.setAttribute('role', 'listbox');
    listElement.setAttribute('aria-label', 'Pages');
    let found: PageSearchResult[] = [];
    const list = new MenuList(listElement, (index) => {
      const page = found[index];
      if (!page) return;
      this.close();
      const notice = this.options.onNotice ?? (() => {});
      // The blocks as they are now are written there; when they have gone meanwhile, nothing is.
      const now = findRun(this.view.state.doc, run.nodes);
      if (!now) return notice(MOVE_FAILED);
      void moveBlocksAway(this.view, now, { id: page.id, title: pageOption(page).label }, moveTo, notice);
    }, (optionId) => {
      if (optionId) field.setAttribute('aria-activedescendant', optionId);
      else field.removeAttribute('aria-activedescendant');
    });
    field.setAttribute('aria-controls', listElement.id);
    let request = 0;
    const refresh = async (): Promise<void> => {
      const mine = ++request;
      list.status('Searching…');
      let pages: PageSearchResult[];
      try {
        pages = await search(field.value);
      } catch {
        pages = [];
      }
      // A later keystroke has asked again; its answer counts.
      if (mine !== request || this.element.hidden) return;
      found = pages;
      list.show([{ options: pages.map(pageOption) }], 'No pages found');
    };
    field.addEventListener('input', () => void refresh());
    field.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' && list.keyDown(event)) event.preventDefault();
    });
    this.show([field, listElement]);
    field.focus();
    void refresh();
  }
}
