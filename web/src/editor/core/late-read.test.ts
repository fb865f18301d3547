// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import * as Y from 'yjs';
import { doc, h, ol, p } from '../schema/test-notation';
import { readFragment, writeFragment } from '../schema';
import { destroyMounted, mountEditor } from './testing/mounted';
import { READ_IN_STEPS_ABOVE, unreadBlocks } from './late-read';
import { MIN_FIRST_BLOCKS } from './progressive-mount';
import { newContainer } from './structure';
import { undo } from './collaboration';
import { shownNumbers } from './list-numbers';

afterEach(destroyMounted);

const BLOCKS = READ_IN_STEPS_ABOVE + 1000;

const texts = (node: PMNode): string[] => {
  const out: string[] = [];
  node.child(0).forEach((container) => out.push(container.textContent));
  return out;
};
const stored = (ydoc: Y.Doc): string[] => texts(readFragment(ydoc.getXmlFragment('content')));
const page = (count: number): string[] => Array.from({ length: count }, (_, i) => 'Block ' + i);

function mountLong(count = BLOCKS): { view: EditorView; ydoc: Y.Doc; updates: () => number } {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(...page(count).map((text) => p(text))), 'storage');
  let updates = 0;
  ydoc.on('update', () => updates++);
  return { view: mountEditor(ydoc, 'w:late'), ydoc, updates: () => updates };
}

async function readToEnd(view: EditorView): Promise<void> {
  for (let wait = 0; unreadBlocks(view.state) > 0; wait++) {
    if (wait > 2000) throw new Error('the page was never read to its end');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

/** The position just inside the text of the top-level block at `index`. */
function textStart(view: EditorView, index: number): number {
  const group = view.state.doc.child(0);
  let pos = 1;
  for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
  return pos + 2;
}

describe('a long page read in steps', () => {
  it('opens with its first blocks and reads the rest later, writing nothing back', async () => {
    const { view, ydoc, updates } = mountLong();
    expect(view.state.doc.child(0).childCount).toBe(MIN_FIRST_BLOCKS);
    expect(unreadBlocks(view.state)).toBe(BLOCKS - MIN_FIRST_BLOCKS);
    await readToEnd(view);
    expect(texts(view.state.doc)).toEqual(page(BLOCKS));
    expect(stored(ydoc)).toEqual(page(BLOCKS));
    expect(updates()).toBe(0);
  });

  it('reads nothing while the person types, and the rest once the typing pauses', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      const { view } = mountLong();
      const unread = unreadBlocks(view.state);
      for (let key = 0; key < 10; key++) {
        view.dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: 'x' }));
        await vi.advanceTimersByTimeAsync(100);
      }
      expect(unreadBlocks(view.state)).toBe(unread);
      for (let step = 0; step < 200 && unreadBlocks(view.state) > 0; step++) await vi.advanceTimersByTimeAsync(50);
      expect(texts(view.state.doc)).toEqual(page(BLOCKS));
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads a page of no more blocks than the limit at once', () => {
    const { view } = mountLong(READ_IN_STEPS_ABOVE);
    expect(view.state.doc.child(0).childCount).toBe(READ_IN_STEPS_ABOVE);
    expect(unreadBlocks(view.state)).toBe(0);
  });

  // Each edit lands on the first part while the rest is unread; the stored page keeps every unread block.
  const edits: { name: string; edit: (view: EditorView) => void; expected: (blocks: string[]) => string[] }[] = [
    {
      name: 'typing',
      edit: (view) => view.dispatch(view.state.tr.insertText('typed ', textStart(view, 3))),
      expected: (blocks) => blocks.map((text, i) => (i === 3 ? 'typed ' + text : text)),
    },
    {
      name: 'a new block',
      edit: (view) => {
        const schema = view.state.schema;
        view.dispatch(view.state.tr.insert(textStart(view, 5) - 2, newContainer(schema, schema.nodes.paragraph.create(null, schema.text('new')))));
      },
      expected: (blocks) => [...blocks.slice(0, 5), 'new', ...blocks.slice(5)],
    },
    {
      name: 'removing the last block read',
      edit: (view) => {
        const last = MIN_FIRST_BLOCKS - 1;
        view.dispatch(view.state.tr.delete(textStart(view, last) - 2, textStart(view, last + 1) - 2));
      },
      expected: (blocks) => blocks.filter((_, i) => i !== MIN_FIRST_BLOCKS - 1),
    },
  ];

  it.each(edits)('keeps the unread blocks through $name, and reads them after it', async ({ edit, expected }) => {
    const { view, ydoc } = mountLong();
    edit(view);
    expect(unreadBlocks(view.state)).toBeGreaterThan(0);
    expect(stored(ydoc)).toEqual(expected(page(BLOCKS)));
    await readToEnd(view);
    expect(texts(view.state.doc)).toEqual(expected(page(BLOCKS)));
  });

  it('undoes an edit made before the rest was read', async () => {
    const { view, ydoc } = mountLong();
    view.dispatch(view.state.tr.insertText('typed ', textStart(view, 3)));
    undo(view.state, view.dispatch);
    expect(stored(ydoc)).toEqual(page(BLOCKS));
    await readToEnd(view);
    expect(texts(view.state.doc)).toEqual(page(BLOCKS));
  });

  it('reads the whole page when another tab changes it, showing the change', () => {
    const { view, ydoc } = mountLong();
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(ydoc));
    const group = other.getXmlFragment('content').get(0) as Y.XmlElement;
    (((group.get(BLOCKS - 2) as Y.XmlElement).get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'edited ');
    Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(other, Y.encodeStateVector(ydoc)), 'other-tab');
    const expected = page(BLOCKS).map((text, i) => (i === BLOCKS - 2 ? 'edited ' + text : text));
    expect(unreadBlocks(view.state)).toBe(0);
    expect(texts(view.state.doc)).toEqual(expected);
    // A later edit is written against the whole page.
    view.dispatch(view.state.tr.insertText('typed ', textStart(view, 0)));
    expect(stored(ydoc)).toEqual(expected.map((text, i) => (i === 0 ? 'typed ' + text : text)));
  });

  it.each([
    ['find', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true }))],
    ['select all', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', metaKey: true }))],
    ['print', () => window.dispatchEvent(new Event('beforeprint'))],
  ])('reads the rest at once before %s', (_name, act) => {
    const { view } = mountLong();
    act();
    expect(unreadBlocks(view.state)).toBe(0);
    expect(texts(view.state.doc)).toEqual(page(BLOCKS));
  });

  it.each(['copy', 'cut', 'dragstart'])('reads the rest at once before a %s', (type) => {
    const { view } = mountLong();
    view.dom.dispatchEvent(new Event(type, { bubbles: true }));
    expect(texts(view.state.doc)).toEqual(page(BLOCKS));
  });
});

describe('the drawing of a long page read in steps', () => {
  it('numbers and buttons the blocks drawn for editing, counted over the whole page, once a far caret draws them', async () => {
    // Numbered items with a heading every 100 blocks, which restarts the count.
    const ydoc = new Y.Doc();
    const blocks = Array.from({ length: BLOCKS }, (_, i) => (i % 100 === 0 ? h(2, 'Part ' + i) : ol(null, 'Item ' + i)));
    writeFragment(ydoc.getXmlFragment('content'), doc(...blocks), 'storage');
    const view = mountEditor(ydoc, 'w:late-numbers');
    await readToEnd(view);
    const upTo = (count: number) => Array.from({ length: count }, (_, i) => i + 1);
    // The first 200 blocks: two parts of 99 items; and the page's last block, always drawn once read: item 99 of its
    // part (the last block of each step before stands as a placeholder like the others).
    expect(shownNumbers(view.state)).toEqual([...upTo(99), ...upTo(99), 99]);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, textStart(view, BLOCKS - 50))));
    // And the 30 either side of the caret near the page's end (blocks 2920 to 2980): items 20 to 80 of their part.
    expect(shownNumbers(view.state)).toEqual([...upTo(99), ...upTo(99), ...Array.from({ length: 61 }, (_, i) => i + 20), 99]);
    const buttons = [...view.dom.querySelectorAll('.collapse-button')].map((button) => button.closest('[data-node-type="blockContainer"]')!.textContent);
    expect(buttons).toEqual(['▾Part 0', '▾Part 100']);
  });
});

describe('copying a long page the browser holds no selection in', () => {
  /** A copy or cut aimed at the body, as the browser sends it when it has dropped its selection. */
  function clipboardAtBody(type: 'copy' | 'cut'): Map<string, string> {
    const data = new Map<string, string>();
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', {
      value: { clearData: () => data.clear(), setData: (kind: string, value: string) => data.set(kind, value), getData: (kind: string) => data.get(kind) ?? '' },
    });
    document.body.dispatchEvent(event);
    return data;
  }
  const numbers = (text: string): number[] => [...text.matchAll(/Block (\d+)/g)].map((m) => Number(m[1]));
  // From the first block's text to the end of the last one's, as a second Mod-a leaves it. The editor's focus is
  // stubbed: on a real focus the test DOM reads its own collapsed selection back into the editor.
  const selectPage = (view: EditorView): void => {
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, textStart(view, 0), view.state.doc.content.size - 3)));
    getSelection()!.removeAllRanges();
    vi.spyOn(view, 'hasFocus').mockReturnValue(true);
  };

  it('copies every block of the editor’s selection, in order', async () => {
    const { view } = mountLong();
    await readToEnd(view);
    selectPage(view);
    const data = clipboardAtBody('copy');
    expect(numbers(data.get('text/plain') ?? '')).toEqual(page(BLOCKS).map((_, i) => i));
    expect(numbers(data.get('text/html') ?? '')).toEqual(page(BLOCKS).map((_, i) => i));
  });

  it('reads the rest at once before a copy aimed at the body while the editor has the focus', () => {
    const { view } = mountLong();
    vi.spyOn(view, 'hasFocus').mockReturnValue(true);
    clipboardAtBody('copy');
    expect(texts(view.state.doc)).toEqual(page(BLOCKS));
  });

  it('cuts the whole page, leaving it empty', async () => {
    const { view, ydoc } = mountLong();
    await readToEnd(view);
    selectPage(view);
    expect(numbers(clipboardAtBody('cut').get('text/plain') ?? '')).toHaveLength(BLOCKS);
    expect(view.state.doc.textContent).toBe('');
    expect(stored(ydoc).join('')).toBe('');
  });

  it.each([
    ['the editor has no focus', (view: EditorView) => view.dispatch(view.state.tr.setSelection(new AllSelection(view.state.doc)))],
    ['the editor’s selection is empty', (view: EditorView) => vi.spyOn(view, 'hasFocus').mockReturnValue(true)],
  ])('leaves a copy elsewhere to the browser when %s', (_name, arrange) => {
    const { view } = mountLong();
    arrange(view);
    expect(clipboardAtBody('copy').size).toBe(0);
  });
});
