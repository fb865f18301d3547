// @vitest-environment happy-dom
// Typing with every menu, toolbar and table grip closed leaves the page around the editor alone: each write there,
// even of the value it already has, makes the browser restyle before the key's frame.
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { prepareEditorDom } from '../../testing/editor-dom';
import { destroyMounted, mountEditor } from '../core/testing/mounted';
import { writeFragment } from '../schema';
import { doc, p, table } from '../schema/test-notation';
import { attachEditorMenus } from './editor-menus';

prepareEditorDom();

afterEach(destroyMounted);

const frames = async (count: number): Promise<void> => {
  for (let i = 0; i < count; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  await new Promise((resolve) => setTimeout(resolve, 0));
};

/** What was written outside the editor's own element while `act` ran and the frames after it. */
async function writesOutside(view: EditorView, act: () => void): Promise<string[]> {
  const written: string[] = [];
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (view.dom.contains(record.target)) continue;
      const target = record.target as Element;
      written.push(`${record.type} ${record.attributeName ?? ''} ${target.className ?? target.nodeName}`.trim());
    }
  });
  observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
  act();
  await frames(2);
  observer.takeRecords();
  observer.disconnect();
  return written;
}

function setUp(content: ReturnType<typeof doc>): EditorView {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), content, 'storage');
  return mountEditor(ydoc, 'w:p', { attach: (view) => attachEditorMenus(view) });
}

const type = (view: EditorView, text: string): void => {
  for (const character of text) view.dispatch(view.state.tr.insertText(character));
};

describe('typing with the menus closed', () => {
  it.each([
    ['a page of text', doc(p('one'), p('two'))],
    ['a page with a table', doc(p('one'), table({}, [['a', 'b'], ['c', 'd']]), p('two'))],
  ])('writes nothing outside the editor on %s', async (_name, content) => {
    const view = setUp(content);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 6)));
    await frames(2);
    expect(await writesOutside(view, () => type(view, 'abc'))).toEqual([]);
  });

  it('writes nothing once the selection toolbar it showed is gone', async () => {
    const view = setUp(doc(p('one two'), p('three')));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3, 6)));
    const toolbar = document.querySelector<HTMLElement>('.selection-toolbar')!;
    expect(toolbar.hidden).toBe(false);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 6)));
    expect(toolbar.hidden).toBe(true);
    await frames(2);
    expect(await writesOutside(view, () => type(view, 'abc'))).toEqual([]);
  });

  it('still opens the slash menu as "/" is typed and closes it when the caret leaves', async () => {
    const view = setUp(doc(p(''), p('two')));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
    type(view, '/');
    const slash = document.querySelector<HTMLElement>('.slash-menu')!;
    expect(slash.hidden).toBe(false);
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    expect(slash.hidden).toBe(true);
    expect(view.dom.hasAttribute('aria-controls')).toBe(false);
  });
});
