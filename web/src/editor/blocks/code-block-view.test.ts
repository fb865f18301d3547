// @vitest-environment happy-dom
// Typing in or beside a code block redraws its view on every key; its toolbar must not be rewritten each time, since
// every write, even of the value it already shows, makes the browser restyle before the key's frame.
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { prepareEditorDom } from '../../testing/editor-dom';
import { destroyMounted, mountEditor } from '../core/testing/mounted';
import { writeFragment } from '../schema';
import { code, doc, p } from '../schema/test-notation';

prepareEditorDom();

afterEach(destroyMounted);

function setUp(language: string): EditorView {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(p('one'), code(language, 'let a'), p('two')), 'storage');
  return mountEditor(ydoc, 'w:p');
}

/** The end of the code block's text. */
function inCode(view: EditorView): number {
  let end = 0;
  view.state.doc.descendants((node, pos) => {
    if (node.type.name === 'codeBlock') end = pos + 1 + node.content.size;
    return end === 0;
  });
  return end;
}

/** What `act` wrote into the code block's toolbar. */
function toolbarWrites(view: EditorView, act: () => void): string[] {
  const toolbar = view.dom.querySelector('.code-toolbar')!;
  const observer = new MutationObserver(() => undefined);
  observer.observe(toolbar, { subtree: true, attributes: true, childList: true, characterData: true });
  act();
  const written = observer.takeRecords().map((record) => `${record.type} ${record.attributeName ?? ''} ${(record.target as Element).className ?? ''}`.trim());
  observer.disconnect();
  return written;
}

const type = (view: EditorView, text: string): void => {
  for (const character of text) view.dispatch(view.state.tr.insertText(character));
};

describe('the code block toolbar while typing', () => {
  it.each([['typescript'], ['mermaid']])('is not rewritten by keys in a %s block or beside it', (language) => {
    const view = setUp(language);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, inCode(view))));
    expect(toolbarWrites(view, () => type(view, 'abc'))).toEqual([]);
    view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
    expect(toolbarWrites(view, () => type(view, 'abc'))).toEqual([]);
  });

  it('adds its language picker to the page only when the language button is first clicked', () => {
    const view = setUp('typescript');
    expect(document.querySelectorAll('.language-picker')).toHaveLength(0);
    view.dom.querySelector<HTMLButtonElement>('.code-language')!.click();
    const picker = document.querySelectorAll<HTMLElement>('.language-picker');
    expect(picker).toHaveLength(1);
    expect(picker[0].hidden).toBe(false);
    view.dom.querySelector<HTMLButtonElement>('.code-language')!.click();
    expect(document.querySelectorAll('.language-picker')).toHaveLength(1);
  });

  it('still shows a change of language and of wrapping', () => {
    const view = setUp('typescript');
    const button = view.dom.querySelector<HTMLButtonElement>('.code-language')!;
    const wrap = view.dom.querySelector<HTMLButtonElement>('[aria-label="Wrap lines"]')!;
    expect(button.textContent).toBe('TypeScript');
    const pos = inCode(view) - 'let a'.length - 1;
    view.dispatch(view.state.tr.setNodeAttribute(pos, 'language', 'mermaid').setNodeAttribute(pos, 'wrap', true));
    expect(button.textContent).not.toBe('TypeScript');
    expect(button.getAttribute('aria-label')).toBe('Language: ' + button.textContent);
    expect(wrap.getAttribute('aria-pressed')).toBe('true');
    expect(view.dom.querySelector<HTMLElement>('.code-diagram-buttons')!.hidden).toBe(false);
  });
});
