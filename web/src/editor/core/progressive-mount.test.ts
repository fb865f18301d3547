// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import * as Y from 'yjs';
import { doc, p } from '../schema/test-notation';
import { writeFragment } from '../schema';
import { destroyMounted, mountEditor } from './testing/mounted';
import { isFullyEditable, MIN_FIRST_BLOCKS } from './progressive-mount';

afterEach(destroyMounted);

const BLOCKS = 1200;

function mountLong(): EditorView {
  const ydoc = new Y.Doc();
  const blocks = [];
  for (let i = 0; i < BLOCKS; i++) blocks.push(p('Block ' + i));
  writeFragment(ydoc.getXmlFragment('content'), doc(...blocks), 'storage');
  return mountEditor(ydoc, 'w:long');
}

const placeholders = (view: EditorView): number => view.dom.querySelectorAll('[data-deferred]').length;
/** The top-level blocks drawn for editing (a drawn placeholder holds its block's drawing too). */
const editable = (view: EditorView): Element[] =>
  [...view.dom.querySelectorAll('[data-node-type="blockContainer"]')].filter((element) => !element.closest('[data-deferred]'));
const editableBlocks = (view: EditorView): number => editable(view).length;

/** Stands in for the browser's observer: the test says which observed elements came into reach. */
class FakeIntersectionObserver {
  static all: FakeIntersectionObserver[] = [];
  observed = new Set<Element>();
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeIntersectionObserver.all.push(this);
  }
  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  disconnect() {
    this.observed.clear();
  }
  /** Tells every observer watching one of these elements that it intersects. */
  static comeNear(elements: Element[]) {
    for (const observer of FakeIntersectionObserver.all) {
      const entries = elements
        .filter((element) => observer.observed.has(element))
        .map((target) => ({ target, isIntersecting: true }) as IntersectionObserverEntry);
      if (entries.length > 0) observer.callback(entries, observer as unknown as IntersectionObserver);
    }
  }
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const typeInto = (view: EditorView) => {
  view.dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: 'x' }));
  view.dispatch(view.state.tr.insertText('typed ', 3));
};

describe('a long page after typing', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeIntersectionObserver.all = [];
  });

  it('keeps its far blocks light: the keystroke draws none of them, and later ones are not redrawn', async () => {
    const view = mountLong();
    const deferred = placeholders(view);
    expect(deferred).toBe(BLOCKS - MIN_FIRST_BLOCKS);
    typeInto(view);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(placeholders(view)).toBe(deferred);
    expect(isFullyEditable(view.state)).toBe(false);
    expect(view.state.doc.child(0).child(0).textContent).toBe('typed Block 0');
  });

  it('draws the placeholders that come near the visible area for editing, and only those', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
    const view = mountLong();
    // Before any typing, coming into view draws a placeholder as plain text only.
    FakeIntersectionObserver.comeNear([view.dom.querySelectorAll('[data-deferred]')[0]]);
    await frame();
    expect(placeholders(view)).toBe(BLOCKS - MIN_FIRST_BLOCKS);

    typeInto(view);
    const near = [...view.dom.querySelectorAll('[data-deferred]')].slice(500, 510);
    FakeIntersectionObserver.comeNear(near);
    await frame();
    expect(placeholders(view)).toBe(BLOCKS - MIN_FIRST_BLOCKS - near.length);
    expect(editableBlocks(view)).toBe(MIN_FIRST_BLOCKS + near.length);
    const texts = editable(view).map((element) => element.textContent);
    expect(texts.slice(-near.length)).toEqual(near.map((_, i) => 'Block ' + (MIN_FIRST_BLOCKS + 500 + i)));
    // They stay editable when the selection and the page change elsewhere.
    view.dispatch(view.state.tr.insertText('more ', 3));
    expect(editableBlocks(view)).toBe(MIN_FIRST_BLOCKS + near.length);
  });

  it('draws the blocks around a far caret for editing', () => {
    const view = mountLong();
    typeInto(view);
    const group = view.state.doc.child(0);
    let pos = 1;
    for (let i = 0; i < 1000; i++) pos += group.child(i).nodeSize;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos + 2)));
    const around = editable(view).map((element) => element.textContent);
    expect(around).toContain('Block 1000');
    expect(around).toContain('Block 1029');
    expect(around).not.toContain('Block 1100');
  });

  it('draws everything at once for find', () => {
    const view = mountLong();
    typeInto(view);
    expect(placeholders(view)).toBeGreaterThan(0);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }));
    expect(placeholders(view)).toBe(0);
    expect(editableBlocks(view)).toBe(BLOCKS);
    expect(isFullyEditable(view.state)).toBe(true);
  });
});
