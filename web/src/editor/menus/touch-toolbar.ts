// The editing bar of touch devices: riding on the on-screen keyboard while the editor is focused and editable,
// with block insertion, list types, indenting, marks, link, image, undo and redo, and a way to close the keyboard.

import type { EditorView } from '@tiptap/pm/view';
import { TextSelection } from '@tiptap/pm/state';
import { toggleMark } from '@tiptap/pm/commands';
import { coarsePointer } from '../core/coarse-pointer';
import { redo, undo } from '../core/collaboration';
import { indent, outdent } from '../core/structure';
import { container, pageSchema } from '../schema';
import { textBlocksIn } from './turn-into';
import { insertLine, type TableEdit } from '../tables/commands';
import { tableAround } from '../tables/grid';
import { tableRunnerOf } from '../tables/table-editing';

/** The keyboard counts as open when it covers at least this much of the window. */
const KEYBOARD_OPEN = 120;
/** The caret's bottom stays this far above the visible bottom edge. */
const CARET_MARGIN = 56;

export interface TouchToolbarOptions {
  /** A coarse pointer; the media query by default. */
  coarsePointer?: () => boolean;
  openLinkEditor: () => void;
  /** Whether there is a selection or a link at the caret for the link editor; the button is disabled otherwise. */
  canEditLink?: () => boolean;
}

/** Height of the window the visual viewport leaves uncovered at the bottom (the keyboard). */
export function keyboardInset(): number {
  const viewport = window.visualViewport;
  if (!viewport) return 0;
  return Math.max(0, window.innerHeight - (viewport.height + viewport.offsetTop));
}

export class TouchToolbar {
  private readonly element: HTMLDivElement;
  private readonly buttons = new Map<string, HTMLButtonElement>();
  private readonly onViewport = (): void => this.update();

  constructor(
    private readonly view: EditorView,
    private readonly options: TouchToolbarOptions,
  ) {
    this.element = document.createElement('div');
    this.element.className = 'touch-toolbar';
    this.element.setAttribute('role', 'toolbar');
    this.element.setAttribute('aria-label', 'Editing');
    this.element.hidden = true;
    const add = (label: string, text: string, run: () => void): void => {
      const element = document.createElement('button');
      element.type = 'button';
      element.setAttribute('aria-label', label);
      element.textContent = text;
      // The editor keeps the focus, so the keyboard stays up.
      element.addEventListener('mousedown', (event) => event.preventDefault());
      element.addEventListener('click', run);
      this.buttons.set(label, element);
      this.element.appendChild(element);
    };
    add('Insert a block', '+', () => this.insertSlash());
    add('Checklist', '☑', () => this.toggleType('checkListItem'));
    add('Bullet list', '•', () => this.toggleType('bulletListItem'));
    add('Indent', '→', () => this.run(indent));
    add('Outdent', '←', () => this.run(outdent));
    add('Bold', 'B', () => this.run(toggleMark(pageSchema.marks.bold)));
    add('Italic', 'I', () => this.run(toggleMark(pageSchema.marks.italic)));
    add('Link', '🔗', () => this.options.openLinkEditor());
    add('Image', '🖼', () => this.insertImage());
    // While the caret is in a table: below its row, right of its column.
    add('Add row', '⊞↓', () => this.runTable(insertLine('row', 'after')));
    add('Add column', '⊞→', () => this.runTable(insertLine('column', 'after')));
    add('Undo', '↶', () => this.run(undo));
    add('Redo', '↷', () => this.run(redo));
    add('Hide keyboard', '⌨', () => (this.view.dom as HTMLElement).blur());
    document.body.appendChild(this.element);
    window.visualViewport?.addEventListener('resize', this.onViewport);
    view.dom.addEventListener('focus', this.onViewport);
    view.dom.addEventListener('blur', this.onViewport);
  }

  destroy(): void {
    window.visualViewport?.removeEventListener('resize', this.onViewport);
    this.view.dom.removeEventListener('focus', this.onViewport);
    this.view.dom.removeEventListener('blur', this.onViewport);
    this.element.remove();
  }

  private get shown(): boolean {
    const coarse = (this.options.coarsePointer ?? coarsePointer)();
    return coarse && this.view.editable && this.view.hasFocus();
  }

  update(): void {
    if (!this.shown) {
      if (!this.element.hidden) this.element.hidden = true;
      return;
    }
    this.element.hidden = false;
    const inset = keyboardInset();
    this.element.style.bottom = `${inset >= KEYBOARD_OPEN ? inset : 0}px`;
    const first = this.firstTextBlockType();
    this.buttons.get('Checklist')!.setAttribute('aria-pressed', String(first === 'checkListItem'));
    this.buttons.get('Bullet list')!.setAttribute('aria-pressed', String(first === 'bulletListItem'));
    const { $from } = this.view.state.selection;
    const marks = this.view.state.storedMarks ?? $from.marks();
    this.buttons.get('Bold')!.setAttribute('aria-pressed', String(Boolean(pageSchema.marks.bold.isInSet(marks))));
    this.buttons.get('Italic')!.setAttribute('aria-pressed', String(Boolean(pageSchema.marks.italic.isInSet(marks))));
    this.buttons.get('Link')!.disabled = !(this.options.canEditLink?.() ?? true);
    const inTable = tableAround($from) !== null;
    this.buttons.get('Add row')!.hidden = !inTable;
    this.buttons.get('Add column')!.hidden = !inTable;
    this.keepCaretVisible();
  }

  private keepCaretVisible(): void {
    const caret = this.view.coordsAtPos(this.view.state.selection.head);
    const viewport = window.visualViewport;
    const visibleBottom = viewport ? viewport.offsetTop + viewport.height : window.innerHeight;
    const limit = visibleBottom - CARET_MARGIN - (this.element.offsetHeight || 0);
    if (caret.bottom > limit) window.scrollBy(0, caret.bottom - limit);
  }

  private run(command: (state: EditorView['state'], dispatch: EditorView['dispatch']) => boolean): void {
    command(this.view.state, this.view.dispatch);
  }

  private runTable(edit: TableEdit): void {
    tableRunnerOf(this.view.state)?.run(edit)(this.view.state, this.view.dispatch);
  }

  private firstTextBlockType(): string | null {
    const { from, to } = this.view.state.selection;
    return textBlocksIn(this.view.state.doc, from, to)[0]?.node.type.name ?? null;
  }

  /** Types "/" at the caret, after a space when the character before is not white space. */
  private insertSlash(): void {
    const { $from, from } = this.view.state.selection;
    const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 1), $from.parentOffset);
    const text = before !== '' && !/\s/.test(before) ? ' /' : '/';
    this.view.dispatch(this.view.state.tr.insertText(text, from).scrollIntoView());
  }

  /** The caret's text blocks become the type, or text again when the first of them has it already. */
  private toggleType(type: string): void {
    const { from, to } = this.view.state.selection;
    const blocks = textBlocksIn(this.view.state.doc, from, to);
    if (blocks.length === 0) return;
    const target = blocks[0].node.type.name === type ? pageSchema.nodes.paragraph : pageSchema.nodes[type];
    const tr = this.view.state.tr;
    for (const { node, pos } of blocks) {
      if (node.type.spec.code) continue;
      tr.setNodeMarkup(pos, target, { textAlign: node.attrs.textAlign ?? 'left' });
    }
    this.view.dispatch(tr);
  }

  private insertImage(): void {
    const { $from } = this.view.state.selection;
    for (let depth = $from.depth; depth > 0; depth--) {
      if ($from.node(depth).type.name !== 'blockContainer') continue;
      const at = $from.after(depth);
      const tr = this.view.state.tr.insert(at, container(pageSchema.nodes.image.create()));
      this.view.dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(at))).scrollIntoView());
      return;
    }
  }
}
