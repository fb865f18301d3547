// @vitest-environment happy-dom
// The writing help on a real bound editor with its menus, over a fake AI whose answer the test feeds piece by piece.
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { prepareEditorDom } from '../../testing/editor-dom';
import { undo } from '../core/collaboration';
import { blockSelectionKey } from '../core/block-selection';
import type { AskedBlocks, EditorAiCallbacks, WritingHelpRequest } from '../core/editor-context';
import { destroyMounted, mountEditor } from '../core/testing/mounted';
import { attachEditorMenus } from '../menus/editor-menus';
import { writeFragment } from '../schema';
import { doc, p, shape } from '../schema/test-notation';
import { NO_RESPONSE, NOT_CONFIGURED, PENDING_CLASS } from './writing-help';

prepareEditorDom();

/** One answer the test feeds: pieces, an end or a failure; it ends quietly once its signal aborts. */
class Answer implements AsyncIterable<string> {
  private queue: ({ piece: string } | { end: true } | { fail: Error })[] = [];
  private wake: (() => void) | null = null;
  constructor(readonly signal: AbortSignal) {
    signal.addEventListener('abort', () => this.wake?.());
  }
  private put(item: (typeof this.queue)[number]): void {
    this.queue.push(item);
    this.wake?.();
  }
  push = (...pieces: string[]) => pieces.forEach((piece) => this.put({ piece }));
  end = () => this.put({ end: true });
  fail = (error: Error) => this.put({ fail: error });
  async *[Symbol.asyncIterator](): AsyncIterator<string> {
    for (;;) {
      if (this.signal.aborted) return;
      const item = this.queue.shift();
      if (!item) {
        await new Promise<void>((resolve) => (this.wake = resolve));
        continue;
      }
      if ('end' in item) return;
      if ('fail' in item) throw item.fail;
      yield item.piece;
    }
  }
}

class FakeAi implements EditorAiCallbacks {
  available_ = true;
  chat = false;
  readonly requests: WritingHelpRequest[] = [];
  readonly answers: Answer[] = [];
  readonly asked: AskedBlocks[] = [];
  reason_: string | undefined = undefined;
  available = () => this.available_;
  unavailableReason = () => this.reason_;
  chatAvailable = () => this.chat;
  stream = (request: WritingHelpRequest, signal: AbortSignal) => {
    this.requests.push(request);
    const answer = new Answer(signal);
    this.answers.push(answer);
    return answer;
  };
  askBlocks = (blocks: AskedBlocks) => void this.asked.push(blocks);
  get last(): Answer {
    return this.answers[this.answers.length - 1];
  }
}

let detach: (() => void) | null = null;
afterEach(() => {
  detach?.();
  detach = null;
  destroyMounted();
});

/** An editor on `content` with the writing help; "|" marks the selection. */
function setUp(...blocks: ReturnType<typeof p>[]) {
  const ydoc = new Y.Doc();
  const ai = new FakeAi();
  const texts = blocks.map((block) => block.textContent);
  writeFragment(ydoc.getXmlFragment('content'), doc(...blocks.map((block) => p(block.textContent.replace(/\|/g, '')))), 'storage');
  const view = mountEditor(ydoc);
  detach = attachEditorMenus(view, { pageAi: () => ai });
  // The carets as positions in the page without them.
  const carets: number[] = [];
  let pos = 1;
  view.state.doc.child(0).forEach((container, _offset, index) => {
    const text = texts[index];
    let seen = 0;
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '|') carets.push(pos + 2 + i - seen++);
    }
    pos += container.nodeSize;
  });
  if (carets.length > 0) view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, carets[0], carets[1] ?? carets[0])));
  return { view, ai, ydoc };
}

const popover = () => document.querySelector<HTMLElement>('.writing-help')!;
const buttons = () => [...popover().querySelectorAll<HTMLButtonElement>('.writing-help-actions button')].map((b) => b.textContent);
const click = (label: string) => [...popover().querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === label)!.click();
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const texts = (view: EditorView) => {
  const out: string[] = [];
  view.state.doc.child(0).forEach((container) => void out.push(container.textContent));
  return out;
};

function pressModShiftJ(view: EditorView): void {
  view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'J', code: 'KeyJ', ctrlKey: true, shiftKey: true, bubbles: true }));
}

describe('asking', () => {
  it('offers the presets of a selection, marks the range and sends the recorded selection and contexts', async () => {
    const { view, ai } = setUp(p('Before'), p('Keep |this| text'), p('After'));
    pressModShiftJ(view);
    expect(popover().hidden).toBe(false);
    expect(buttons()).toEqual(['Improve', 'Fix grammar', 'Shorter', 'Longer', 'Summarize', 'Translate']);
    expect(view.dom.querySelector(`.${PENDING_CLASS}`)?.textContent).toBe('this');
    // The selection's toolbar would stand over the popover.
    expect(document.querySelector<HTMLElement>('.selection-toolbar')!.hidden).toBe(true);
    click('Improve');
    expect(ai.requests).toEqual([{ action: 'improve', selection: 'this', contextBefore: 'Before\n\nKeep ', contextAfter: ' text\n\nAfter' }]);
    expect(buttons()).toEqual(['Stop']);
  });

  it('sends a typed instruction as "custom"', () => {
    const { view, ai } = setUp(p('Hello|'));
    pressModShiftJ(view);
    const input = popover().querySelector('input')!;
    input.value = '  write a greeting ';
    popover().querySelector('form')!.requestSubmit();
    expect(ai.requests[0]).toMatchObject({ action: 'custom', instruction: 'write a greeting', selection: '' });
  });

  it.each([
    ['available', true],
    ['not available', false],
  ])('the slash menu offers "Ask AI" only while AI is %s, and it opens the writing help', (_name, available) => {
    const { view, ai } = setUp(p('Draft |'));
    ai.available_ = available;
    view.dispatch(view.state.tr.insertText('/'));
    const option = [...document.querySelectorAll<HTMLElement>('.slash-menu [role="option"]')].find((o) => o.textContent?.includes('Ask AI'));
    expect(Boolean(option)).toBe(available);
    if (!option) return;
    view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(texts(view)).toEqual(['Draft ']);
    expect(popover().hidden).toBe(false);
    expect(buttons()).toEqual(['Continue writing']);
  });

  it('without AI it says so and sends nothing', () => {
    const { view, ai } = setUp(p('Hello |world|'));
    pressModShiftJ(view);
    ai.available_ = false;
    click('Improve');
    expect(popover().textContent).toContain(NOT_CONFIGURED);
    expect(ai.requests).toHaveLength(0);
  });

  it("gives the host's reason when it has one, in the popover and on the toolbar's button", () => {
    const { view, ai } = setUp(p('Hello |world|'));
    ai.reason_ = "AI isn't available on encrypted pages";
    ai.available_ = false;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3, 6)));
    const ask = document.querySelector<HTMLButtonElement>('.selection-toolbar button[aria-label="Ask AI"]')!;
    expect([ask.disabled, ask.title]).toEqual([true, ai.reason_]);
    ai.available_ = true;
    pressModShiftJ(view);
    ai.available_ = false;
    click('Improve');
    expect(popover().textContent).toContain(ai.reason_);
    expect(popover().textContent).not.toContain(NOT_CONFIGURED);
    expect(ai.requests).toHaveLength(0);
  });
});

describe('the answer', () => {
  it('replaces a selection inside a paragraph as one undo step and closes', async () => {
    const { view, ai } = setUp(p('Keep |this| text'));
    view.dispatch(view.state.tr.insertText('!', view.state.doc.content.size - 2));
    pressModShiftJ(view);
    click('Fix grammar');
    ai.last.push('that ', 'one');
    await settle();
    expect(popover().querySelector('.writing-help-answer')!.textContent).toBe('that one');
    ai.last.end();
    await settle();
    expect(buttons()).toEqual(['Replace', 'Insert below', 'Try again', 'Discard']);
    click('Replace');
    expect(texts(view)).toEqual(['Keep that one text!']);
    expect(popover().hidden).toBe(true);
    expect(view.dom.querySelector(`.${PENDING_CLASS}`)).toBeNull();
    undo(view.state, view.dispatch);
    expect(texts(view)).toEqual(['Keep this text!']);
  });

  it('without a selection offers only "Continue writing" and inserts at the cursor', async () => {
    const { view, ai } = setUp(p('Once upon| a time'));
    pressModShiftJ(view);
    expect(buttons()).toEqual(['Continue writing']);
    click('Continue writing');
    expect(ai.requests[0]).toMatchObject({ action: 'continue', selection: '', contextBefore: 'Once upon', contextAfter: ' a time' });
    ai.last.push(' there was');
    ai.last.end();
    await settle();
    expect(buttons()).toEqual(['Insert', 'Try again', 'Discard']);
    click('Insert');
    expect(texts(view)).toEqual(['Once upon there was a time']);
  });

  it('stopping before any text returns to the presets; stopping after some keeps it', async () => {
    const { view, ai } = setUp(p('Hello |world|'));
    pressModShiftJ(view);
    click('Shorter');
    click('Stop');
    expect(ai.last.signal.aborted).toBe(true);
    expect(buttons()).toEqual(['Improve', 'Fix grammar', 'Shorter', 'Longer', 'Summarize', 'Translate']);
    click('Longer');
    ai.last.push('Hello wide world');
    await settle();
    click('Stop');
    expect(buttons()).toEqual(['Replace', 'Insert below', 'Try again', 'Discard']);
  });

  it.each([
    ['a blank answer', (answer: Answer) => (answer.push('  \n'), answer.end()), NO_RESPONSE],
    ['a failure', (answer: Answer) => answer.fail(new Error('Provider down')), 'Provider down'],
    ['a failure without a message', (answer: Answer) => answer.fail(new Error('')), 'AI request failed.'],
  ])('%s shows its error, and "Retry" sends the same request again', async (_name, finish, text) => {
    const { view, ai } = setUp(p('Hello |world|'));
    pressModShiftJ(view);
    click('Summarize');
    finish(ai.last);
    await settle();
    expect(popover().querySelector('[role="status"]')!.textContent).toBe(text);
    expect(buttons()).toEqual(['Retry', 'Discard']);
    click('Retry');
    expect(ai.requests).toHaveLength(2);
    expect(ai.requests[1]).toEqual(ai.requests[0]);
  });

  it('a request replaced by another shows only the new answer', async () => {
    const { view, ai } = setUp(p('Hello |world|'));
    pressModShiftJ(view);
    click('Improve');
    const first = ai.last;
    const input = popover().querySelector('input')!;
    click('Stop');
    input.value = 'in French';
    popover().querySelector('form')!.requestSubmit();
    first.push('old');
    ai.last.push('monde');
    ai.last.end();
    await settle();
    expect(first.signal.aborted).toBe(true);
    expect(popover().querySelector('.writing-help-answer')!.textContent).toBe('monde');
  });

  it.each([
    ['Discard', () => click('Discard')],
    ['Escape', () => popover().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['a press outside', () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))],
  ])('%s closes it, puts the selection back and leaves the page as it was', async (_name, close) => {
    const { view, ai } = setUp(p('Hello |world|'));
    const before = shape(view.state.doc);
    pressModShiftJ(view);
    click('Improve');
    ai.last.push('Earth');
    ai.last.end();
    await settle();
    close();
    expect(popover().hidden).toBe(true);
    expect(shape(view.state.doc)).toEqual(before);
    expect(view.state.doc.textBetween(view.state.selection.from, view.state.selection.to)).toBe('world');
    expect(view.dom.querySelector(`.${PENDING_CLASS}`)).toBeNull();
  });

  it('a press on another control leaves the focus there', () => {
    const { view } = setUp(p('Hello |world|'));
    pressModShiftJ(view);
    const other = document.body.appendChild(document.createElement('input'));
    other.focus();
    other.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    expect(popover().hidden).toBe(true);
    expect(document.activeElement).toBe(other);
  });
});

describe('Mod+Shift+J with selected blocks', () => {
  it('hands three blocks whose first has no text to the chat, named by their count', () => {
    const { view, ai } = setUp(p(''), p('two'), p('three'));
    ai.chat = true;
    const ids: string[] = [];
    view.state.doc.child(0).forEach((container) => void ids.push(String(container.attrs.id)));
    view.dispatch(view.state.tr.setMeta(blockSelectionKey, { ids }));
    pressModShiftJ(view);
    // The converter writes an empty paragraph as a line break of its own.
    expect(ai.asked).toEqual([{ blockIds: ids, blockCount: 3, preview: '3 blocks', markdown: '<br>\n\ntwo\n\nthree' }]);
    expect(popover().hidden).toBe(true);
  });

  it('opens the writing help instead while the chat cannot take blocks', () => {
    const { view, ai } = setUp(p('one'), p('two'));
    const ids: string[] = [];
    view.state.doc.child(0).forEach((container) => void ids.push(String(container.attrs.id)));
    view.dispatch(view.state.tr.setMeta(blockSelectionKey, { ids }));
    pressModShiftJ(view);
    expect(ai.asked).toHaveLength(0);
    expect(popover().hidden).toBe(false);
  });
});
