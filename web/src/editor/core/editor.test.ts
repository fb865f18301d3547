// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { EditorState, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { attrs, doc, h, p, kids, li, shape } from '../schema/test-notation';
import { pageSchema, readFragment, writeFragment } from '../schema';
import { COLLAPSED_PREFIX } from '../../model/names/storage-keys';
import { buttonLabel, buttonsKey, collapseTransaction, collapsedState, hiddenContainers, hiddenText } from './block-collapse';
import { containsBlocks, createEditorState, createPageEditor, rehearseTyping, type PageEditor } from './create-editor';
import { memoryStorage, type EditorCallbacks } from './editor-context';
import { undo, undoManagerOf } from './collaboration';
import { writeHeld } from '../../documents/held-writes';
import { ONE_STEP_UP_TO } from './clipboard';
import { orderExtensions } from './extensions';
import { placeholderTexts, placeholdersKey, SLASH_HINT } from './placeholders';
import { setHostReadOnly } from './read-only';
import { run, stateOf } from './testing/driver';
import { newContainer } from './structure';
import { PasteMenu } from '../menus/paste-menu';

const editors: PageEditor[] = [];
afterEach(() => {
  vi.restoreAllMocks();
  editors.splice(0).forEach((editor) => editor.destroy());
  document.body.innerHTML = '';
});

function mount(ydoc: Y.Doc, extra: { onNewerContent?: () => void; callbacks?: EditorCallbacks } = {}) {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const result = createPageEditor(element, { doc: ydoc, pageKey: 'w:p', storage: memoryStorage(), ...extra });
  if ('editor' in result) editors.push(result.editor);
  return result;
}

describe('the editor on a page document', () => {
  it('seeds an empty fragment with one empty paragraph at the first input, with its own origin', () => {
    const ydoc = new Y.Doc();
    const origins: unknown[] = [];
    ydoc.on('afterTransaction', (tr: Y.Transaction) => tr.changed.size > 0 && origins.push(tr.origin));
    const result = mount(ydoc);
    if (!('editor' in result)) throw new Error('no editor');
    // Only looking at a new page writes nothing.
    expect(ydoc.getXmlFragment('content').length).toBe(0);
    result.editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(shape(readFragment(ydoc.getXmlFragment('content')))).toEqual(shape(doc(p())));
    expect(origins).toEqual(['editor-seed']);
    const id = (ydoc.getXmlFragment('content').get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    expect(result.editor.view.state.doc.child(0).child(0).attrs.id).toBe(id.getAttribute('id'));
  });

  it('does not seed a read-only page', () => {
    const ydoc = new Y.Doc();
    const element = document.createElement('div');
    document.body.appendChild(element);
    const result = createPageEditor(element, { doc: ydoc, pageKey: 'w:p', storage: memoryStorage(), readOnly: true });
    if ('editor' in result) editors.push(result.editor);
    if ('editor' in result) result.editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect(ydoc.getXmlFragment('content').length).toBe(0);
  });

  it('keeps showing a page whose document refuses its writes, storing nothing', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('Stored')), 'storage');
    const before = Y.encodeStateVector(ydoc);
    const result = createPageEditor(document.body.appendChild(document.createElement('div')), { doc: ydoc, pageKey: 'w:p', storage: memoryStorage() });
    if (!('editor' in result)) throw new Error('no editor');
    editors.push(result.editor);
    const refusal = Object.assign(new Error('read-only'), { name: 'ReadOnlyWorkspaceError' });
    ydoc.on('beforeTransaction', (transaction: Y.Transaction) => {
      if (transaction.origin === 'storage') return;
      (ydoc as unknown as { _transaction: null; _transactionCleanups: unknown[] })._transaction = null;
      (ydoc as unknown as { _transactionCleanups: unknown[] })._transactionCleanups.pop();
      throw refusal;
    });
    const view = result.editor.view;
    expect(() => view.dispatch(view.state.tr.insertText('typed ', 1))).not.toThrow();
    expect(view.state.doc.textContent).toBe('typed Stored');
    expect(Y.encodeStateVector(ydoc)).toEqual(before);
  });

  it('shows content written to the document from elsewhere', () => {
    const ydoc = new Y.Doc();
    const result = mount(ydoc);
    writeFragment(ydoc.getXmlFragment('content'), doc(h(1, 'From'), p('another tab')), 'remote-tab');
    expect('editor' in result && result.editor.view.state.doc.textContent).toBe('Fromanother tab');
  });

  it('does not open a page holding content of a newer version, and leaves it unchanged', () => {
    const ydoc = new Y.Doc();
    const fragment = ydoc.getXmlFragment('content');
    const group = new Y.XmlElement('blockGroup');
    const container = new Y.XmlElement('blockContainer');
    container.insert(0, [new Y.XmlElement('futureBlock')]);
    group.insert(0, [container]);
    fragment.insert(0, [group]);
    const before = Y.encodeStateAsUpdate(ydoc);
    expect(mount(ydoc)).toEqual({ newerContent: true });
    expect(Y.encodeStateAsUpdate(ydoc)).toEqual(before);
  });

  it('closes when content of a newer version arrives, before the binding can delete it', async () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('x')), 'storage');
    let told = 0;
    const result = mount(ydoc, { onNewerContent: () => told++ });
    expect('editor' in result).toBe(true);
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(ydoc));
    const firstContainer = (remote.getXmlFragment('content').get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    firstContainer.insert(1, [new Y.XmlElement('futureBlock')]);
    Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(remote, Y.encodeStateVector(ydoc)), 'remote-sync');
    await Promise.resolve();
    expect(told).toBe(1);
    const stored = (ydoc.getXmlFragment('content').get(0) as Y.XmlElement).get(0) as Y.XmlElement;
    expect(stored.toArray().map((child) => (child as Y.XmlElement).nodeName)).toEqual(['paragraph', 'futureBlock']);
  });

  it('refuses a remote change that breaks the content rules and tells the host', async () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('x')), 'storage');
    let told = 0;
    mount(ydoc, { onNewerContent: () => told++ });
    // A paragraph straight inside a group: every name is known, but the schema does not allow it there.
    const group = ydoc.getXmlFragment('content').get(0) as Y.XmlElement;
    ydoc.transact(() => group.insert(0, [new Y.XmlElement('paragraph')]), 'remote-sync');
    await Promise.resolve();
    expect(told).toBe(1);
    expect((ydoc.getXmlFragment('content').get(0) as Y.XmlElement).length).toBe(2);
  });

  it('rehearses typing on a detached scratch page, leaving the open page, its history and the document as they were', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('open')), 'storage');
    const result = mount(ydoc);
    if (!('editor' in result)) throw new Error('no editor');
    const before = Y.encodeStateAsUpdate(ydoc);
    const body = document.body.innerHTML;
    // The keys went through the binding into the scratch page's own document.
    expect(rehearseTyping()).toBe('Heading\nSome text boldxy\nItem');
    expect(Y.encodeStateAsUpdate(ydoc)).toEqual(before);
    expect(undoManagerOf(ydoc.getXmlFragment('content'))?.undoStack).toHaveLength(0);
    expect(document.body.innerHTML).toBe(body);
    expect(result.editor.view.state.doc.textContent).toBe('open');
  });

  it.each<[string, (offer: (ms: number) => void) => void, number, boolean]>([
    ['waits for an idle period with no frame due', (offer) => offer(10), 0, true],
    ['runs in the first idle period long enough, once', (offer) => [10, 45, 45].forEach(offer), 1, false],
    ['is given up once a key is pressed', (offer) => {
      offer(10);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
      offer(45);
    }, 0, false],
  ])('the typing rehearsal %s', async (_name, events, runsAfter, stillWaiting) => {
    const waiting = new Map<number, IdleRequestCallback>();
    let next = 0;
    vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback) => (waiting.set(++next, callback), next));
    vi.stubGlobal('cancelIdleCallback', (id: number) => waiting.delete(id));
    const offer = (ms: number) => {
      const due = [...waiting.values()];
      waiting.clear();
      due.forEach((callback) => callback({ timeRemaining: () => ms, didTimeout: false }));
    };
    try {
      vi.resetModules();
      const { rehearseTypingOnce: once } = await import('./create-editor');
      let runs = 0;
      once(() => runs++);
      // A second editor opened meanwhile asks for none of its own.
      once(() => runs++);
      events(offer);
      expect(runs).toBe(runsAfter);
      expect(waiting.size > 0).toBe(stillWaiting);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('takes no typing while read-only', () => {
    const ydoc = new Y.Doc();
    const result = mount(ydoc);
    if (!('editor' in result)) throw new Error('no editor');
    result.editor.setReadOnly(true);
    expect(result.editor.view.editable).toBe(false);
    result.editor.view.dispatch(setHostReadOnly(result.editor.view.state.tr, false));
    expect(result.editor.view.editable).toBe(true);
  });
});

describe('a long paste', () => {
  const pasteText = (view: EditorView, text: string): void => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  };
  const paragraphs = (count: number): string => Array.from({ length: count }, (_, i) => 'Pasted ' + (i + 1)).join('\n\n');
  const texts = (view: EditorView): string[] => {
    const out: string[] = [];
    view.state.doc.child(0).forEach((container) => out.push(container.textContent));
    return out;
  };

  it('goes in as one step of the document and of the undo history, the editor editable all along', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('Before')), 'storage');
    const seen: string[] = [];
    const result = mount(ydoc, {
      callbacks: { onPasteProgress: (progress) => seen.push(`${progress.state} ${progress.done}/${progress.total} ${view.editable}`) },
    });
    if (!('editor' in result)) throw new Error('no editor');
    const view = result.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.content.size - 3)));
    view.dispatch(view.state.tr.insertText(' typed'));
    pasteText(view, paragraphs(6000));
    // All of it is in when the paste event returns: nobody could type between its parts.
    expect(texts(view)).toHaveLength(6001);
    expect(texts(view).slice(-2)).toEqual(['Pasted 5999', 'Pasted 6000']);
    expect(seen).toEqual(['start 0/6000 true', 'progress 6000/6000 true', 'done 6000/6000 true']);
    expect(view.editable).toBe(true);
    writeHeld(ydoc);
    expect(readFragment(ydoc.getXmlFragment('content')).child(0).childCount).toBe(6001);

    view.dispatch(view.state.tr.insertText(' after'));
    undo(view.state, view.dispatch);
    expect(texts(view).at(-1)).toBe('Pasted 6000');
    undo(view.state, view.dispatch);
    expect(texts(view)).toEqual(['Before typed']);
  });

  describe('written into the document once it is drawn', () => {
    const fragmentTexts = (ydoc: Y.Doc): string[] => {
      const out: string[] = [];
      readFragment(ydoc.getXmlFragment('content')).child(0).forEach((container) => out.push(container.textContent));
      return out;
    };
    /** A page "Before" with " typed" typed into it (its own undo step), then 6,000 paragraphs pasted at its end. */
    function pasted(ydoc: Y.Doc = new Y.Doc()) {
      writeFragment(ydoc.getXmlFragment('content'), doc(p('Before')), 'storage');
      const result = mount(ydoc);
      if (!('editor' in result)) throw new Error('no editor');
      const view = result.editor.view;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.content.size - 3)));
      view.dispatch(view.state.tr.insertText(' typed'));
      undoManagerOf(ydoc.getXmlFragment('content'))!.stopCapturing();
      pasteText(view, paragraphs(6000));
      return { ydoc, view, editor: result.editor };
    }
    const typeAtCaret = (view: EditorView, text: string): void => view.dispatch(view.state.tr.insertText(text));

    it('holds the fragment as it was until the write, then holds the paste and the keys typed before it', () => {
      const { ydoc, view } = pasted();
      typeAtCaret(view, 'z');
      expect(fragmentTexts(ydoc)).toEqual(['Before typed']);
      writeHeld(ydoc);
      expect(fragmentTexts(ydoc)).toEqual(texts(view));
      expect(fragmentTexts(ydoc).at(-1)).toBe('Pasted 6000z');
      // Typing after the write is written as it comes again.
      typeAtCaret(view, 'y');
      expect(fragmentTexts(ydoc).at(-1)).toBe('Pasted 6000zy');
    });

    it('makes the write at the first pause after the frame that draws it, and within a second when typing goes on', async () => {
      vi.useFakeTimers();
      try {
        const quiet = pasted();
        await vi.advanceTimersByTimeAsync(100);
        expect(fragmentTexts(quiet.ydoc)).toHaveLength(1);
        await vi.advanceTimersByTimeAsync(300);
        expect(fragmentTexts(quiet.ydoc)).toHaveLength(6001);

        const busy = pasted();
        for (let at = 0; at < 950; at += 50) {
          busy.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', bubbles: true }));
          await vi.advanceTimersByTimeAsync(50);
        }
        expect(fragmentTexts(busy.ydoc)).toHaveLength(1);
        await vi.advanceTimersByTimeAsync(100);
        expect(fragmentTexts(busy.ydoc)).toHaveLength(6001);
      } finally {
        vi.useRealTimers();
      }
    });

    // Each undoes the paste as one step, apart from what was typed around it.
    it.each([
      ['undone before the write', (_ydoc: Y.Doc, _view: EditorView) => {}, ['Before typed']],
      ['typed on, then undone twice', (_ydoc: Y.Doc, view: EditorView) => typeAtCaret(view, 'z'), ['Before typed']],
    ])('is one undo step %s', (_name, between, after) => {
      const { ydoc, view } = pasted();
      between(ydoc, view);
      const typed = texts(view).at(-1) !== 'Pasted 6000';
      undo(view.state, view.dispatch);
      if (typed) {
        expect(texts(view)).toHaveLength(6001);
        expect(texts(view).at(-1)).toBe('Pasted 6000');
        undo(view.state, view.dispatch);
      }
      expect(texts(view)).toEqual(after);
      expect(fragmentTexts(ydoc)).toEqual(after);
      undo(view.state, view.dispatch);
      expect(texts(view)).toEqual(['Before']);
    });

    it('keeps an edit from another tab that arrives while the write is held, and the paste with it', () => {
      const ydoc = new Y.Doc();
      const other = new Y.Doc();
      ydoc.on('update', (update: Uint8Array, origin: unknown) => origin !== 'other' && Y.applyUpdate(other, update, 'other'));
      const { view } = pasted(ydoc);
      typeAtCaret(view, 'z');
      // The other tab writes into "Before typed", which it has.
      const first = (other.getXmlFragment('content').get(0) as Y.XmlElement).get(0) as Y.XmlElement;
      const text = (first.get(0) as Y.XmlElement).get(0) as Y.XmlText;
      text.insert(0, 'Remote ');
      // As the document's manager applies it: the held write first.
      writeHeld(ydoc);
      Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(other), 'other');
      expect(texts(view)[0]).toBe('Remote Before typed');
      expect(texts(view)).toHaveLength(6001);
      expect(texts(view).at(-1)).toBe('Pasted 6000z');
      expect(fragmentTexts(ydoc)).toEqual(texts(view));
      expect(fragmentTexts(other)).toEqual(texts(view));
      // The caret stays where it was typed.
      expect(view.state.selection.$head.parent.textContent).toBe('Pasted 6000z');
      typeAtCaret(view, 'y');
      expect(texts(view).at(-1)).toBe('Pasted 6000zy');
    });

    it('is written at once while a second editor shows the same document, and shown by an editor opened while it is held', () => {
      const ydoc = new Y.Doc();
      const { view } = pasted(ydoc);
      expect(fragmentTexts(ydoc)).toEqual(['Before typed']);
      const second = mount(ydoc);
      if (!('editor' in second)) throw new Error('no editor');
      // Opened on the document with the paste in it (a long page is read into the view in parts).
      expect(fragmentTexts(ydoc)).toEqual(texts(view));
      // With two editors open a paste is written as it comes.
      pasteText(view, paragraphs(6000));
      expect(fragmentTexts(ydoc)).toEqual(texts(view));
      expect(fragmentTexts(ydoc)).toHaveLength(12001);
    });

    it('is written when the editor closes before it', () => {
      const { ydoc, view, editor } = pasted();
      typeAtCaret(view, 'z');
      editor.destroy();
      expect(fragmentTexts(ydoc)).toHaveLength(6001);
      expect(fragmentTexts(ydoc).at(-1)).toBe('Pasted 6000z');
    });
  });

  it('brings its end into view with the caret there, as a short paste does', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('Before')), 'storage');
    const result = mount(ydoc);
    if (!('editor' in result)) throw new Error('no editor');
    const view = result.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.content.size - 3)));
    view.focus();
    const scrolledTo: string[] = [];
    view.setProps({ handleScrollToSelection: (v) => (scrolledTo.push(v.state.selection.$head.parent.textContent), true) });
    pasteText(view, paragraphs(6000));
    expect(scrolledTo).toEqual(['Pasted 6000']);
  });

  it('reads the clipboard once per type, though the paste menu and the frame links look at the text too', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('Before')), 'storage');
    const linked: string[] = [];
    const result = mount(ydoc, { callbacks: { canvasFrames: { render: () => undefined, parseLink: (text) => (linked.push(text), null) } } });
    if (!('editor' in result)) throw new Error('no editor');
    const view = result.editor.view;
    const menu = new PasteMenu(view);
    const data = new DataTransfer();
    data.setData('text/plain', paragraphs(6000));
    const reads = vi.spyOn(data, 'getData');
    view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    menu.destroy();
    expect(texts(view)).toHaveLength(6001);
    expect(linked).toEqual([paragraphs(6000)]);
    expect(reads.mock.calls.map(([type]) => type).sort()).toEqual(['text/html', 'text/plain']);
  });

  it('goes in read-only steps past the one-step limit, still one undo step, and the editor editable after', async () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), doc(p('Before')), 'storage');
    const seen: string[] = [];
    let finished!: () => void;
    const done = new Promise<void>((resolve) => (finished = resolve));
    const result = mount(ydoc, {
      callbacks: {
        onPasteProgress: (progress) => {
          seen.push(`${progress.state} ${view.editable}`);
          if (progress.state === 'done') finished();
        },
      },
    });
    if (!('editor' in result)) throw new Error('no editor');
    const view = result.editor.view;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.content.size - 3)));
    pasteText(view, paragraphs(ONE_STEP_UP_TO + 1));
    await done;
    expect(texts(view)).toHaveLength(ONE_STEP_UP_TO + 2);
    expect(texts(view).at(-1)).toBe('Pasted ' + (ONE_STEP_UP_TO + 1));
    expect(seen[0]).toBe('start true');
    expect(seen.slice(1, -1).every((line) => line === 'progress false')).toBe(true);
    expect(seen.length).toBeGreaterThan(3);
    expect(seen.at(-1)).toBe('done true');
    undo(view.state, view.dispatch);
    expect(texts(view)).toEqual(['Before']);
  }, 120000);
});

describe('extensions', () => {
  it('orders extensions by priority, keeping the listed order among equals', () => {
    const names = orderExtensions([
      { name: 'blockKeymap', priority: 200, plugins: () => [] },
      { name: 'placeholders', plugins: () => [] },
      { name: 'collaboration', priority: 1000, plugins: () => [] },
      { name: 'undoInputRuleFirst', priority: 1100, plugins: () => [] },
      { name: 'listNumbers', plugins: () => [] },
      { name: 'clipboard', priority: 950, plugins: () => [] },
    ]).map((extension) => extension.name);
    expect(names).toEqual(['undoInputRuleFirst', 'collaboration', 'clipboard', 'blockKeymap', 'placeholders', 'listNumbers']);
  });
});

describe('collapsing', () => {
  const page = () =>
    doc(h(2, 'Two', attrs({ id: 'h2' })), p('a'), h(3, 'Three'), p('b'), h(2, 'Next'), p('c'), h(1, 'One'));

  it('hides the blocks after a heading up to the next heading of the same or a higher level', () => {
    const start = stateOf(page());
    const state = start.apply(collapseTransaction(start, 'h2'));
    const hidden = [...hiddenContainers(state)].map((pos) => state.doc.nodeAt(pos)!.textContent);
    expect(hidden).toEqual(['a', 'Three', 'b']);
  });

  it('marks the first block of each hidden container, not the container, so the page’s group holds no marks', () => {
    const start = stateOf(page());
    const state = start.apply(collapseTransaction(start, 'h2'));
    const marks = collapsedState(state)!.decorations.find();
    // The view scans the marks held by a group for each of its blocks on every update; one level down they are
    // found by a search.
    const marked = marks.map((mark) => {
      const container = state.doc.nodeAt(mark.from - 1)!;
      return [container.type.name, container.textContent, mark.to - mark.from === container.child(0).nodeSize];
    });
    expect(marked).toEqual(['a', 'Three', 'b'].map((text) => ['blockContainer', text, true]));
  });

  describe('folding and unfolding', () => {
    // Folds inside folds: the H1 hides a collapsible H2, which holds a list item with children. The headings at
    // the end keep their buttons through every toggle.
    const tail = Array.from({ length: 8 }, (_, i) => h(3, 'Tail ' + i, attrs({ id: 'tail' + i })));
    const nested = () =>
      doc(
        h(1, 'One', attrs({ id: 'h1' })),
        p('a'),
        h(2, 'Two', attrs({ id: 'h2' })),
        li('item', attrs({ id: 'li' }), kids(p('child'))),
        h(2, 'Also two', attrs({ id: 'h2b' })),
        p('b'),
        h(1, 'Next', attrs({ id: 'next' })),
        p('c'),
        h(1, 'Last', attrs({ id: 'last' })),
        ...tail,
      );
    /** What the page draws for its folding: hidden blocks, marks, every button and count, and those drawn. */
    const drawnFolding = (state: EditorState) => {
      const value = collapsedState(state)!;
      return {
        hidden: [...hiddenContainers(state)].sort((a, b) => a - b),
        marks: value.decorations.find().map((mark) => [mark.from, mark.to]),
        widgets: value.widgets.find().map((widget) => [widget.from, widget.spec.key]),
        drawn: buttonsKey.getState(state)!.decorations.find().map((widget) => [widget.from, widget.spec.key]),
      };
    };
    /** The page opened with these blocks already collapsed, so its folding is made from nothing. */
    const opened = (collapsed: string[]) => {
      const storage = memoryStorage();
      storage.setItem(COLLAPSED_PREFIX + 'test', JSON.stringify(collapsed));
      return createEditorState(nested(), { storage });
    };
    it.each([
      { what: 'a heading folded', toggles: ['h2'], collapsed: ['h2'] },
      { what: 'a heading folded and unfolded', toggles: ['h2', 'h2'], collapsed: [] },
      { what: 'a heading folded inside one folded after it', toggles: ['h2', 'h1'], collapsed: ['h1', 'h2'] },
      { what: 'the outer heading unfolded again', toggles: ['h2', 'h1', 'h1'], collapsed: ['h2'] },
      { what: 'a block with children and a heading folded', toggles: ['li', 'h2b', 'next'], collapsed: ['li', 'h2b', 'next'] },
      { what: 'the same, unfolded in another order', toggles: ['li', 'h2b', 'next', 'h2b', 'li'], collapsed: ['next'] },
    ])('draws $what as the page opened folded that way', ({ toggles, collapsed }) => {
      let state = createEditorState(nested(), { storage: memoryStorage() });
      for (const id of toggles) state = state.apply(collapseTransaction(state, id));
      expect(drawnFolding(state)).toEqual(drawnFolding(opened(collapsed)));
    });
  });

  describe('moves the folding along with typing, without working it out again', () => {
    const folded = (): EditorState => {
      const start = stateOf(page());
      return start.apply(collapseTransaction(start, 'h2'));
    };
    const textEnd = (state: EditorState, text: string): number => {
      let found = -1;
      state.doc.descendants((node, pos) => {
        if (node.isTextblock && node.textContent === text) found = pos + 1 + node.content.size;
        return found < 0;
      });
      return found;
    };
    const caretAt = (state: EditorState, pos: number): EditorState => state.apply(state.tr.setSelection(TextSelection.create(state.doc, pos)));
    const cases: [string, (state: EditorState) => EditorState, string][] = [
      ['typed in a block after the fold', (state) => run(caretAt(state, textEnd(state, 'c')), 'xy'), 'Two'],
      ['typed at the end of the folded heading', (state) => run(caretAt(state, textEnd(state, 'Two')), 'xy'), 'Twoxy'],
      ['written into a hidden block from elsewhere', (state) => state.apply(state.tr.insertText('zz', textEnd(state, 'a'))), 'Two'],
    ];
    it.each(cases)('%s', (_name, edit, heading) => {
      const before = folded();
      const made = vi.spyOn(Decoration, 'node');
      const after = edit(before);
      expect(made.mock.calls.filter((call) => (call[2] as { class?: string }).class === 'block-hidden')).toEqual([]);
      made.mockRestore();
      // The same as worked out afresh on the edited page.
      const fresh = stateOf(after.doc).apply(collapseTransaction(stateOf(after.doc), 'h2'));
      const view = (state: EditorState) => {
        const value = collapsedState(state)!;
        return {
          hidden: [...hiddenContainers(state)],
          marks: value.decorations.find().map((mark) => [mark.from, mark.to]),
          widgets: value.widgets.find().map((widget) => [widget.from, widget.spec.key]),
        };
      };
      expect(view(after)).toEqual(view(fresh));
      // A caret put into hidden content still goes to the end of the heading's text.
      const moved = caretAt(after, [...hiddenContainers(after)][0] + 2);
      expect(moved.selection.from).toBe(textEnd(after, heading));
    });
  });

  it('hides the children of a collapsed block', () => {
    const start = stateOf(doc(li('parent', attrs({ id: 'li' }), kids(p('x'), p('y'))), p('after')));
    const state = start.apply(collapseTransaction(start, 'li'));
    expect([...hiddenContainers(state)].map((pos) => state.doc.nodeAt(pos)!.textContent)).toEqual(['x', 'y']);
  });

  it('writes the collapsed ids to browser storage and removes the entry when nothing is collapsed', () => {
    const storage = memoryStorage();
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), page());
    const element = document.createElement('div');
    document.body.appendChild(element);
    const result = createPageEditor(element, { doc: ydoc, pageKey: 'w:p', storage });
    if (!('editor' in result)) throw new Error('no editor');
    editors.push(result.editor);
    const view = result.editor.view;
    view.dispatch(collapseTransaction(view.state, 'h2'));
    expect(storage.getItem(COLLAPSED_PREFIX + 'w:p')).toBe('["h2"]');
    expect(element.querySelectorAll('.block-hidden').length).toBe(3);
    expect(element.querySelector('.collapse-count')?.textContent).toBe('3 blocks hidden');
    // Collapsing is not a change of the page.
    expect(shape(readFragment(ydoc.getXmlFragment('content')))).toEqual(shape(page()));
    view.dispatch(collapseTransaction(view.state, 'h2'));
    expect(storage.getItem(COLLAPSED_PREFIX + 'w:p')).toBeNull();
  });

  it.each([
    ['the collapsed heading', doc(h(2, 'Two', attrs({ id: 'h2' })), p('und|er')), 'h2', 2 + 'Two'.length + 1],
    ['the collapsed block', doc(li('parent', attrs({ id: 'li' }), kids(p('x'), p('y|z')))), 'li', 2 + 'parent'.length + 1],
  ])('moves a caret left in hidden content to the end of %s', (_name, page, id, end) => {
    const start = run(stateOf(page), '');
    const state = start.apply(collapseTransaction(start, id));
    expect(state.selection.from).toBe(end);
  });

  it('labels its button by state and count', () => {
    expect(buttonLabel(false, 3)).toBe('Collapse');
    expect(buttonLabel(true, 1)).toBe('Expand, 1 block hidden');
    expect(buttonLabel(true, 4)).toBe('Expand, 4 blocks hidden');
    expect(hiddenText(2)).toBe('2 blocks hidden');
  });
});

describe('placeholders', () => {
  it('names empty blocks by kind and shows the slash hint in the empty paragraph with the caret', () => {
    const state = stateOf(doc(h(2), li(), p('x'), p('|')));
    expect([...placeholderTexts(state).values()]).toEqual(['Heading 2', 'List', SLASH_HINT]);
  });

  it("shows the host's empty-page text on a page that is one empty paragraph", () => {
    expect([...placeholderTexts(stateOf(doc(p('|'))), 'Start writing').values()]).toEqual(['Start writing']);
  });

  it('shows nothing while read-only', () => {
    const state = stateOf(doc(h(1, '|')));
    expect(placeholderTexts(state.apply(setHostReadOnly(state.tr, true))).size).toBe(0);
  });

  // Typing keeps the names found before, changing those of the blocks typed into: each result is also the one
  // found afresh on the same document.
  const caret = (state: EditorState) => state.selection.from;
  it.each<[string, ReturnType<typeof doc>, (state: EditorState) => Transaction, string[]]>([
    ['typing into an empty heading', doc(h(2, '|'), li()), (state) => state.tr.insertText('a'), ['List']],
    ['deleting the last letter of a list item', doc(p('x'), li('a|')), (state) => state.tr.delete(caret(state) - 1, caret(state)), ['List']],
    ['typing before empty blocks', doc(p('ab|'), h(3), li()), (state) => state.tr.insertText('cd'), ['Heading 3', 'List']],
    ['deleting within a line before an empty block', doc(p('a|bc'), h(3)), (state) => state.tr.delete(caret(state), caret(state) + 2), ['Heading 3']],
    ['emptying one block and filling another in one change', doc(h(2, '|'), li('x')), (state) => state.tr.insertText('a').delete(caret(state) + 5, caret(state) + 6), ['List']],
    ['a mark across blocks', doc(p('a|b'), h(2), p('c|d')), (state) => state.tr.addMark(state.selection.from, state.selection.to, pageSchema.marks.bold.create()), ['Heading 2']],
    ['splitting a block', doc(p('ab|'), li()), (state) => state.tr.split(caret(state), 2), ['List', SLASH_HINT]],
  ])('%s', (_name, start, edit, texts) => {
    const before = stateOf(start);
    const after = before.apply(edit(before));
    const afresh = EditorState.create({ doc: after.doc, selection: after.selection, plugins: after.plugins });
    expect([...placeholderTexts(after).entries()]).toEqual([...placeholderTexts(afresh).entries()]);
    expect([...placeholderTexts(after).values()]).toEqual(texts);
    expect(drawnHints(after)).toEqual(drawnHints(afresh));
    expect(drawnHints(after).map(([, , text]) => text).sort()).toEqual([...texts].sort());
  });

  it('keeps its marks while typing goes on elsewhere, and draws the slash hint where the caret is', () => {
    let state = stateOf(doc(h(2), p('ab|'), li()));
    // Sets of hints made afresh (other plugins make sets of their own); making one takes its array apart.
    const made: string[][] = [];
    const create = DecorationSet.create.bind(DecorationSet);
    vi.spyOn(DecorationSet, 'create').mockImplementation((node, decos) => {
      const texts = decos.map(hintText).filter((text) => text !== undefined);
      if (texts.length > 0) made.push(texts);
      return create(node, decos);
    });
    for (const letter of 'cde') state = state.apply(state.tr.insertText(letter));
    const drawn = drawnHints(state);
    expect(made).toEqual([]);
    expect(drawn).toEqual(drawnHints(EditorState.create({ doc: state.doc, selection: state.selection, plugins: state.plugins })));
    state = state.apply(state.tr.split(state.selection.from, 2));
    expect(drawnHints(state).map(([, , text]) => text)).toEqual(['Heading 2', SLASH_HINT, 'List']);
  });

  it('makes the set with the slash hint once while the caret stands in the same empty paragraph', () => {
    const state = stateOf(doc(h(2), p('|'), li()));
    const plugin = state.plugins.find((candidate) => candidate.spec.key === placeholdersKey)!;
    const setOf = (at: EditorState) => plugin.props.decorations!.call(plugin, at);
    const again = state.apply(state.tr.setMeta('unrelated', true));
    expect(setOf(again)).toBe(setOf(state));
    expect(drawnHints(again).map(([, , text]) => text)).toEqual(['Heading 2', SLASH_HINT, 'List']);
  });
});

/** The hints the view draws, as [from, to, text], in document order. */
function drawnHints(state: EditorState): [number, number, string][] {
  const plugin = state.plugins.find((candidate) => candidate.spec.key === placeholdersKey)!;
  const set = plugin.props.decorations!.call(plugin, state) as DecorationSet | null;
  return (set?.find() ?? []).map((deco) => [deco.from, deco.to, hintText(deco)!]);
}

const hintText = (deco: Decoration | null): string | undefined => (deco as unknown as { type?: { attrs?: Record<string, string> } } | null)?.type?.attrs?.['data-placeholder'];

describe('placeholders laid out on their own', () => {
  it.each([
    ['Chromium', 'Google Inc.', true],
    ['Firefox', '', true],
    ['WebKit', 'Apple Computer, Inc.', false],
  ])('%s', (_name, vendor, contained) => {
    expect(containsBlocks(vendor)).toBe(contained);
  });

  it('are never laid out on their own in WebKit, however long the page grows', () => {
    vi.spyOn(navigator, 'vendor', 'get').mockReturnValue('Apple Computer, Inc.');
    const result = mount(new Y.Doc());
    if (!('editor' in result)) throw new Error('no editor');
    const view = result.editor.view;
    expect(view.dom.hasAttribute('data-contained-blocks')).toBe(false);
    const schema = view.state.schema;
    const blocks = Array.from({ length: 1200 }, (_, i) => newContainer(schema, schema.nodes.paragraph.create(null, schema.text('Block ' + i))));
    view.dispatch(view.state.tr.insert(view.state.doc.content.size - 1, blocks));
    expect(view.dom.querySelectorAll('[data-deferred]').length).toBeGreaterThan(0);
    expect(view.dom.hasAttribute('data-contained-blocks')).toBe(false);
    expect(view.dom.classList.contains('page-editor')).toBe(true);
  });
});
