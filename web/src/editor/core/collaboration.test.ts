// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { doc, h, kids, li, p, shape } from '../schema/test-notation';
import { readFragment, writeFragment } from '../schema';
import { writeHeld } from '../../documents/held-writes';
import { undo, undoManagerOf } from './collaboration';
import { destroyMounted, mountEditor } from './testing/mounted';

afterEach(destroyMounted);

const BLOCKS = 300;

function longPage() {
  const blocks = [];
  for (let i = 0; i < BLOCKS; i++) blocks.push(i % 10 === 0 ? h(2, 'Heading ' + i) : p('Block ' + i + ' text'));
  blocks.push(li('parent', kids(p('child'))));
  return doc(...blocks);
}

/** The position just inside the end of the text of top-level block `index`. */
function endOf(view: EditorView, index: number): number {
  const group = view.state.doc.child(0);
  let pos = 1;
  for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
  return pos + 1 + group.child(index).child(0).nodeSize - 1;
}

function topLevel(ydoc: Y.Doc): Y.XmlElement[] {
  return (ydoc.getXmlFragment('content').get(0) as Y.XmlElement).toArray() as Y.XmlElement[];
}

const edits: [string, (view: EditorView) => Transaction][] = [
  ['typing in the middle', (view) => view.state.tr.insertText('x', endOf(view, BLOCKS / 2))],
  ['typing in the last block', (view) => view.state.tr.insertText('x', endOf(view, BLOCKS - 1))],
  ['typing in the first block', (view) => view.state.tr.insertText('x', 3)],
  ['splitting a block', (view) => view.state.tr.split(endOf(view, 7) - 2, 2)],
  ['deleting a block', (view) => {
    const from = endOf(view, 20) + 2;
    return view.state.tr.delete(from, from + view.state.doc.child(0).child(21).nodeSize);
  }],
  ['inserting blocks at the top', (view) => view.state.tr.insert(1, doc(p('new one'), p('new two')).child(0).content)],
  ['appending a block', (view) => view.state.tr.insert(view.state.doc.child(0).nodeSize - 1, doc(p('last')).child(0).content)],
  ['changing a heading level', (view) => view.state.tr.setNodeMarkup(endOf(view, 10) - 'Heading 10'.length - 1, undefined, { level: 3 })],
  ['typing in a nested child', (view) => view.state.tr.insertText('!', view.state.doc.content.size - 4)],
  ['replacing the whole page', (view) => view.state.tr.replaceWith(0, view.state.doc.content.size, doc(p('only')).content)],
];

/** A long page in the editor and a second copy of its document fed the editor's updates. */
function mountWithCopy() {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(ydoc));
  ydoc.on('update', (update: Uint8Array) => Y.applyUpdate(copy, update));
  const view = mountEditor(ydoc);
  const expectBothCopiesMatch = () => {
    expect(shape(readFragment(ydoc.getXmlFragment('content')))).toEqual(shape(view.state.doc));
    expect(shape(readFragment(copy.getXmlFragment('content')))).toEqual(shape(view.state.doc));
  };
  return { ydoc, view, expectBothCopiesMatch };
}

describe("the binding writing the editor's changes", () => {
  it.each(edits)('writes %s to the document exactly, as another copy reads it', (name, edit) => {
    const { ydoc, view, expectBothCopiesMatch } = mountWithCopy();
    const before = topLevel(ydoc);

    view.dispatch(edit(view));
    expectBothCopiesMatch();
    // Blocks the edit did not touch keep their elements, so other clients' edits in them still merge.
    const kept = topLevel(ydoc).filter((element) => before.includes(element)).length;
    if (name !== 'replacing the whole page') expect(kept).toBeGreaterThanOrEqual(BLOCKS - 1);
  });

  it('keeps the caret where it was across a remote change after a local one', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
    const view = mountEditor(ydoc);
    const at = endOf(view, 151);
    const tr = view.state.tr.insertText('x', at);
    view.dispatch(tr.setSelection(TextSelection.create(tr.doc, at + 1)));
    // Another client types in the first block: the caret stays after the typed letter.
    const first = topLevel(ydoc)[0].get(0) as Y.XmlElement;
    ydoc.transact(() => (first.get(0) as Y.XmlText).insert(0, 'remote '), 'remote-tab');
    expect(view.state.doc.textBetween(view.state.selection.from - 'text'.length - 1, view.state.selection.from)).toBe('textx');
  });

  const remoteChanges: [string, (ydoc: Y.Doc) => void][] = [
    ['typing in the first block', (ydoc) => ((topLevel(ydoc)[0].get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'remote ')],
    ['deleting blocks above', (ydoc) => (ydoc.getXmlFragment('content').get(0) as Y.XmlElement).delete(3, 5)],
    ['typing before the caret in its block', (ydoc) => ((topLevel(ydoc)[151].get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'remote ')],
  ];
  const localSteps: [string, (view: EditorView) => void][] = [
    ['a moved caret', (view) => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, 151))))],
    ['keystrokes', (view) => {
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, 151) - 'text'.length)));
      for (const letter of 'text') view.dispatch(view.state.tr.insertText(letter));
      view.dispatch(view.state.tr.delete(view.state.selection.from, view.state.selection.from + 'text'.length));
    }],
  ];
  it.each(localSteps.flatMap(([local, step]) => remoteChanges.map(([remote, change]) => [local, remote, step, change] as const)))(
    'keeps the caret after %s where it was across a remote change %s',
    (_local, _remote, step, change) => {
      const ydoc = new Y.Doc();
      writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
      const view = mountEditor(ydoc);
      step(view);
      ydoc.transact(() => change(ydoc), 'remote-tab');
      const { $head } = view.state.selection;
      expect($head.parent.textContent.slice(0, $head.parentOffset)).toMatch(/Block 151 text$/);
      expect($head.parentOffset).toBe($head.parent.content.size);
    },
  );

  it('reads only the changed block of a long page on a keystroke, not the blocks before it', () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
    const view = mountEditor(ydoc);
    const read = Y.XmlElement.prototype.getAttributes;
    let reads = 0;
    Y.XmlElement.prototype.getAttributes = function (this: Y.XmlElement) {
      reads++;
      return read.call(this);
    };
    try {
      view.dispatch(view.state.tr.insertText('x', endOf(view, BLOCKS - 1)));
    } finally {
      Y.XmlElement.prototype.getAttributes = read;
    }
    expect(view.state.doc.child(0).child(BLOCKS - 1).textContent).toBe('Block 299 textx');
    expect(reads).toBeLessThan(20);
  });

  it('finds no positions in the document for the selection while typing', () => {
    // Each such position is found by walking the page's elements from its start, looking each one's block up.
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
    const view = mountEditor(ydoc);
    const mapping = (ySyncPluginKey.getState(view.state)!.binding as unknown as { mapping: Map<unknown, unknown> }).mapping;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, BLOCKS - 1))));
    view.dispatch(view.state.tr.insertText('x'));
    const get = mapping.get;
    let lookups = 0;
    mapping.get = function (this: Map<unknown, unknown>, key: unknown) {
      lookups++;
      return get.call(this, key);
    };
    try {
      view.dispatch(view.state.tr.insertText('y'));
    } finally {
      mapping.get = get;
    }
    expect(view.state.doc.child(0).child(BLOCKS - 1).textContent).toBe('Block 299 textxy');
    // Writing the change compares the blocks before it once.
    expect(lookups).toBeLessThan(2 * BLOCKS);
  });
  const nearEnd: [string, (view: EditorView) => Transaction][] = [
    ['a keystroke', (view) => view.state.tr.insertText('z', endOf(view, BLOCKS - 1))],
    ['a split', (view) => view.state.tr.split(endOf(view, BLOCKS - 1) - 2, 2)],
    ['a join', (view) => view.state.tr.delete(endOf(view, BLOCKS - 2), endOf(view, BLOCKS - 2) + 4)],
    ['a new block', (view) => view.state.tr.insert(endOf(view, BLOCKS - 2) + 2, doc(p('new')).child(0).content)],
    ['a deleted block', (view) => {
      const from = endOf(view, BLOCKS - 3) + 2;
      return view.state.tr.delete(from, from + view.state.doc.child(0).child(BLOCKS - 2).nodeSize);
    }],
  ];
  it.each(nearEnd)("writes %s at the page's end into its elements without listing or looking up the blocks before", (_name, edit) => {
    const { ydoc, view, expectBothCopiesMatch } = mountWithCopy();
    const mapping = (ySyncPluginKey.getState(view.state)!.binding as unknown as { mapping: Map<unknown, unknown> }).mapping;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, BLOCKS - 1))));
    view.dispatch(view.state.tr.insertText('x'));
    const get = mapping.get;
    const toArray = Y.XmlElement.prototype.toArray;
    let lookups = 0;
    let listed = 0;
    mapping.get = function (this: Map<unknown, unknown>, key: unknown) {
      lookups++;
      return get.call(this, key);
    };
    Y.XmlElement.prototype.toArray = function (this: Y.XmlElement) {
      if (this.length >= BLOCKS - 5) listed++;
      return toArray.call(this);
    };
    try {
      view.dispatch(edit(view));
      view.dispatch(view.state.tr.insertText('y'));
    } finally {
      mapping.get = get;
      Y.XmlElement.prototype.toArray = toArray;
    }
    expectBothCopiesMatch();
    // A few for the blocks written, none for the blocks around them.
    expect(listed).toBe(0);
    expect(lookups).toBeLessThan(BLOCKS / 5);
  });

  // Each step is followed by typing in block 150; the elements of every block must then match the editor's.
  const typeAt = (index: number) => (view: EditorView) => {
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, index))));
    for (const letter of 'ab') view.dispatch(view.state.tr.insertText(letter));
  };
  const group = (ydoc: Y.Doc) => ydoc.getXmlFragment('content').get(0) as Y.XmlElement;
  const between: [string, (view: EditorView, ydoc: Y.Doc) => void][] = [
    ['typing in another block', (view) => typeAt(40)(view)],
    ['another tab deleting blocks above', (_view, ydoc) => ydoc.transact(() => group(ydoc).delete(3, 5), 'remote-tab')],
    ['another tab inserting a block above', (_view, ydoc) =>
      ydoc.transact(() => group(ydoc).insert(0, [group(ydoc).get(1).clone() as Y.XmlElement]), 'remote-tab')],
    ['another tab typing in the same block', (_view, ydoc) =>
      ydoc.transact(() => ((topLevel(ydoc)[150].get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'remote '), 'remote-tab')],
    ['undo', (view, ydoc) => {
      undoManagerOf(ydoc.getXmlFragment('content'))!.stopCapturing();
      typeAt(150)(view);
      undo(view.state, view.dispatch);
    }],
    ['splitting the block', (view) => view.dispatch(view.state.tr.split(endOf(view, 150) - 2, 2))],
    ['deleting the block after it', (view) => {
      const from = endOf(view, 150) + 2;
      view.dispatch(view.state.tr.delete(from, from + view.state.doc.child(0).child(151).nodeSize));
    }],
    ['moving the caret only', (view) => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)))],
  ];
  it.each(between)('writes typing in one block exactly after %s', (_name, step) => {
    const { ydoc, view, expectBothCopiesMatch } = mountWithCopy();
    typeAt(150)(view);
    step(view, ydoc);
    typeAt(150)(view);
    typeAt(150)(view);
    expectBothCopiesMatch();
  });
});

describe('the binding writing typing in one block', () => {
  type Edit = (state: EditorState) => Transaction;
  const at = (state: EditorState, index: number) => {
    const group = state.doc.child(0);
    let pos = 1;
    for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
    return pos + 1 + group.child(index).child(0).nodeSize - 1;
  };
  const typeIn = (index: number, text = 'x'): Edit => (state) => state.tr.insertText(text, at(state, index));
  const bold = (fromIndex: number, toIndex: number): Edit => (state) =>
    state.tr.addMark(at(state, fromIndex) - 4, at(state, toIndex), state.schema.marks.bold.create());
  // Each row: the changes applied before the editor's next update (so written together), and whether the blocks
  // around the typed one may be passed by unread.
  const cases: [string, Edit[], boolean][] = [
    ['a letter typed', [typeIn(150)], true],
    ['a letter deleted', [(state) => state.tr.delete(at(state, 150) - 1, at(state, 150))], true],
    ['a word made bold', [bold(150, 150)], true],
    ['two letters in one change', [(state) => typeIn(150, 'b')(state).insertText('c')], true],
    ['two keystrokes written together', [typeIn(150), typeIn(150, 'y')], true],
    ['typing in two blocks in one change', [(state) => state.tr.insertText('b', at(state, 40)).insertText('c', at(state, 150) + 1)], false],
    ['keystrokes in two blocks written together', [typeIn(40), typeIn(150)], false],
    ['bold across two blocks', [bold(150, 151)], false],
    ['a split', [(state) => state.tr.split(at(state, 150) - 2, 2)], false],
    ['a join', [(state) => state.tr.delete(at(state, 150), at(state, 150) + 4)], false],
    ['a block moved down', [(state) => {
      const block = state.doc.child(0).child(150);
      const from = at(state, 149) + 2;
      const tr = state.tr.delete(from, from + block.nodeSize);
      return tr.insert(tr.mapping.map(at(state, 200) + 2), block);
    }], false],
  ];
  it.each(cases)('writes %s exactly', (_name, edits, unread) => {
    const { view, expectBothCopiesMatch } = mountWithCopy();
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, 150))));
    view.dispatch(view.state.tr.insertText('a'));
    // Blocks of the group read while the binding writes.
    const binding = ySyncPluginKey.getState(view.state)!.binding as unknown as { _prosemirrorChanged: (doc: PMNode) => void };
    const write = binding._prosemirrorChanged;
    const child = PMNode.prototype.child;
    let writing = false;
    let read = 0;
    binding._prosemirrorChanged = (doc) => {
      writing = true;
      try {
        write(doc);
      } finally {
        writing = false;
      }
    };
    PMNode.prototype.child = function (this: PMNode, index: number) {
      if (writing && this.childCount >= BLOCKS) read++;
      return child.call(this, index);
    };
    try {
      let state = view.state;
      for (const edit of edits) state = state.apply(edit(state));
      view.updateState(state);
    } finally {
      PMNode.prototype.child = child;
      binding._prosemirrorChanged = write;
    }
    expectBothCopiesMatch();
    if (unread) expect(read).toBeLessThan(BLOCKS / 5);
  });
});

describe('the binding writing typed keys after the frame that draws them', () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  /** Letters typed as a person types them, each after its input event, at the end of top-level block `index`. */
  const typeKeys = (view: EditorView, index: number, text: string) => {
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, endOf(view, index))));
    for (const letter of text) {
      view.dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: letter }));
      view.dispatch(view.state.tr.insertText(letter));
    }
  };
  const storedText = (ydoc: Y.Doc, index: number) => readFragment(ydoc.getXmlFragment('content')).child(0).child(index).textContent;
  const viewText = (view: EditorView, index: number) => view.state.doc.child(0).child(index).textContent;
  const group = (ydoc: Y.Doc) => ydoc.getXmlFragment('content').get(0) as Y.XmlElement;
  const caretInBlock = (view: EditorView) => view.state.selection.$head.parent.textContent.slice(0, view.state.selection.$head.parentOffset);

  it('writes the keys typed before a frame in one write after it, and a change made by a command at once', async () => {
    const { ydoc, view, expectBothCopiesMatch } = mountWithCopy();
    let updates = 0;
    ydoc.on('update', () => updates++);
    typeKeys(view, 151, 'abc');
    expect(viewText(view, 151)).toBe('Block 151 textabc');
    expect(storedText(ydoc, 151)).toBe('Block 151 text');
    expect(updates).toBe(0);
    await frame();
    expect(updates).toBe(1);
    expectBothCopiesMatch();
    view.dispatch(view.state.tr.insertText('!', endOf(view, 41)));
    expect(storedText(ydoc, 41)).toBe('Block 41 text!');
  });

  // Each row: what comes while the keys are held, and what must then hold.
  const next: [string, (view: EditorView, ydoc: Y.Doc) => void, (view: EditorView, ydoc: Y.Doc) => void][] = [
    ['an edit of another kind', (view) => view.dispatch(view.state.tr.split(view.state.selection.from, 2)), (view, ydoc) => {
      expect(storedText(ydoc, 151)).toBe('Block 151 textab');
      expect(storedText(ydoc, 152)).toBe('');
    }],
    ['an edit kept out of the undo history, after which undo takes the keys away',
      (view) => view.dispatch(view.state.tr.insertText('!', endOf(view, 41)).setMeta('addToHistory', false)),
      (view, ydoc) => {
        undo(view.state, view.dispatch);
        expect(storedText(ydoc, 151)).toBe('Block 151 text');
        expect(storedText(ydoc, 41)).toBe('Block 41 text!');
      }],
    ['undo', (view) => undo(view.state, view.dispatch), (view, ydoc) => {
      expect(viewText(view, 151)).toBe('Block 151 text');
      expect(storedText(ydoc, 151)).toBe('Block 151 text');
      // The caret goes back to where the first key was typed.
      expect(caretInBlock(view)).toBe('Block 151 text');
    }],
    ["another tab's edit, as the document manager applies it", (_view, ydoc) => {
      writeHeld(ydoc);
      ydoc.transact(() => group(ydoc).delete(3, 5), 'remote-tab');
    }, (view, ydoc) => {
      expect(storedText(ydoc, 146)).toBe('Block 151 textab');
      expect(caretInBlock(view)).toBe('Block 151 textab');
    }],
    ['a change of the page from elsewhere that did not write them first', (_view, ydoc) =>
      ydoc.transact(() => group(ydoc).delete(3, 5), 'remote-tab'), (view) => {
      // They are typed again into what it left, and the caret stays after them.
      expect(viewText(view, 146)).toBe('Block 151 textab');
      expect(view.state.doc.child(0).childCount).toBe(BLOCKS + 1 - 5);
      expect(caretInBlock(view)).toBe('Block 151 textab');
    }],
    ['such a change in the very block typed into', (_view, ydoc) =>
      ydoc.transact(() => ((topLevel(ydoc)[151].get(0) as Y.XmlElement).get(0) as Y.XmlText).insert(0, 'remote '), 'remote-tab'),
      (view) => expect(viewText(view, 151)).toBe('remote Block 151 text')],
  ];
  it.each(next)('writes them first, or types them again, on %s', async (_name, step, check) => {
    const { ydoc, view, expectBothCopiesMatch } = mountWithCopy();
    undoManagerOf(ydoc.getXmlFragment('content'))!.stopCapturing();
    typeKeys(view, 151, 'ab');
    step(view, ydoc);
    await Promise.resolve();
    check(view, ydoc);
    await frame();
    expectBothCopiesMatch();
  });

  it('lets a document that refuses its writes refuse them too, the keys still shown', async () => {
    const ydoc = new Y.Doc();
    writeFragment(ydoc.getXmlFragment('content'), longPage(), 'storage');
    const before = Y.encodeStateVector(ydoc);
    const view = mountEditor(ydoc);
    const refusal = Object.assign(new Error('read-only'), { name: 'ReadOnlyWorkspaceError' });
    ydoc.on('beforeTransaction', (transaction: Y.Transaction) => {
      (ydoc as unknown as { _transaction: null })._transaction = null;
      (ydoc as unknown as { _transactionCleanups: unknown[] })._transactionCleanups.pop();
      throw refusal;
    });
    typeKeys(view, 151, 'ab');
    await frame();
    expect(viewText(view, 151)).toBe('Block 151 textab');
    expect(Y.encodeStateVector(ydoc)).toEqual(before);
  });

  it('writes them when the editor closes', () => {
    const { ydoc, view } = mountWithCopy();
    typeKeys(view, 151, 'ab');
    destroyMounted();
    expect(storedText(ydoc, 151)).toBe('Block 151 textab');
  });
});
