// The toolbar over a text selection (not in a code block): turning blocks into another type, alignment, marks
// and the link editor.

import type { EditorView } from '@tiptap/pm/view';
import type { MarkType, Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { toggleMark } from '@tiptap/pm/commands';
import { toInlineEquation } from '../core/format-keys';
import { container, pageSchema } from '../schema';
import { pageTitleFromText } from './block-labels';
import { normaliseLinkAddress } from './link-address';
import { copiedNotice, sameRun } from './move-blocks';
import { capitalised, swatchGrid } from './color-palette';
import { readLastColor, recordLastColor, type LastColor } from './stored-choices';
import { currentTypeLabel, textBlocksIn, TURN_INTO_TYPES, turnIntoTransaction } from './turn-into';
import type { ColorName } from '../schema';

interface MarkButton {
  label: string;
  mark: string;
  shortcut: string;
  text: string;
}

const MARK_BUTTONS: MarkButton[] = [
  { label: 'Bold', mark: 'bold', shortcut: 'Mod+B', text: 'B' },
  { label: 'Inline code', mark: 'code', shortcut: 'Mod+E', text: '</>' },
  { label: 'Italic', mark: 'italic', shortcut: 'Mod+I', text: 'I' },
  { label: 'Strikethrough', mark: 'strike', shortcut: 'Mod+Shift+S', text: 'S' },
  { label: 'Underline', mark: 'underline', shortcut: 'Mod+U', text: 'U' },
];

const ALIGNMENTS: [string, string][] = [
  ['Align left', 'left'],
  ['Align center', 'center'],
  ['Align right', 'right'],
];

function markActive(view: EditorView, type: MarkType): boolean {
  const { from, to, empty, $from } = view.state.selection;
  if (empty) return Boolean(type.isInSet(view.state.storedMarks ?? $from.marks()));
  return view.state.doc.rangeHasMark(from, to, type);
}

function button(label: string, text: string, onClick: () => void, title = label): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.setAttribute('aria-label', label);
  element.title = title;
  element.textContent = text;
  element.addEventListener('mousedown', (event) => event.preventDefault());
  element.addEventListener('click', onClick);
  return element;
}

export interface AiAccess {
  /** Whether AI can be asked now, and why not when it can't. */
  state(): { available: boolean; reason?: string };
  open(view: EditorView): void;
}

export interface SelectionToolbarOptions {
  /** Without it "Ask AI" is left out. */
  ai?: AiAccess;
  onCopyBlockLink?: (blockId: string) => void;
  /** Creates a page with the title holding the blocks; returns its id. Without it "Turn into page" is left out. */
  turnIntoPage?: (title: string, blocks: PMNode[]) => Promise<string>;
  onNotice?: (text: string) => void;
}

/** The sibling containers whose text blocks the selection covers whole, or null. */
export function wholeBlocksSelected(state: EditorState): { from: number; to: number; blocks: PMNode[] } | null {
  const { from, to, empty } = state.selection;
  if (empty) return null;
  const blocks = textBlocksIn(state.doc, from, to);
  if (blocks.length === 0) return null;
  const first = blocks[0];
  const last = blocks[blocks.length - 1];
  if (from > first.pos + 1 || to < last.pos + last.node.nodeSize - 1) return null;
  const $first = state.doc.resolve(first.pos);
  const $last = state.doc.resolve(last.pos);
  // Both containers must sit in one group; the containers between them are taken whole, children included.
  if ($first.depth < 2 || $first.node($first.depth - 1) !== $last.node($last.depth - 1)) return null;
  const start = $first.before($first.depth);
  const end = $last.after($last.depth);
  const group = $first.node($first.depth - 1);
  const containers: PMNode[] = [];
  for (let index = $first.index($first.depth - 1); index <= $last.index($last.depth - 1); index++) containers.push(group.child(index));
  return { from: start, to: end, blocks: containers };
}

/** The whole link the empty caret stands in or against (its text run inside one block), or null. */
export function linkAtCaret(state: EditorState): { from: number; to: number; href: string } | null {
  const { $from, empty } = state.selection;
  if (!empty || !$from.parent.inlineContent) return null;
  const type = pageSchema.marks.link;
  const mark = type.isInSet($from.nodeAfter?.marks ?? []) ?? type.isInSet($from.nodeBefore?.marks ?? []);
  if (!mark) return null;
  const parent = $from.parent;
  const offset = $from.parentOffset;
  let runStart: number | null = null;
  let at = 0;
  for (let index = 0; index < parent.childCount; index++) {
    const child = parent.child(index);
    const end = at + child.nodeSize;
    if (mark.isInSet(child.marks)) {
      runStart ??= at;
      const runEnd = end;
      const next = index + 1 < parent.childCount ? parent.child(index + 1) : null;
      // The run ends here when the next piece does not carry the same link.
      if ((!next || !mark.isInSet(next.marks)) && runStart <= offset && offset <= runEnd) {
        return { from: $from.start() + runStart, to: $from.start() + runEnd, href: String(mark.attrs.href) };
      }
    } else runStart = null;
    at = end;
  }
  return null;
}

/**
 * The blocks replaced by a mention of the page made of them, found again by their ids wherever they are now, and
 * only when they still hold what the page was given; else null.
 */
export function mentionInPlaceOf(state: EditorState, blocks: readonly PMNode[], pageId: string): Transaction | null {
  const still = sameRun(state, blocks);
  if (!still) return null;
  const mention = container(pageSchema.nodes.paragraph.create(null, pageSchema.nodes.pageMention.create({ pageId })));
  return state.tr.replaceWith(still.from, still.to, mention);
}

export class SelectionToolbar {
  private readonly element: HTMLDivElement;
  private readonly linkEditor: HTMLDivElement;
  private readonly panel: HTMLDivElement;
  private readonly turnIntoButton: HTMLButtonElement;
  private readonly turnIntoPageButton: HTMLButtonElement;
  private readonly equationButton: HTMLButtonElement;
  private aiButton: HTMLButtonElement | null = null;

  constructor(
    private readonly view: EditorView,
    private readonly options: SelectionToolbarOptions = {},
  ) {
    this.element = document.createElement('div');
    this.element.className = 'editor-menu selection-toolbar';
    this.element.setAttribute('role', 'toolbar');
    this.element.setAttribute('aria-label', 'Formatting');
    this.element.hidden = true;
    if (options.ai) {
      const ai = options.ai;
      this.aiButton = button('Ask AI', '✨ Ask AI', () => ai.open(this.view));
      this.element.appendChild(this.aiButton);
    }
    this.turnIntoButton = button('Turn into', 'Text', () => this.togglePanel('turn-into', () => this.turnIntoList()));
    this.element.appendChild(this.turnIntoButton);
    this.element.appendChild(button('Align', '≡', () => this.togglePanel('align', () => this.alignList())));
    for (const spec of MARK_BUTTONS) {
      const element = button(spec.label, spec.text, () => this.toggle(spec.mark), `${spec.label} (${spec.shortcut})`);
      element.dataset.mark = spec.mark;
      this.element.appendChild(element);
    }
    this.element.appendChild(button('Link', '🔗', () => this.openLinkEditor(), 'Link (Mod+K)'));
    this.equationButton = button('Inline equation', 'TeX', () => this.inlineEquation(), 'Inline equation (Mod+Shift+E)');
    this.element.insertBefore(this.equationButton, this.element.querySelector('button[data-mark="italic"]'));
    this.element.appendChild(button('Color', 'A', () => this.togglePanel('color', () => this.colorPanel())));
    this.turnIntoPageButton = button('Turn into page', '📄', () => void this.turnIntoPage());
    this.element.appendChild(this.turnIntoPageButton);
    this.element.appendChild(button('More', '…', () => this.togglePanel('more', () => this.moreList())));
    this.linkEditor = this.buildLinkEditor();
    this.panel = document.createElement('div');
    this.panel.className = 'toolbar-panel';
    this.panel.hidden = true;
    this.element.append(this.linkEditor, this.panel);
    document.body.appendChild(this.element);
  }

  destroy(): void {
    this.element.remove();
  }

  private get eligible(): boolean {
    const { selection } = this.view.state;
    if (selection.empty || !(selection instanceof TextSelection) || !this.view.editable) return false;
    return !selection.$from.parent.type.spec.code && !selection.$to.parent.type.spec.code;
  }

  /** Out of the way of a popover that works on the selection. */
  hide(): void {
    // Asked on every update without a selection; a write of the same value still restyles the page.
    for (const element of [this.element, this.linkEditor, this.panel]) if (!element.hidden) element.hidden = true;
  }

  update(): void {
    if (!this.eligible) return this.hide();
    const { from, to } = this.view.state.selection;
    this.turnIntoButton.textContent = currentTypeLabel(this.view.state, from, to);
    this.turnIntoPageButton.hidden = !this.options.turnIntoPage || !wholeBlocksSelected(this.view.state);
    // As Mod-Shift-E: only the text of one block becomes an equation; blocks are never joined for it.
    this.equationButton.disabled = !toInlineEquation(this.view.state);
    if (this.aiButton && this.options.ai) {
      const { available, reason } = this.options.ai.state();
      this.aiButton.disabled = !available;
      this.aiButton.title = available ? 'Ask AI' : (reason ?? '');
    }
    for (const element of this.element.querySelectorAll<HTMLButtonElement>('button[data-mark]')) {
      element.setAttribute('aria-pressed', String(markActive(this.view, pageSchema.marks[element.dataset.mark!])));
    }
    const coords = this.view.coordsAtPos(this.view.state.selection.from);
    this.element.hidden = false;
    const height = this.element.offsetHeight || 32;
    this.element.style.left = `${coords.left + window.scrollX}px`;
    this.element.style.top = `${Math.max(0, coords.top + window.scrollY - height - 8)}px`;
  }

  private togglePanel(name: string, build: () => HTMLElement[]): void {
    const showing = !this.panel.hidden && this.panel.dataset.panel === name;
    this.linkEditor.hidden = true;
    if (showing) {
      this.panel.hidden = true;
      return;
    }
    this.panel.dataset.panel = name;
    this.panel.replaceChildren(...build());
    this.panel.hidden = false;
  }

  private menuItem(label: string, run: () => void, checked?: boolean): HTMLButtonElement {
    const item = button(label, (checked ? '✓ ' : '') + label, () => {
      this.panel.hidden = true;
      run();
    });
    item.setAttribute('role', checked === undefined ? 'menuitem' : 'menuitemcheckbox');
    if (checked !== undefined) item.setAttribute('aria-checked', String(checked));
    return item;
  }

  private turnIntoList(): HTMLElement[] {
    const { from, to } = this.view.state.selection;
    const current = currentTypeLabel(this.view.state, from, to);
    return TURN_INTO_TYPES.map((entry) =>
      this.menuItem(entry.label, () => {
        this.view.dispatch(turnIntoTransaction(this.view.state, from, to, entry));
        this.view.focus();
      }, entry.label === current),
    );
  }

  private alignList(): HTMLElement[] {
    return ALIGNMENTS.map(([label, align]) => this.menuItem(label, () => this.align(align)));
  }

  private setColor(kind: LastColor['kind'], color: ColorName): void {
    const { from, to } = this.view.state.selection;
    const type = kind === 'text' ? pageSchema.marks.textColor : pageSchema.marks.highlight;
    const tr = this.view.state.tr.removeMark(from, to, type);
    if (color !== 'default') {
      tr.addMark(from, to, type.create({ color }));
      recordLastColor({ kind, color });
    }
    this.view.dispatch(tr);
    this.panel.hidden = true;
    this.view.focus();
  }

  private colorPanel(): HTMLElement[] {
    const out: HTMLElement[] = [];
    const last = readLastColor();
    if (last) {
      out.push(
        this.menuItem(`Last used: ${capitalised(last.color)} ${last.kind}`, () => this.setColor(last.kind, last.color)),
      );
    }
    out.push(swatchGrid('Text color', 'text', (color) => this.setColor('text', color)));
    out.push(swatchGrid('Highlight', 'background', (color) => this.setColor('highlight', color)));
    return out;
  }

  private moreList(): HTMLElement[] {
    const items = [this.menuItem('Clear formatting', () => this.clear())];
    const copy = this.options.onCopyBlockLink;
    if (copy) {
      items.unshift(
        this.menuItem('Copy link to block', () => {
          const $from = this.view.state.selection.$from;
          for (let depth = $from.depth; depth > 0; depth--) {
            const node = $from.node(depth);
            if (node.type.name === 'blockContainer') return copy(String(node.attrs.id));
          }
        }),
      );
    }
    return items;
  }

  private toggle(mark: string): void {
    toggleMark(pageSchema.marks[mark])(this.view.state, this.view.dispatch);
    this.view.focus();
  }

  private align(textAlign: string): void {
    const { from, to } = this.view.state.selection;
    const tr = this.view.state.tr;
    this.view.state.doc.nodesBetween(from, to, (node, pos) => {
      if (node.isTextblock && node.type.spec.attrs && 'textAlign' in node.type.spec.attrs) {
        tr.setNodeAttribute(pos, 'textAlign', textAlign);
      }
    });
    this.view.dispatch(tr);
    this.view.focus();
  }

  /** A new page titled by the selected text holds the selected blocks; a mention of it takes their place. */
  private async turnIntoPage(): Promise<void> {
    const create = this.options.turnIntoPage;
    const whole = wholeBlocksSelected(this.view.state);
    if (!create || !whole) return;
    const title = pageTitleFromText(this.view.state.doc.textBetween(whole.from, whole.to, ' '));
    let pageId: string;
    try {
      pageId = await create(title, whole.blocks);
    } catch {
      // Nothing was made (the host has said why); the blocks stay as they are.
      return;
    }
    const tr = mentionInPlaceOf(this.view.state, whole.blocks, pageId);
    if (!tr) {
      // Changed here while the page was made: the page holds them as they were, and they stay here as they are.
      this.options.onNotice?.(copiedNotice(title));
      return;
    }
    this.view.dispatch(tr.scrollIntoView());
    this.view.focus();
  }

  /** The selected text of one block becomes the LaTeX of an inline equation. */
  private inlineEquation(): void {
    toInlineEquation(this.view.state, this.view.dispatch);
    this.view.focus();
  }

  private clear(): void {
    const { from, to } = this.view.state.selection;
    this.view.dispatch(this.view.state.tr.removeMark(from, to));
    this.view.focus();
  }

  private buildLinkEditor(): HTMLDivElement {
    const box = document.createElement('div');
    box.className = 'link-editor';
    box.hidden = true;
    const input = document.createElement('input');
    input.placeholder = 'Paste a link';
    input.setAttribute('aria-label', 'Link address');
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        box.hidden = true;
        this.view.focus();
      }
      if (event.key !== 'Enter') return;
      event.preventDefault();
      const href = normaliseLinkAddress(input.value);
      input.setAttribute('aria-invalid', String(href === null));
      if (href === null) return;
      const { from, to } = this.view.state.selection;
      const link = pageSchema.marks.link;
      this.view.dispatch(this.view.state.tr.removeMark(from, to, link).addMark(from, to, link.create({ href })));
      box.hidden = true;
      this.view.focus();
    });
    const remove = button('Remove link', 'Remove link', () => {
      const { from, to } = this.view.state.selection;
      this.view.dispatch(this.view.state.tr.removeMark(from, to, pageSchema.marks.link));
      box.hidden = true;
      this.view.focus();
    });
    box.append(input, remove);
    return box;
  }

  /** Whether the link editor has something to act on: a selection, or a link at the caret. */
  canEditLink(): boolean {
    return !this.view.state.selection.empty || linkAtCaret(this.view.state) !== null;
  }

  /** Opens the link editor on the selection, or on the whole link at the caret; false when there is neither. */
  openLinkEditor(): boolean {
    const atCaret = linkAtCaret(this.view.state);
    if (atCaret) {
      // The toolbar belongs to a selection: the link's text becomes it, and the address is there to change.
      const { state } = this.view;
      this.view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, atCaret.from, atCaret.to)));
    }
    this.update();
    if (!this.eligible) return false;
    this.panel.hidden = true;
    const input = this.linkEditor.querySelector('input')!;
    const hasLink = markActive(this.view, pageSchema.marks.link);
    (this.linkEditor.querySelector('button') as HTMLButtonElement).hidden = !hasLink;
    input.value = atCaret?.href ?? '';
    input.removeAttribute('aria-invalid');
    this.linkEditor.hidden = false;
    input.focus();
    input.select();
    return true;
  }
}
