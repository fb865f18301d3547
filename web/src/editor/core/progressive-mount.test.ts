// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import * as Y from 'yjs';
import { attrs, code, doc, h, ol, p } from '../schema/test-notation';
import { writeFragment } from '../schema';
import { destroyMounted, mountEditor } from './testing/mounted';
import { writeHeld } from '../../documents/held-writes';
import { bringPlaceholderIntoLayout, isFullyEditable, MIN_FIRST_BLOCKS } from './progressive-mount';
import { newContainer } from './structure';
import { collapseTransaction } from './block-collapse';
import { setBusy } from './read-only';
import { loadGrammar, PRELOADED_GRAMMARS } from '../blocks/highlight';

afterEach(destroyMounted);

const BLOCKS = 1200;
// Placeholders of the long page at first: all but its first blocks and its last, which stand drawn for editing.
const DEFERRED = BLOCKS - MIN_FIRST_BLOCKS - 1;

function mountLong(ydoc = new Y.Doc()): EditorView {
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

const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const typeInto = (view: EditorView) => {
  view.dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: 'x' }));
  view.dispatch(view.state.tr.insertText('typed ', 3));
};

/** Puts the caret at the start of the text of top-level block `index`. */
function caretInto(view: EditorView, index: number): void {
  const group = view.state.doc.child(0);
  let pos = 1;
  for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos + 2)));
}

/** Scrolls blocks `first` to `first + 5` into the visible area: the view's hit test finds them at its edges. */
async function scrollTo(view: EditorView, first: number): Promise<void> {
  showBlocks(view, first);
  window.dispatchEvent(new Event('scroll'));
  await frame();
}

/** Makes blocks `first` to `first + 5` the ones in the visible area, for the next scroll event to find. */
function showBlocks(view: EditorView, first: number): void {
  const group = view.state.doc.child(0);
  const startOf = (index: number) => {
    let pos = 1;
    for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
    return pos + 2;
  };
  view.dom.getBoundingClientRect = () => ({ top: -20000, bottom: 20000, left: 0, right: 800, width: 800, height: 40000 }) as DOMRect;
  view.posAtCoords = ({ top }) => ({ pos: startOf(top < 100 ? first : first + 5), inside: -1, affinity: 1 });
}

describe('a long page drawn in idle time', () => {
  const drawnAll = async (view: EditorView) => {
    while (view.dom.querySelector('[data-deferred]:not([data-drawn])')) await new Promise((resolve) => setTimeout(resolve, 20));
  };
  /** The indices of the drawn placeholders that are not folded. */
  const unfolded = (view: EditorView) =>
    [...view.dom.querySelectorAll<HTMLElement>('[data-deferred][data-drawn]:not([data-folded])')].map((element) => Number(element.dataset.deferred));
  const around = (first: number) => Array.from({ length: 126 }, (_, i) => first - 60 + i);

  it('keeps the far blocks it draws folded at the height they stood at, and unfolds those that come into view', async () => {
    const view = mountLong();
    const heights = new Map([...view.dom.querySelectorAll<HTMLElement>('[data-deferred]')].map((element) => [element, getComputedStyle(element).height]));
    await drawnAll(view);
    expect(unfolded(view)).toEqual([]);
    for (const [element, height] of heights) {
      expect(height).toMatch(/^\d+px$/);
      // Drawn, it takes the height of what it draws.
      expect(getComputedStyle(element).height).toBe('');
      expect(element.style.getPropertyValue('contain-intrinsic-size')).toBe('auto ' + height);
    }
    await scrollTo(view, 700);
    expect(unfolded(view)).toEqual(around(700));
    // Those left behind fold again.
    await scrollTo(view, 1000);
    expect(unfolded(view)).toEqual(around(1000));
    expect(view.dom.querySelectorAll('[data-deferred][data-folded]').length).toBe(DEFERRED - 126);
  });

  it('unfolds every drawn block for a Shift+click, which the browser extends only across blocks laid out', async () => {
    const view = mountLong();
    await drawnAll(view);
    view.dom.dispatchEvent(new MouseEvent('mousedown', { shiftKey: true, bubbles: true }));
    expect(unfolded(view)).toHaveLength(DEFERRED);
    await scrollTo(view, 700);
    expect(unfolded(view)).toEqual(around(700));
  });

  it('folds the placeholders left behind once blocks come to be drawn for editing', async () => {
    const view = mountLong();
    await drawnAll(view);
    await scrollTo(view, 700);
    typeInto(view);
    await scrollTo(view, 1000);
    expect(unfolded(view)).toEqual([]);
    const texts = editable(view).map((element) => element.textContent);
    expect(texts).toContain('Block 1000');
  });

  it('draws everything for find, unfolded', async () => {
    const view = mountLong();
    await drawnAll(view);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }));
    expect(view.dom.querySelectorAll('[data-folded]').length).toBe(0);
    expect(editableBlocks(view)).toBe(BLOCKS);
  });
});

describe('far runs of placeholders out of layout', () => {
  const drawnAll = async (view: EditorView) => {
    while (view.dom.querySelector('[data-deferred]:not([data-drawn])')) await new Promise((resolve) => setTimeout(resolve, 20));
  };
  const placeholderAt = (view: EditorView, index: number) => view.dom.querySelector<HTMLElement>(`[data-deferred="${index}"]`)!;
  /** Each run as [first, last] index, with the height its first placeholder stands at. */
  const runs = (view: EditorView) =>
    [...view.dom.querySelectorAll<HTMLElement>('[data-deferred][data-run]')].map((head) => {
      let last = Number(head.dataset.deferred);
      for (let next = head.nextElementSibling as HTMLElement | null; next?.dataset.out !== undefined; next = next.nextElementSibling as HTMLElement | null) last++;
      return { from: Number(head.dataset.deferred), to: last, height: head.style.getPropertyValue('--run-height') };
    });
  const outCount = (view: EditorView) => view.dom.querySelectorAll('[data-out]').length;

  it('leaves each far run one box of the whole run’s height, and splits the runs around the visible area', async () => {
    const view = mountLong();
    const heights = [...view.dom.querySelectorAll<HTMLElement>('[data-deferred]')].map((element) => parseFloat(getComputedStyle(element).height));
    const height = (from: number, to: number) => heights.slice(from - MIN_FIRST_BLOCKS, to - MIN_FIRST_BLOCKS + 1).reduce((a, b) => a + b, 0) + 'px';
    // From the start the far placeholders stand out of layout, in one run, before the visible area is found.
    expect(runs(view)).toEqual([{ from: 200, to: 1198, height: height(200, 1198) }]);
    expect(outCount(view)).toBe(DEFERRED - 1);
    await drawnAll(view);
    await scrollTo(view, 700);
    expect(runs(view)).toEqual([
      { from: 200, to: 639, height: height(200, 639) },
      { from: 766, to: 1198, height: height(766, 1198) },
    ]);
    expect(outCount(view)).toBe(DEFERRED - 126 - 2);
    await scrollTo(view, 1000);
    expect(runs(view)).toEqual([
      { from: 200, to: 939, height: height(200, 939) },
      { from: 1066, to: 1198, height: height(1066, 1198) },
    ]);
  });

  it('are not laid out again while typing goes on with nothing new near the visible area', async () => {
    const view = mountLong();
    typeInto(view);
    await scrollTo(view, 700);
    await scrollTo(view, 700);
    const before = runs(view);
    // Laying the runs out walks the page's top-level elements one after another.
    const list = placeholderAt(view, 1000).parentElement!;
    let owner: object | null = list;
    while (owner && !Object.getOwnPropertyDescriptor(owner, 'nextElementSibling')) owner = Object.getPrototypeOf(owner) as object | null;
    const sibling = Object.getOwnPropertyDescriptor(owner!, 'nextElementSibling')!;
    let visited = 0;
    Object.defineProperty(owner!, 'nextElementSibling', {
      ...sibling,
      get(this: Element) {
        if (this.parentElement === list) visited++;
        return sibling.get!.call(this);
      },
    });
    try {
      for (let key = 0; key < 3; key++) {
        typeInto(view);
        await scrollTo(view, 700);
      }
    } finally {
      Object.defineProperty(owner!, 'nextElementSibling', sibling);
    }
    expect(runs(view)).toEqual(before);
    expect(visited).toBeLessThan(BLOCKS / 4);
    // Scrolling to other blocks lays them out again around those.
    await scrollTo(view, 1000);
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 639],
      [766, 939],
      [1066, 1198],
    ]);
  });

  it('are broken by the blocks drawn for editing, and keep out the placeholders a later change brings', async () => {
    const view = mountLong();
    typeInto(view);
    await scrollTo(view, 700);
    await scrollTo(view, 1000);
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 639],
      [766, 939],
      [1066, 1198],
    ]);
    expect(view.dom.querySelectorAll('[data-out] [contenteditable="true"], [data-out][contenteditable="true"]').length).toBe(0);
    // A long run pasted at the end stands as placeholders but for its last, the page's last block now: a run of its
    // own after the block that stood last.
    const blocks = Array.from({ length: 300 }, (_, i) => newContainer(view.state.schema, view.state.schema.nodes.paragraph.create(null, view.state.schema.text('Pasted ' + i))));
    view.dispatch(view.state.tr.insert(view.state.doc.child(0).nodeSize - 1, blocks));
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 639],
      [766, 939],
      [1066, 1198],
      [1200, 1498],
    ]);
  });

  it('keep the placeholders of a long paste out of layout as the view sets the selection after it', async () => {
    const view = mountLong();
    await scrollTo(view, 700);
    view.focus();
    // Setting the browser's selection lays the page out: it must find the new placeholders out of layout already.
    const inLayout: number[] = [];
    const count = () => inLayout.push(view.dom.querySelectorAll('[data-deferred]:not([data-out])').length);
    const spies = (['collapse', 'setBaseAndExtent', 'addRange'] as const).map((name) => vi.spyOn(Selection.prototype, name).mockImplementation(count));
    const blocks = Array.from({ length: 3000 }, (_, i) => newContainer(view.state.schema, view.state.schema.nodes.paragraph.create(null, view.state.schema.text('Pasted ' + i))));
    const end = view.state.doc.child(0).nodeSize - 1;
    const tr = view.state.tr.insert(end, blocks);
    view.dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(tr.doc.content.size - 3))));
    spies.forEach((spy) => spy.mockRestore());
    expect(inLayout.length).toBeGreaterThan(0);
    // The blocks around the visible area and a few run heads.
    for (const count of inLayout) expect(count).toBeLessThan(200);
    // Once drawn, the pasted ones far from the selection make a far run, up to the 31 blocks at the caret.
    expect(runs(view).at(-1)).toMatchObject({ from: 1200, to: 4199 - 31 });
  });

  it('come back into layout for a selection across many blocks and a Shift+click, and one for a link into it', async () => {
    const view = mountLong();
    await drawnAll(view);
    await scrollTo(view, 700);
    bringPlaceholderIntoLayout(placeholderAt(view, 300));
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 299],
      [301, 639],
      [766, 1198],
    ]);
    expect(placeholderAt(view, 300).dataset.out).toBeUndefined();
    // While the selection runs across many blocks: the browser sets such a selection only across laid-out ones.
    const group = view.state.doc.child(0);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3, group.nodeSize - 3)));
    expect(outCount(view)).toBe(0);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 299],
      [301, 639],
      [766, 1198],
    ]);
    view.dom.dispatchEvent(new MouseEvent('mousedown', { shiftKey: true, bubbles: true }));
    expect(outCount(view)).toBe(0);
    expect(runs(view)).toEqual([]);
    // The next look at the visible area takes them out again.
    await scrollTo(view, 700);
    expect(runs(view).map(({ from, to }) => [from, to])).toEqual([
      [200, 639],
      [766, 1198],
    ]);
  });
});

describe('far runs of placeholders in WebKit', () => {
  afterEach(() => vi.restoreAllMocks());

  it('stand out of layout there too, where placeholders are not laid out on their own', async () => {
    vi.spyOn(navigator, 'vendor', 'get').mockReturnValue('Apple Computer, Inc.');
    const view = mountLong();
    expect(view.dom.hasAttribute('data-contained-blocks')).toBe(false);
    await scrollTo(view, 700);
    expect(view.dom.querySelectorAll('[data-deferred][data-drawn]').length).toBeGreaterThan(0);
    expect(view.dom.querySelectorAll('[data-deferred][data-run]').length).toBeGreaterThan(0);
    expect(view.dom.querySelectorAll('[data-out]').length).toBeGreaterThan(DEFERRED / 2);
  });

  it('give the far blocks they draw and fold a fixed intrinsic size, not one the browser would watch on every frame', async () => {
    vi.spyOn(navigator, 'vendor', 'get').mockReturnValue('Apple Computer, Inc.');
    const view = mountLong();
    while (view.dom.querySelector('[data-deferred]:not([data-drawn])')) await new Promise((resolve) => setTimeout(resolve, 20));
    await scrollTo(view, 700);
    await scrollTo(view, 1000);
    const drawn = [...view.dom.querySelectorAll<HTMLElement>('[data-deferred][data-drawn]')];
    expect(drawn.length).toBe(DEFERRED);
    expect(view.dom.querySelectorAll('[data-deferred][data-folded]').length).toBeGreaterThan(0);
    expect(drawn.filter((element) => !/^\d+(\.\d+)?px$/.test(element.style.getPropertyValue('contain-intrinsic-size')))).toEqual([]);
  });
});

describe('the last block of a long page', () => {
  const lastElement = (view: EditorView) => view.dom.querySelector('[data-node-type="blockGroup"]')!.lastElementChild!;

  it('stands drawn for editing when the page opens, after the blocks after a placeholder go, and after a paste', () => {
    const view = mountLong();
    expect(lastElement(view).hasAttribute('data-deferred')).toBe(false);
    expect(lastElement(view).textContent).toBe('Block 1199');
    // The last two blocks go: the placeholder of block 1197 comes to stand last.
    const group = view.state.doc.child(0);
    const cut = group.nodeSize - 1 - group.child(BLOCKS - 1).nodeSize - group.child(BLOCKS - 2).nodeSize;
    view.dispatch(view.state.tr.delete(cut, group.nodeSize - 1));
    expect(lastElement(view).hasAttribute('data-deferred')).toBe(false);
    expect(lastElement(view).textContent).toBe('Block 1197');
    expect(placeholders(view)).toBe(DEFERRED - 2);
    // A long run pasted at the top, the caret after it, stands light but for the blocks at the caret: the last stays.
    const { schema } = view.state;
    const blocks = Array.from({ length: 500 }, (_, i) => newContainer(schema, schema.nodes.paragraph.create(null, schema.text('Pasted ' + i))));
    view.dispatch(view.state.tr.insert(1, blocks));
    expect(lastElement(view).textContent).toBe('Block 1197');
    expect(placeholders(view)).toBeGreaterThan(DEFERRED);
  });
});

describe('a long page after typing', () => {
  it('keeps its far blocks light: the keystroke draws none of them, and later ones are not redrawn', async () => {
    const view = mountLong();
    const deferred = placeholders(view);
    expect(deferred).toBe(DEFERRED);
    typeInto(view);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(placeholders(view)).toBe(deferred);
    expect(isFullyEditable(view.state)).toBe(false);
    expect(view.state.doc.child(0).child(0).textContent).toBe('typed Block 0');
  });

  it('draws the placeholders in and near the visible area for editing, and only those', async () => {
    const view = mountLong();
    typeInto(view);
    await scrollTo(view, 700);
    const texts = editable(view).map((element) => element.textContent);
    expect(texts.filter((text) => !/^(typed )?Block 1?\d?\d$/.test(text ?? ''))).toEqual([
      ...Array.from({ length: 126 }, (_, i) => 'Block ' + (640 + i)),
      'Block 1199',
    ]);
    expect(placeholders(view)).toBe(DEFERRED - 126);
    // They stay editable when the page changes elsewhere.
    view.dispatch(view.state.tr.insertText('more ', 3));
    expect(editableBlocks(view)).toBe(BLOCKS - DEFERRED + 126);
  });

  // The browser sends scroll events as it draws a frame; a frame asked for from one holds back the next key's.
  it.each([
    { scroll: 'of the page to blocks still light', target: () => window, again: false, frame: true, drawn: 126 },
    { scroll: 'of an element holding the editor to blocks still light', target: (view: EditorView) => view.dom.parentElement!, again: false, frame: true, drawn: 126 },
    { scroll: 'of the page among blocks already drawn', target: () => window, again: true, frame: false, drawn: 0 },
    { scroll: 'of an element inside the editor', target: (view: EditorView) => view.dom.querySelector('[data-node-type="blockContainer"]')!, again: false, frame: false, drawn: 0 },
  ])('asks for a frame after a scroll $scroll only to draw blocks in it', async ({ target, again, frame: asks, drawn }) => {
    const view = mountLong();
    typeInto(view);
    await frame();
    if (again) await scrollTo(view, 700);
    const before = editableBlocks(view);
    const frames = vi.spyOn(window, 'requestAnimationFrame');
    showBlocks(view, 700);
    target(view).dispatchEvent(new Event('scroll'));
    expect(frames).toHaveBeenCalledTimes(asks ? 1 : 0);
    frames.mockRestore();
    await frame();
    expect(editableBlocks(view)).toBe(before + drawn);
  });

  it('draws the blocks around a far caret for editing', () => {
    const view = mountLong();
    typeInto(view);
    caretInto(view, 1000);
    const around = editable(view).map((element) => element.textContent);
    expect(around).toContain('Block 1000');
    expect(around).toContain('Block 1029');
    expect(around).not.toContain('Block 1100');
  });

  it('leaves the first key its frame: the blocks in view are drawn for editing at the next pause', async () => {
    const view = mountLong();
    // The caret landed at the top; blocks then come into view (as after a long paste) and are drawn as plain DOM.
    view.focus();
    await new Promise((resolve) => setTimeout(resolve, 300));
    await scrollTo(view, 700);
    const before = editableBlocks(view);
    expect(editable(view).map((element) => element.textContent)).not.toContain('Block 700');
    typeInto(view);
    await frame();
    expect(editableBlocks(view)).toBe(before);
    await new Promise((resolve) => setTimeout(resolve, 400));
    const texts = editable(view).map((element) => element.textContent);
    expect(texts).toContain('Block 640');
    expect(texts).toContain('Block 760');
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

  it('keeps the blocks drawn for editing, the caret’s among them, through an edit from another tab', async () => {
    const ydoc = new Y.Doc();
    const view = mountLong(ydoc);
    typeInto(view);
    caretInto(view, 1000);
    const before = editable(view).map((element) => element.textContent);
    expect(before).toContain('Block 1000');
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(ydoc));
    const otherGroup = other.getXmlFragment('content').get(0) as Y.XmlElement;
    (((otherGroup.get(5) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'edited ');
    // As the document manager applies another tab's edit: what the editor holds back is written first.
    writeHeld(ydoc);
    Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(ydoc)), 'other-tab');
    const after = editable(view).map((element) => element.textContent);
    expect(after).toContain('edited Block 5');
    expect(after).toEqual(before.map((text) => (text === 'Block 5' ? 'edited Block 5' : text)));
    expect(view.state.selection.$head.parent.textContent).toBe('Block 1000');
  });

  it('shows far blocks edited from another tab', async () => {
    const ydoc = new Y.Doc();
    const view = mountLong(ydoc);
    typeInto(view);
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(ydoc));
    ydoc.on('update', (update: Uint8Array, origin: unknown) => origin !== 'other-tab' && Y.applyUpdate(other, update, 'sync'));
    other.on('update', (update: Uint8Array, origin: unknown) => origin !== 'sync' && Y.applyUpdate(ydoc, update, 'other-tab'));
    // Both blocks still stand as placeholders.
    const placeholder = view.dom.querySelector('[data-deferred="1100"]')!;
    const group = other.getXmlFragment('content').get(0) as Y.XmlElement;
    const textOf = (index: number) => ((group.get(index) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText;
    await new Promise((resolve) => setTimeout(resolve, 0));
    textOf(1100).insert(0, 'edited ');
    textOf(1150).insert(0, 'edited ');
    const shown = editable(view).map((element) => element.textContent);
    expect(shown).toContain('edited Block 1100');
    expect(shown).toContain('edited Block 1150');
    expect(placeholder.isConnected).toBe(false);
  });
});

describe('a caret placed on a long page', () => {
  const startOf = (view: EditorView, index: number) => {
    const group = view.state.doc.child(0);
    let pos = 1;
    for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
    return pos + 2;
  };
  const texts = (elements: Element[]) => elements.map((element) => element.textContent);
  const blocks = (first: number, last: number) => Array.from({ length: last - first + 1 }, (_, i) => 'Block ' + (first + i));

  // The view shows blocks 700 to 705; a caret outside it is scrolled to by the first key.
  it.each([
    { where: 'in the visible area', caret: 702, ready: blocks(640, 765), far: ['Block 500', 'Block 900'] },
    { where: 'far below it', caret: 1000, ready: [...blocks(640, 765), ...blocks(935, 1065)], far: ['Block 900', 'Block 1100'] },
  ])('draws the blocks the first key types among for editing before it, $where', async ({ caret, ready, far }) => {
    const view = mountLong();
    await scrollTo(view, 700);
    // Stubbed: on a real focus the test DOM reads its own selection back into the editor.
    vi.spyOn(view, 'hasFocus').mockReturnValue(true);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, startOf(view, caret))));
    await vi.waitFor(() => expect(texts(editable(view))).toEqual(expect.arrayContaining(ready)));
    const before = editable(view);
    expect(texts(before)).not.toEqual(expect.arrayContaining([far[0]]));
    expect(texts(before)).not.toEqual(expect.arrayContaining([far[1]]));

    view.dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: 'x' }));
    view.dispatch(view.state.tr.insertText('x'));
    await frame();
    // The key redrew nothing: the same elements stand drawn for editing, the far blocks still light.
    const after = editable(view);
    expect(after.length).toBe(before.length);
    expect(after.every((element, i) => element === before[i])).toBe(true);
    expect(placeholders(view)).toBe(BLOCKS - before.length);
  });

  it('draws nothing for an editor without the focus, and waits for the mouse button to be released', async () => {
    const view = mountLong();
    await scrollTo(view, 700);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, startOf(view, 702))));
    await frame();
    await frame();
    // The caret's own blocks, which the selection draws at once.
    expect(editableBlocks(view)).toBe(BLOCKS - DEFERRED + 61);
    // A click: the button goes down, the editor takes the focus; its blocks are redrawn only once the button is up.
    // (ProseMirror places a clicked caret with Selection.modify, which the test DOM lacks.)
    Object.assign(document.getSelection()!, { modify: () => {} });
    view.dom.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    vi.spyOn(view, 'hasFocus').mockReturnValue(true);
    view.dom.dispatchEvent(new FocusEvent('focus'));
    await frame();
    await frame();
    expect(editableBlocks(view)).toBe(BLOCKS - DEFERRED + 61);
    document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    await vi.waitFor(() => expect(editableBlocks(view)).toBe(BLOCKS - DEFERRED + 126));
  });

  // Chromium sends mousedown, dragstart, pointercancel, drop and dragend for a drag of the selection: no mouseup.
  it.each([
    { press: 'a drag of the selection', button: 0, after: (view: EditorView) => view.dom.dispatchEvent(new DragEvent('dragstart', { bubbles: true })) },
    { press: 'a press before the window lost the focus', button: 0, after: () => window.dispatchEvent(new FocusEvent('blur')) },
    { press: 'a right click, whose menu takes the release', button: 2, after: () => undefined },
  ])('draws them once the caret next moves after $press, which no mouseup follows', async ({ button, after }) => {
    const view = mountLong();
    await scrollTo(view, 700);
    Object.assign(document.getSelection()!, { modify: () => {} });
    view.dom.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }));
    vi.spyOn(view, 'hasFocus').mockReturnValue(true);
    view.dom.dispatchEvent(new FocusEvent('focus'));
    after(view);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, startOf(view, 702))));
    await vi.waitFor(() => expect(editableBlocks(view)).toBe(BLOCKS - DEFERRED + 126));
  });
});

describe('a long run of new blocks', () => {
  function mountShort(ydoc = new Y.Doc()): EditorView {
    writeFragment(ydoc.getXmlFragment('content'), doc(p('first'), p('second'), p('last')), 'storage');
    return mountEditor(ydoc, 'w:short');
  }
  const run = (view: EditorView, count: number) =>
    Array.from({ length: count }, (_, i) => newContainer(view.state.schema, view.state.schema.nodes.paragraph.create(null, view.state.schema.text('New ' + i))));

  // Inserted after "second" (index 2 on), with the caret at the end of the last new block, as a paste leaves it.
  it.each([
    // The new blocks from the page's first MIN_FIRST_BLOCKS on stand as placeholders, but for the 31 up to the caret.
    { count: 1000, light: 1000 - (MIN_FIRST_BLOCKS - 2) - 31 },
    { count: 150, light: 0 },
  ])('keeps a pasted run of $count blocks light but for the first ones and those at the caret', ({ count, light }) => {
    const view = mountShort();
    const at = 1 + view.state.doc.child(0).child(0).nodeSize + view.state.doc.child(0).child(1).nodeSize;
    const blocks = run(view, count);
    const end = at + blocks.reduce((sum, node) => sum + node.nodeSize, 0);
    const tr = view.state.tr.insert(at, blocks);
    view.dispatch(tr.setSelection(TextSelection.near(tr.doc.resolve(end), -1)));
    expect(placeholders(view)).toBe(light);
    const texts = editable(view).map((element) => element.textContent);
    expect(texts.slice(0, 3)).toEqual(['first', 'second', 'New 0']);
    expect(texts).toContain('New ' + (count - 1));
    expect(texts.at(-1)).toBe('last');
    expect(view.state.doc.child(0).childCount).toBe(count + 3);
  });

  it('stands each placeholder of a pasted run at its estimated height by its class, with no style of its own', () => {
    const view = mountShort();
    const { schema } = view.state;
    const blocks = run(view, 1000);
    // Index 501 on the page, three lines long.
    blocks[500] = newContainer(schema, schema.nodes.paragraph.create(null, schema.text('x'.repeat(200))));
    view.dispatch(view.state.tr.insert(1 + view.state.doc.child(0).child(0).nodeSize, blocks));
    const light = [...view.dom.querySelectorAll<HTMLElement>('[data-deferred]:not([data-drawn])')];
    expect(light.length).toBeGreaterThan(700);
    // The first of a run out of layout stands for the whole run, at its height.
    expect(light.filter((element) => element.hasAttribute('style') && !element.hasAttribute('data-run'))).toEqual([]);
    const heightOf = (index: number) => getComputedStyle(view.dom.querySelector(`[data-deferred="${index}"]`)!).height;
    expect([heightOf(500), heightOf(501), heightOf(502)]).toEqual(['28px', '76px', '28px']);
  });

  /** The short page after typing, with the visible area showing "New 400" to "New 405" once a run of 1000 is in. */
  function typedWithRunInView(): { view: EditorView; insertRun: (busy?: boolean) => void } {
    const view = mountShort();
    typeInto(view);
    const startOf = (index: number) => {
      const group = view.state.doc.child(0);
      let pos = 1;
      for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
      return pos + 2;
    };
    // Top-level 402 to 407.
    view.dom.getBoundingClientRect = () => ({ top: -20000, bottom: 20000, left: 0, right: 800, width: 800, height: 40000 }) as DOMRect;
    view.posAtCoords = ({ top }) => ({ pos: startOf(top < 100 ? 402 : 407), inside: -1, affinity: 1 });
    const insertRun = (busy = false) => {
      const blocks = run(view, 1000);
      const at = startOf(2) - 2;
      const tr = view.state.tr.insert(at, blocks);
      tr.setSelection(TextSelection.near(tr.doc.resolve(at + blocks.reduce((sum, node) => sum + node.nodeSize, 0)), -1));
      view.dispatch(busy ? setBusy(tr, true) : tr);
    };
    return { view, insertRun };
  }
  const inView = (view: EditorView) => {
    const texts = editable(view).map((element) => element.textContent);
    return ['New 340', 'New 465', 'New 466'].filter((text) => texts.includes(text));
  };

  it('measures the heights its placeholders stand at only once it has some', async () => {
    const view = mountShort();
    const frames: Node[] = [];
    const observer = new MutationObserver((records) => records.forEach((record) => frames.push(...record.addedNodes)));
    observer.observe(view.dom.parentElement!, { childList: true });
    await frame();
    await frame();
    expect(frames).toEqual([]);
    view.dispatch(view.state.tr.insert(1 + view.state.doc.child(0).child(0).nodeSize, run(view, 1000)));
    await frame();
    await frame();
    observer.disconnect();
    // One hidden copy of the editor's frame, laid out and taken away.
    expect(frames).toHaveLength(1);
    expect((frames[0] as HTMLElement).getAttribute('aria-hidden')).toBe('true');
    expect(frames[0].isConnected).toBe(false);
  });

  it('measures before the placeholders go into the page, with the blocks that came', () => {
    const view = mountShort();
    const parent = view.dom.parentElement!;
    const append = parent.appendChild.bind(parent);
    const seen: { placeholders: number; probes: string[] }[] = [];
    parent.appendChild = <T extends Node>(node: T): T => {
      const probes = [...(node as unknown as Element).querySelectorAll('[data-drawn]')].map((probe) => probe.textContent ?? '');
      seen.push({ placeholders: placeholders(view), probes });
      return append(node);
    };
    // Laying the page out once the new blocks are in would take all of them; before, only what was there.
    view.dispatch(view.state.tr.insert(1 + view.state.doc.child(0).child(0).nodeSize, [newContainer(view.state.schema, view.state.schema.nodes.heading.create({ level: 2 }, view.state.schema.text('A heading'))), ...run(view, 1000)]));
    expect(seen).toEqual([{ placeholders: 0, probes: ['first', 'A heading'] }]);
  });

  it('draws the new blocks standing in the visible area for editing once the person has typed', async () => {
    const { view, insertRun } = typedWithRunInView();
    await frame();
    insertRun();
    await frame();
    expect(inView(view)).toEqual(['New 340', 'New 465']);
  });

  it('draws nothing into the page while a long paste goes in, and the blocks in view once it is in', async () => {
    const { view, insertRun } = typedWithRunInView();
    await frame();
    insertRun(true);
    await frame();
    expect(inView(view)).toEqual([]);
    view.dispatch(setBusy(view.state.tr, false));
    await frame();
    expect(inView(view)).toEqual(['New 340', 'New 465']);
  });

  it('keeps a run from another tab light too, and shows the blocks when find asks for everything', () => {
    const ydoc = new Y.Doc();
    const view = mountShort(ydoc);
    const group = ydoc.getXmlFragment('content').get(0) as Y.XmlElement;
    const other = new Y.Doc();
    writeFragment(other.getXmlFragment('content'), doc(...Array.from({ length: 1000 }, (_, i) => p('Remote ' + i))), 'storage');
    const remote = (other.getXmlFragment('content').get(0) as Y.XmlElement).toArray().map((element) => (element as Y.XmlElement).clone());
    group.insert(3, remote);
    // The last of them stands last on the page, drawn for editing.
    expect(placeholders(view)).toBe(1003 - MIN_FIRST_BLOCKS - 1);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }));
    expect(placeholders(view)).toBe(0);
    expect(editable(view).at(-1)!.textContent).toBe('Remote 999');
  });
});

describe('the drawing of blocks on a long page', () => {
  // Headings, numbered items and code in turn: their buttons, numbers and highlighting are drawn with them.
  function mountMixed(): EditorView {
    const blocks = [];
    for (let i = 0; i < BLOCKS; i++) {
      if (i % 3 === 0) blocks.push(h(2, 'Heading ' + i, attrs({ id: 'h' + i })));
      else if (i % 3 === 1) blocks.push(ol(null, 'Item ' + i));
      else blocks.push(code('typescript', `let a${i} = ${i};`));
    }
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(...blocks), 'storage');
    return mountEditor(ydoc, 'w:mixed');
  }
  const containerOf = (view: EditorView, index: number): Element =>
    [...view.dom.querySelectorAll('[data-node-type="blockContainer"]')].find((element) => element.textContent?.includes('Heading ' + index) || element.textContent?.includes('Item ' + index) || element.textContent?.includes(`a${index} `))!;
  /** What block `index` shows: its collapse button, its number, its highlighted code. */
  const drawing = (view: EditorView, index: number) => {
    const element = containerOf(view, index);
    return {
      deferred: element.closest('[data-deferred]') !== null,
      button: element.querySelector('.collapse-button') !== null,
      number: element.querySelector('[data-number]')?.getAttribute('data-number') ?? null,
      highlighted: element.querySelector('[class*="hljs-"]') !== null,
    };
  };

  it('draws the buttons, numbers and highlighting of far blocks when they are drawn for editing', async () => {
    await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
    const view = mountMixed();
    expect([0, 1, 2].map((index) => drawing(view, index))).toEqual([
      { deferred: false, button: true, number: null, highlighted: false },
      { deferred: false, button: false, number: '1.', highlighted: false },
      { deferred: false, button: false, number: null, highlighted: true },
    ]);
    const group = view.state.doc.child(0);
    let pos = 1;
    for (let i = 0; i < 900; i++) pos += group.child(i).nodeSize;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos + 2)));
    expect([900, 901, 902].map((index) => drawing(view, index))).toEqual([
      { deferred: false, button: true, number: null, highlighted: false },
      { deferred: false, button: false, number: '1.', highlighted: false },
      { deferred: false, button: false, number: null, highlighted: true },
    ]);
  });

  it('hides the blocks under a far collapsed heading, drawn or not', () => {
    const view = mountMixed();
    const heights = () => [1003, 1004].map((index) => getComputedStyle(view.dom.querySelector(`[data-deferred="${index}"]`)!).height);
    const standing = heights();
    view.dispatch(collapseTransaction(view.state, 'h1002'));
    const hidden = [...view.dom.querySelectorAll('.block-hidden')];
    // Up to the next heading of its level: the item and the code after it.
    expect(hidden.map((element) => element.getAttribute('data-deferred'))).toEqual(['1003', '1004']);
    // Unfolded, the placeholders stand again without the mark.
    view.dispatch(collapseTransaction(view.state, 'h1002'));
    expect(view.dom.querySelectorAll('.block-hidden').length).toBe(0);
    expect(view.dom.querySelectorAll('[data-deferred="1003"], [data-deferred="1004"]').length).toBe(2);
    // Taking the mark's class and dropping it again, they keep the height they stand at.
    expect(heights()).toEqual(standing);
    expect(standing.every((height) => /^\d+px$/.test(height))).toBe(true);
  });
});
