// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { absolutePositionToRelativePosition, ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { writeFragment } from '../schema';
import { b, code, columns, doc, h, hr, i, kids, li, p, quote, table, todo } from '../schema/test-notation';
import { READ_IN_STEPS_ABOVE } from './late-read';
import { relativePosition, type Mapping } from './relative-selection';
import { destroyMounted, mountEditor } from './testing/mounted';

afterEach(destroyMounted);

const pages: [string, () => ReturnType<typeof doc>][] = [
  ['plain paragraphs', () => doc(p('one'), p('two'), p('three'))],
  ['empty blocks and a divider', () => doc(p(), p('after empty'), hr(), p(), p('last'))],
  ['marks', () => doc(p('plain ', b('bold'), ' and ', i('leaning')), h(2, 'heading'))],
  ['nested children', () => doc(li('parent', kids(p('child'), li('inner', kids(p('deepest'), p())))), p('after'))],
  ['a column layout', () => doc(p('before'), columns([p('left'), p()], [quote('right'), todo(true, 'done')]), p('after'))],
  ['a table and code', () => doc(table({}, [['a', 'b'], ['c', '']]), code('ts', 'const x = 1;'), p('end'))],
];

function bindingOf(view: EditorView): { type: Y.XmlFragment; mapping: Mapping } {
  return ySyncPluginKey.getState(view.state)!.binding as unknown as { type: Y.XmlFragment; mapping: Mapping };
}

/** Every position of the editor's document in the fragment, as y-prosemirror finds it and as found here. */
function everyPosition(view: EditorView): { stock: unknown[]; ours: unknown[] } {
  const { type, mapping } = bindingOf(view);
  const found = (find: () => Y.RelativePosition): unknown => {
    try {
      return Y.relativePositionToJSON(find());
    } catch (error) {
      return String(error);
    }
  };
  const stock: unknown[] = [];
  const ours: unknown[] = [];
  for (let pos = 0; pos <= view.state.doc.content.size; pos++) {
    stock.push(found(() => absolutePositionToRelativePosition(pos, type, mapping as never)));
    ours.push(found(() => relativePosition(pos, type, mapping)));
  }
  return { stock, ours };
}

const situations: [string, (ydoc: Y.Doc, view: EditorView) => void][] = [
  ['as opened', () => {}],
  ['after local edits', (_ydoc, view) => {
    view.dispatch(view.state.tr.insertText('typed', 2));
    view.dispatch(view.state.tr.insert(view.state.doc.child(0).nodeSize - 1, doc(p('added'), p()).child(0).content));
  }],
  ['after a change from elsewhere', (ydoc) => {
    const group = ydoc.getXmlFragment('content').get(0) as Y.XmlElement;
    ydoc.transact(() => group.delete(0, 1), 'remote-tab');
  }],
];

describe('the selection as positions in the fragment', () => {
  it.each(pages.flatMap(([page, build]) => situations.map(([when, change]) => [page, when, build, change] as const)))(
    'gives y-prosemirror’s answer at every position of %s, %s',
    (_page, _when, build, change) => {
      const ydoc = new Y.Doc();
      writeFragment(ydoc.getXmlFragment('content'), build(), 'storage');
      const view = mountEditor(ydoc);
      change(ydoc, view);
      const { stock, ours } = everyPosition(view);
      expect(ours).toEqual(stock);
    },
  );

  it('looks up a few blocks, not every block before it, for the caret at the end of a long page', () => {
    // The longest page the editor reads whole when it opens.
    const BLOCKS = READ_IN_STEPS_ABOVE;
    const ydoc = new Y.Doc();
    const blocks = Array.from({ length: BLOCKS }, (_, n) => p('Pasted paragraph ' + n));
    writeFragment(ydoc.getXmlFragment('content'), doc(...blocks), 'storage');
    const view = mountEditor(ydoc);
    const end = view.state.doc.content.size - 3;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
    const { type, mapping } = bindingOf(view);
    const get = mapping.get;
    let lookups = 0;
    mapping.get = function (this: Mapping, key) {
      lookups++;
      return get.call(this, key);
    };
    let position: Y.RelativePosition;
    try {
      position = relativePosition(end, type, mapping);
    } finally {
      mapping.get = get;
    }
    expect(lookups).toBeLessThan(20);
    expect(Y.relativePositionToJSON(position)).toEqual(Y.relativePositionToJSON(absolutePositionToRelativePosition(end, type, mapping as never)));
  });
});
