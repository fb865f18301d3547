// The writing help: a popover at the selection (or the cursor) that asks the page's AI to write or rewrite, shows
// the answer as it streams in and, on request, puts it into the page as one undo step. The range it works on is
// marked in the page while it is open and follows changes from elsewhere.

import { autoUpdate, computePosition, flip, offset, shift, type VirtualElement } from '@floating-ui/dom';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { yUndoPluginKey } from 'y-prosemirror';
import type { EditorAiCallbacks, WritingHelpAction, WritingHelpRequest } from '../core/editor-context';
import { aiResultTransaction, assistRequest, recordRange, type InsertMode, type RecordedRange } from './writing-help-edits';

export const NOT_CONFIGURED = 'AI assistant is not configured.';
export const NO_RESPONSE = 'No response generated.';
export const REQUEST_FAILED = 'AI request failed.';
export const PENDING_CLASS = 'qb-link-pending';
/** Tells the view to draw or drop the range's mark; the decorations themselves come from the popover. */
const PENDING_META = 'writingHelpPending';

export type WritingHelpPhase = 'idle' | 'streaming' | 'done' | 'error';

const SELECTION_PRESETS: readonly { label: string; action: WritingHelpAction }[] = [
  { label: 'Improve', action: 'improve' },
  { label: 'Fix grammar', action: 'fix' },
  { label: 'Shorter', action: 'shorter' },
  { label: 'Longer', action: 'longer' },
  { label: 'Summarize', action: 'summarize' },
  { label: 'Translate', action: 'translate' },
];
const CURSOR_PRESETS: readonly { label: string; action: WritingHelpAction }[] = [{ label: 'Continue writing', action: 'continue' }];

/** Puts the answer into the page as its own undo step; whether the page changed. */
export function insertAiResult(view: EditorView, range: { from: number; to: number }, answer: string, mode: InsertMode): boolean {
  const tr = aiResultTransaction(view.state, range, answer, mode);
  if (!tr) return false;
  // Typing just before or after must not fall into the same undo step.
  const undoManager = yUndoPluginKey.getState(view.state)?.undoManager;
  undoManager?.stopCapturing();
  view.dispatch(tr.scrollIntoView());
  undoManager?.stopCapturing();
  return true;
}

function button(label: string, onClick: () => void): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = label;
  element.addEventListener('click', onClick);
  return element;
}

export class WritingHelp {
  readonly element: HTMLDivElement;
  private range: RecordedRange | null = null;
  private phase: WritingHelpPhase = 'idle';
  private answer = '';
  private error = '';
  private lastRequest: WritingHelpRequest | null = null;
  private controller: AbortController | null = null;
  private stopFollowing: (() => void) | null = null;
  private readonly input: HTMLInputElement;
  private readonly answerView: HTMLDivElement;
  private readonly status: HTMLDivElement;
  private readonly actions: HTMLDivElement;
  private readonly form: HTMLFormElement;

  constructor(
    private readonly view: EditorView,
    private readonly ai: () => EditorAiCallbacks | undefined,
  ) {
    this.element = document.createElement('div');
    this.element.className = 'editor-menu writing-help';
    this.element.setAttribute('role', 'dialog');
    this.element.setAttribute('aria-label', 'Ask AI');
    this.element.style.position = 'fixed';
    this.element.hidden = true;
    this.form = document.createElement('form');
    this.input = document.createElement('input');
    this.input.type = 'text';
    this.input.placeholder = 'Ask AI to write or edit…';
    this.input.setAttribute('aria-label', 'Instruction');
    this.form.append(this.input, button('Ask', () => this.form.requestSubmit()));
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      const instruction = this.input.value.trim();
      if (instruction) this.ask('custom', instruction);
    });
    this.answerView = document.createElement('div');
    this.answerView.className = 'writing-help-answer';
    this.answerView.setAttribute('aria-live', 'polite');
    this.status = document.createElement('div');
    this.status.className = 'writing-help-status';
    this.status.setAttribute('role', 'status');
    this.actions = document.createElement('div');
    this.actions.className = 'writing-help-actions';
    this.element.append(this.form, this.answerView, this.status, this.actions);
    this.element.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      this.discard();
    });
    document.body.appendChild(this.element);
  }

  get isOpen(): boolean {
    return this.range !== null;
  }

  get currentPhase(): WritingHelpPhase {
    return this.phase;
  }

  get recorded(): RecordedRange | null {
    return this.range;
  }

  /** Opens at the current selection, recording it and the text around it. */
  open(): void {
    this.abortRunning();
    this.range = recordRange(this.view.state);
    this.phase = 'idle';
    this.answer = '';
    this.error = '';
    this.lastRequest = null;
    this.input.value = '';
    this.element.hidden = false;
    this.render();
    this.follow();
    document.addEventListener('pointerdown', this.onPointerDown, true);
    this.view.dispatch(this.view.state.tr.setMeta(PENDING_META, true));
    this.input.focus();
  }

  /** Sends the action (and, for "custom", the instruction) with the recorded range. */
  ask(action: WritingHelpAction, instruction?: string): void {
    if (!this.range) return;
    this.send(assistRequest(this.range, action, instruction));
  }

  /** While streaming: ends the answer where it stands. */
  stop(): void {
    if (this.phase !== 'streaming') return;
    this.abortRunning();
    this.phase = this.answer.trim() ? 'done' : 'idle';
    this.render();
  }

  retry(): void {
    if (this.lastRequest) this.send(this.lastRequest);
  }

  /** Closes, puts the old selection back and forgets the answer. */
  discard(focus = true): void {
    this.close(true, focus);
  }

  insert(mode: InsertMode): boolean {
    const range = this.range;
    if (!range || this.phase !== 'done') return false;
    if (!insertAiResult(this.view, range, this.answer, mode)) return false;
    this.close(false, true);
    return true;
  }

  /** Maps the range through every change, so it stays on the same text. */
  afterUpdate(tr: Transaction): void {
    if (!this.range || !tr.docChanged) return;
    const from = tr.mapping.map(this.range.from, 1);
    const to = Math.max(from, tr.mapping.map(this.range.to, -1));
    this.range = { ...this.range, from, to };
  }

  decorations(state: EditorState): DecorationSet | null {
    const range = this.range;
    if (!range || range.to <= range.from || range.to > state.doc.content.size) return null;
    return DecorationSet.create(state.doc, [Decoration.inline(range.from, range.to, { class: PENDING_CLASS })]);
  }

  destroy(): void {
    this.close(false, false);
    this.element.remove();
  }

  private close(restore: boolean, focus: boolean): void {
    const range = this.range;
    this.abortRunning();
    this.stopFollowing?.();
    this.stopFollowing = null;
    document.removeEventListener('pointerdown', this.onPointerDown, true);
    this.range = null;
    this.answer = '';
    this.phase = 'idle';
    this.element.hidden = true;
    if (!range || this.view.isDestroyed) return;
    const tr = this.view.state.tr.setMeta(PENDING_META, false);
    if (restore) {
      const size = tr.doc.content.size;
      tr.setSelection(TextSelection.create(tr.doc, Math.min(range.from, size), Math.min(range.to, size)));
    }
    this.view.dispatch(tr);
    if (focus) this.view.focus();
  }

  // A press elsewhere goes where it was aimed; the editor does not take the focus back from it.
  private readonly onPointerDown = (event: PointerEvent): void => {
    if (this.element.contains(event.target as Node)) return;
    this.discard(false);
  };

  private abortRunning(): void {
    this.controller?.abort();
    this.controller = null;
  }

  private send(request: WritingHelpRequest): void {
    this.lastRequest = request;
    const ai = this.ai();
    if (!ai || !ai.available()) {
      this.abortRunning();
      this.phase = 'error';
      this.error = ai?.unavailableReason?.() ?? NOT_CONFIGURED;
      this.render();
      return;
    }
    this.abortRunning();
    const controller = new AbortController();
    this.controller = controller;
    this.answer = '';
    this.phase = 'streaming';
    this.render();
    void this.read(ai, request, controller);
  }

  private async read(ai: EditorAiCallbacks, request: WritingHelpRequest, controller: AbortController): Promise<void> {
    const current = () => this.controller === controller && !controller.signal.aborted;
    try {
      for await (const piece of ai.stream(request, controller.signal)) {
        if (!current()) return;
        this.answer += piece;
        this.answerView.textContent = this.answer;
      }
      if (!current()) return;
      this.controller = null;
      if (this.answer.trim()) this.phase = 'done';
      else {
        this.phase = 'error';
        this.error = NO_RESPONSE;
      }
    } catch (failure) {
      if (!current()) return;
      this.controller = null;
      this.phase = 'error';
      this.error = failure instanceof Error && failure.message ? failure.message : REQUEST_FAILED;
    }
    this.render();
  }

  private render(): void {
    const withSelection = Boolean(this.range && this.range.to > this.range.from);
    this.element.dataset.phase = this.phase;
    this.form.hidden = this.phase === 'streaming';
    this.answerView.hidden = this.phase !== 'streaming' && this.phase !== 'done';
    this.answerView.textContent = this.answer;
    this.status.textContent = this.phase === 'error' ? this.error : this.phase === 'streaming' ? 'Writing…' : '';
    this.status.hidden = this.status.textContent === '';
    const buttons: HTMLButtonElement[] = [];
    if (this.phase === 'idle') {
      for (const preset of withSelection ? SELECTION_PRESETS : CURSOR_PRESETS) buttons.push(button(preset.label, () => this.ask(preset.action)));
    } else if (this.phase === 'streaming') {
      buttons.push(button('Stop', () => this.stop()));
    } else if (this.phase === 'done') {
      if (withSelection) buttons.push(button('Replace', () => this.insert('replace')), button('Insert below', () => this.insert('insert-below')));
      else buttons.push(button('Insert', () => this.insert('insert')));
      buttons.push(button('Try again', () => this.retry()), button('Discard', () => this.discard()));
    } else {
      buttons.push(button('Retry', () => this.retry()), button('Discard', () => this.discard()));
    }
    this.actions.replaceChildren(...buttons);
  }

  /** Keeps the popover under the range's end, flipped above it when the window has no room below. */
  private follow(): void {
    this.stopFollowing?.();
    const anchor: VirtualElement = {
      getBoundingClientRect: () => {
        const range = this.range;
        if (!range || this.view.isDestroyed) return new DOMRect();
        const size = this.view.state.doc.content.size;
        const start = this.view.coordsAtPos(Math.min(range.from, size));
        const end = this.view.coordsAtPos(Math.min(range.to, size));
        const left = Math.min(start.left, end.left);
        return new DOMRect(left, start.top, Math.max(1, Math.max(start.right, end.right) - left), Math.max(1, end.bottom - start.top));
      },
    };
    const place = () =>
      void computePosition(anchor, this.element, { strategy: 'fixed', placement: 'bottom-start', middleware: [offset(6), flip(), shift({ padding: 8 })] }).then(
        ({ x, y }) => {
          this.element.style.left = `${x}px`;
          this.element.style.top = `${y}px`;
        },
      );
    this.stopFollowing = autoUpdate(anchor, this.element, place);
  }
}
