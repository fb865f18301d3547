// Equations: KaTeX loaded on first use, each render with untrusted input (no links, pictures or attributes from
// commands), the block and inline equation views, and the popover that edits their LaTeX.

import type { Node as PMNode } from '@tiptap/pm/model';
import { NodeSelection, type Transaction } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';

type Katex = typeof import('katex').default;

let katexLoad: Promise<Katex> | null = null;

/** KaTeX and its styles (with the bundled fonts); a failed load is tried again next time. */
export function loadKatex(): Promise<Katex> {
  katexLoad ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')])
    .then(([module]) => module.default)
    .catch((error: unknown) => {
      katexLoad = null;
      throw error;
    });
  return katexLoad;
}

/** KaTeX's message without its leading "KaTeX parse error:". */
export const equationError = (error: unknown): string =>
  (error instanceof Error ? error.message : String(error)).replace(/^KaTeX parse error:\s*/, '');

/** Renders into `element`; the error message when KaTeX refuses the source. */
export function renderLatex(katex: Katex, latex: string, element: HTMLElement, display: boolean): string | null {
  try {
    katex.render(latex, element, { displayMode: display, throwOnError: true, strict: 'ignore', output: 'htmlAndMathml', trust: false });
    return null;
  } catch (error) {
    element.replaceChildren();
    return equationError(error);
  }
}

export const EMPTY_BLOCK = 'Add an equation';
export const EMPTY_INLINE = 'Equation';
export const LATEX_PLACEHOLDER = 'x^2 + y^2 = z^2';
export const PREVIEW_EMPTY = 'Type LaTeX to see a preview';

export type EquationState = 'empty' | 'loading' | 'ready' | 'error';

export class EquationView implements NodeView {
  readonly dom: HTMLElement;
  private renders = 0;
  state: EquationState = 'empty';

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly editor: EquationEditor,
  ) {
    const block = node.type.name === 'equation';
    this.dom = document.createElement(block ? 'div' : 'span');
    if (block) this.dom.setAttribute('data-content-type', 'equation');
    else this.dom.setAttribute('data-node-type', 'inlineEquation');
    this.dom.classList.add('equation-view');
    this.dom.addEventListener('click', () => this.open());
    this.draw();
  }

  get block(): boolean {
    return this.node.type.name === 'equation';
  }

  open(): void {
    if (!this.view.editable) return;
    this.editor.open(this.view, this.node, this.getPos, this.dom);
  }

  private draw(): void {
    const latex = String(this.node.attrs.latex ?? '');
    const render = ++this.renders;
    this.dom.removeAttribute('title');
    if (latex.trim() === '') {
      this.state = 'empty';
      const text = this.block ? EMPTY_BLOCK : EMPTY_INLINE;
      this.dom.textContent = text;
      this.dom.setAttribute('aria-label', text);
      this.dom.dataset.state = 'empty';
      return;
    }
    this.dom.removeAttribute('aria-label');
    this.state = 'loading';
    this.dom.dataset.state = 'loading';
    this.dom.textContent = latex;
    void loadKatex().then(
      (katex) => {
        // Only the latest render of this view is shown.
        if (render !== this.renders) return;
        const target = document.createElement(this.block ? 'div' : 'span');
        const error = renderLatex(katex, latex, target, this.block);
        if (error !== null) {
          this.state = 'error';
          this.dom.dataset.state = 'error';
          this.dom.textContent = latex;
          this.dom.title = error;
          return;
        }
        this.state = 'ready';
        this.dom.dataset.state = 'ready';
        this.dom.replaceChildren(target);
      },
      () => {
        if (render === this.renders) this.dom.dataset.state = 'loading';
      },
    );
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const changed = node.attrs.latex !== this.node.attrs.latex;
    this.node = node;
    if (changed) this.draw();
    return true;
  }

  selectNode(): void {
    this.dom.classList.add('ProseMirror-selectednode');
  }

  deselectNode(): void {
    this.dom.classList.remove('ProseMirror-selectednode');
  }

  stopEvent(): boolean {
    return false;
  }

  ignoreMutation(): boolean {
    return true;
  }
}

/** The popover editing one equation's LaTeX at a time, saving once per opening. */
export class EquationEditor {
  private readonly element = document.createElement('div');
  private readonly source = document.createElement('textarea');
  private readonly preview = document.createElement('div');
  private readonly footer = document.createElement('div');
  private session: { view: EditorView; node: PMNode; getPos: () => number | undefined; saved: boolean } | null = null;
  private previews = 0;
  private readonly onOutside = (event: PointerEvent): void => {
    if (this.session && !this.element.contains(event.target as Node)) this.save();
  };

  constructor() {
    this.element.className = 'editor-menu equation-editor';
    this.element.setAttribute('role', 'dialog');
    this.element.setAttribute('aria-label', 'Equation');
    this.element.hidden = true;
    this.source.setAttribute('aria-label', 'LaTeX source');
    this.source.placeholder = LATEX_PLACEHOLDER;
    this.source.spellcheck = false;
    this.source.setAttribute('autocapitalize', 'off');
    this.source.setAttribute('autocorrect', 'off');
    this.source.setAttribute('autocomplete', 'off');
    this.preview.className = 'equation-preview';
    this.footer.className = 'editor-menu-hint';
    this.element.append(this.source, this.preview, this.footer);
    this.source.addEventListener('input', () => this.drawPreview());
    this.source.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        this.close();
      } else if (event.key === 'Enter' && (!event.shiftKey || event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        this.save();
      }
    });
  }

  get isOpen(): boolean {
    return this.session !== null;
  }

  open(view: EditorView, node: PMNode, getPos: () => number | undefined, anchor: HTMLElement): void {
    if (this.session) this.save();
    if (!this.element.isConnected) document.body.appendChild(this.element);
    const block = node.type.name === 'equation';
    this.session = { view, node, getPos, saved: false };
    this.source.rows = block ? 3 : 2;
    this.source.value = String(node.attrs.latex ?? '');
    this.footer.textContent = (block ? 'Enter to save, Shift+Enter for a new line' : 'Enter to save') + ' · Esc to cancel';
    const box = anchor.getBoundingClientRect();
    this.element.style.left = `${box.left + window.scrollX}px`;
    this.element.style.top = `${box.bottom + window.scrollY + 4}px`;
    this.element.hidden = false;
    this.drawPreview();
    this.source.focus();
    this.source.setSelectionRange(this.source.value.length, this.source.value.length);
    document.addEventListener('pointerdown', this.onOutside, true);
  }

  private drawPreview(): void {
    const latex = this.source.value;
    const render = ++this.previews;
    if (latex.trim() === '') {
      this.preview.textContent = PREVIEW_EMPTY;
      return;
    }
    const block = this.session?.node.type.name === 'equation';
    void loadKatex().then((katex) => {
      if (render !== this.previews) return;
      const target = document.createElement('div');
      const error = renderLatex(katex, latex, target, block);
      if (error !== null) this.preview.textContent = error;
      else this.preview.replaceChildren(target);
    });
  }

  /** Writes the source: an empty inline equation goes, a changed source is stored. */
  save(): void {
    const session = this.session;
    if (!session || session.saved) return;
    session.saved = true;
    const { view, node, getPos } = session;
    const pos = getPos();
    const latex = this.source.value;
    let tr: Transaction | null = null;
    if (pos !== undefined && view.state.doc.nodeAt(pos)?.type === node.type) {
      if (node.type.name === 'inlineEquation' && latex.trim() === '') tr = view.state.tr.delete(pos, pos + node.nodeSize);
      else if (latex !== node.attrs.latex) tr = view.state.tr.setNodeAttribute(pos, 'latex', latex);
    }
    this.close();
    if (tr) view.dispatch(tr);
  }

  close(): void {
    const session = this.session;
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.session = null;
    this.element.hidden = true;
    session?.view.focus();
  }

  destroy(): void {
    document.removeEventListener('pointerdown', this.onOutside, true);
    this.element.remove();
  }
}

/** The equation selected as a node, with its position. */
export function selectedEquation(view: EditorView): { node: PMNode; pos: number } | null {
  const selection = view.state.selection;
  if (!(selection instanceof NodeSelection)) return null;
  const name = selection.node.type.name;
  return name === 'equation' || name === 'inlineEquation' ? { node: selection.node, pos: selection.from } : null;
}
