// The code-block view: a toolbar that is not part of the text (language button and picker, copy, line wrapping)
// over the code itself.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView, ViewMutationRecord } from '@tiptap/pm/view';
import { TextSelection } from '@tiptap/pm/state';
import { DiagramPane, openFullView } from './diagram-pane';
import { isDiagramLanguage, languageLabel, pickerEntries, sameLanguage, type PickerEntry } from './languages';

export interface CodeBlockOptions {
  /** Turns a diagram's code into canvas elements; "Convert to shapes" shows only with it. */
  onMermaidConvert?: (code: string) => void;
}

export const COPIED_MS = 1500;
export const NO_LANGUAGES = 'No languages found';

function toolbarButton(label: string, text: string): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.setAttribute('aria-label', label);
  button.textContent = text;
  button.addEventListener('mousedown', (event) => event.preventDefault());
  return button;
}

// The view is redrawn on every update of its block, one per keystroke in it or near it: writing a value the toolbar
// already shows would still make the browser restyle it, so only changes are written.
function setText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

function setAttribute(element: HTMLElement, name: string, value: string | null): void {
  if (element.getAttribute(name) === value) return;
  if (value === null) element.removeAttribute(name);
  else element.setAttribute(name, value);
}

function setHidden(element: HTMLElement, hidden: boolean): void {
  if (element.hidden !== hidden) element.hidden = hidden;
}

/** The language picker: a search field over the list; picking stores the entry and gives the focus back. */
class LanguagePicker {
  readonly element = document.createElement('div');
  private readonly search = document.createElement('input');
  private readonly list = document.createElement('div');
  private entries: PickerEntry[] = [];
  private highlighted = 0;
  private readonly onOutside = (event: PointerEvent): void => {
    if (!this.element.contains(event.target as Node)) this.close(false);
  };

  constructor(
    private readonly current: () => string | null,
    private readonly pick: (value: string | null) => void,
    private readonly done: () => void,
  ) {
    this.element.className = 'editor-menu language-picker';
    this.element.hidden = true;
    this.search.className = 'block-menu-filter';
    this.search.placeholder = 'Search languages…';
    this.search.setAttribute('aria-label', 'Search languages');
    this.list.setAttribute('role', 'listbox');
    this.list.setAttribute('aria-label', 'Languages');
    this.element.append(this.search, this.list);
    this.search.addEventListener('input', () => {
      this.highlighted = 0;
      this.render();
    });
    this.search.addEventListener('keydown', (event) => this.key(event));
    document.body.appendChild(this.element);
  }

  open(anchor: DOMRect): void {
    this.search.value = '';
    this.highlighted = 0;
    this.render();
    this.element.style.left = `${anchor.left + window.scrollX}px`;
    this.element.style.top = `${anchor.bottom + window.scrollY + 4}px`;
    this.element.hidden = false;
    this.search.focus();
    document.addEventListener('pointerdown', this.onOutside, true);
  }

  close(refocus = true): void {
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.element.hidden = true;
    if (refocus) this.done();
  }

  destroy(): void {
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.element.remove();
  }

  private render(): void {
    this.entries = pickerEntries(this.search.value);
    if (this.entries.length === 0) {
      const empty = Object.assign(document.createElement('div'), { className: 'editor-menu-empty', textContent: NO_LANGUAGES });
      this.list.replaceChildren(empty);
      return;
    }
    const current = this.current();
    this.list.replaceChildren(
      ...this.entries.map((entry, index) => {
        const option = document.createElement('div');
        option.setAttribute('role', 'option');
        option.setAttribute('aria-selected', String(index === this.highlighted));
        const ticked = entry.value === current || (entry.value !== null && current !== null && sameLanguage(entry.value, current));
        option.setAttribute('aria-checked', String(ticked));
        option.textContent = (ticked ? '✓ ' : '') + entry.label;
        option.addEventListener('mousedown', (event) => event.preventDefault());
        option.addEventListener('click', () => this.choose(entry));
        return option;
      }),
    );
    this.list.children[this.highlighted]?.scrollIntoView?.({ block: 'nearest' });
  }

  private choose(entry: PickerEntry): void {
    this.pick(entry.value);
    this.close();
  }

  private key(event: KeyboardEvent): void {
    const count = this.entries.length;
    if (event.key === 'Escape') this.close();
    else if (event.key === 'ArrowDown' && count > 0) this.highlighted = (this.highlighted + 1) % count;
    else if (event.key === 'ArrowUp' && count > 0) this.highlighted = (this.highlighted - 1 + count) % count;
    else if (event.key === 'Enter' && count > 0) {
      event.preventDefault();
      this.choose(this.entries[this.highlighted]);
      return;
    } else return;
    event.preventDefault();
    this.render();
  }
}

export class CodeBlockView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private readonly toolbar: HTMLElement;
  private readonly languageButton: HTMLButtonElement;
  private readonly copyButton: HTMLButtonElement;
  private readonly wrapButton: HTMLButtonElement;
  // Made on first use: a long page draws many code blocks for editing as it is read and typed in.
  private picker: LanguagePicker | null = null;
  private copiedTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly diagramButtons: HTMLElement;
  private readonly bothButton = toolbarButton('Code and diagram', 'Code and diagram');
  private readonly diagramButton = toolbarButton('Diagram', 'Diagram');
  private readonly fullViewButton = toolbarButton('Full view', 'Full view');
  private readonly convertButton = toolbarButton('Convert to shapes', 'Convert to shapes');
  private pane: DiagramPane | null = null;

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly options: CodeBlockOptions = {},
  ) {
    this.dom = document.createElement('div');
    this.dom.setAttribute('data-content-type', 'codeBlock');
    this.toolbar = document.createElement('div');
    this.toolbar.className = 'code-toolbar';
    this.toolbar.contentEditable = 'false';
    this.languageButton = toolbarButton('Language', '');
    this.languageButton.className = 'code-language';
    this.copyButton = toolbarButton('Copy code', 'Copy');
    this.wrapButton = toolbarButton('Wrap lines', '↵');
    this.diagramButtons = document.createElement('span');
    this.diagramButtons.className = 'code-diagram-buttons';
    this.diagramButtons.append(this.bothButton, this.diagramButton, this.fullViewButton, this.convertButton);
    this.bothButton.addEventListener('click', () => this.setAttr('view', 'both'));
    this.diagramButton.addEventListener('click', () => this.setAttr('view', 'diagram'));
    this.fullViewButton.addEventListener('click', () => openFullView(this.node.textContent));
    this.convertButton.addEventListener('click', () => this.options.onMermaidConvert?.(this.node.textContent));
    this.toolbar.append(this.languageButton, this.diagramButtons, this.copyButton, this.wrapButton);
    const pre = document.createElement('pre');
    this.contentDOM = document.createElement('code');
    pre.appendChild(this.contentDOM);
    this.dom.append(this.toolbar, pre);
    this.languageButton.addEventListener('click', () => {
      if (!this.view.editable) return;
      this.picker ??= new LanguagePicker(
        () => this.node.attrs.language as string | null,
        (value) => this.setAttr('language', value),
        () => this.view.focus(),
      );
      this.picker.open(this.languageButton.getBoundingClientRect());
    });
    this.copyButton.addEventListener('click', () => void this.copy());
    this.wrapButton.addEventListener('click', () => this.setAttr('wrap', !this.node.attrs.wrap));
    this.draw();
  }

  private setAttr(name: string, value: unknown): void {
    const pos = this.getPos();
    if (pos === undefined || !this.view.editable) return;
    this.view.dispatch(this.view.state.tr.setNodeAttribute(pos, name, value));
  }

  private async copy(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.node.textContent);
    } catch {
      return;
    }
    this.copyButton.textContent = 'Copied';
    if (this.copiedTimer) clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => {
      this.copyButton.textContent = 'Copy';
      this.copiedTimer = null;
    }, COPIED_MS);
  }

  private draw(): void {
    const label = languageLabel(this.node.attrs.language as string | null);
    const editable = this.view.editable;
    setText(this.languageButton, label);
    setAttribute(this.languageButton, 'aria-label', editable ? 'Language: ' + label : null);
    if (this.languageButton.disabled !== !editable) this.languageButton.disabled = !editable;
    setHidden(this.wrapButton, !editable);
    setAttribute(this.wrapButton, 'aria-pressed', String(Boolean(this.node.attrs.wrap)));
    this.dom.classList.toggle('code-wrap', Boolean(this.node.attrs.wrap));
    this.drawDiagram(editable);
  }

  private drawDiagram(editable: boolean): void {
    const diagram = isDiagramLanguage(this.node.attrs.language as string | null);
    setHidden(this.diagramButtons, !diagram);
    if (!diagram) {
      this.pane?.destroy();
      this.pane?.element.remove();
      this.pane = null;
      setAttribute(this.dom, 'data-view', null);
      return;
    }
    const view = !editable || this.node.attrs.view === 'diagram' ? 'diagram' : 'both';
    setAttribute(this.dom, 'data-view', view);
    setHidden(this.bothButton, !editable);
    setHidden(this.diagramButton, !editable);
    setAttribute(this.bothButton, 'aria-pressed', String(view === 'both'));
    setAttribute(this.diagramButton, 'aria-pressed', String(view === 'diagram'));
    setHidden(this.convertButton, !editable || !this.options.onMermaidConvert);
    if (!this.pane) {
      this.pane = new DiagramPane({
        code: () => this.node.textContent,
        editable: () => this.view.editable,
        diagramView: () => this.dom.getAttribute('data-view') === 'diagram',
        caretToEnd: () => this.caretToEnd(),
      });
      this.dom.appendChild(this.pane.element);
    }
    this.pane.changed();
  }

  private caretToEnd(): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    const end = pos + 1 + this.node.content.size;
    this.view.dispatch(this.view.state.tr.setSelection(TextSelection.create(this.view.state.doc, end)));
    this.view.focus();
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.draw();
    return true;
  }

  stopEvent(event: Event): boolean {
    return this.toolbar.contains(event.target as Node) || Boolean(this.pane?.element.contains(event.target as Node));
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === 'selection') return false;
    return this.toolbar.contains(mutation.target as Node) || Boolean(this.pane?.element.contains(mutation.target as Node));
  }

  destroy(): void {
    this.pane?.destroy();
    if (this.copiedTimer) clearTimeout(this.copiedTimer);
    this.picker?.destroy();
  }
}
