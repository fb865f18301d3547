// @vitest-environment happy-dom
import { afterEach, expect, it } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import * as Y from 'yjs';
import { doc, table } from '../schema/test-notation';
import { writeFragment } from '../schema';
import { undo } from '../core/collaboration';
import { createPageEditor, type PageEditor } from '../core/create-editor';
import { memoryStorage } from '../core/editor-context';
import { insertLine, mergeSelectedCells } from './commands';
import { tableRunnerOf } from './table-editing';
import { firstTable } from './testing/table-states';

const editors: PageEditor[] = [];
afterEach(() => {
  editors.splice(0).forEach((editor) => editor.destroy());
  document.body.innerHTML = '';
});

it('undoes a table command in one step, apart from the typing just before it', () => {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(table({}, [['a', 'b']])), 'load');
  const element = document.body.appendChild(document.createElement('div'));
  const result = createPageEditor(element, { doc: ydoc, pageKey: 'w:p', storage: memoryStorage() });
  if (!('editor' in result)) throw new Error('no editor');
  editors.push(result.editor);
  const view = result.editor.view;
  const at = firstTable(view.state.doc);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at.pos + 1 + at.map.map[0] + 2)));
  view.dispatch(view.state.tr.insertText('x'));
  const runner = tableRunnerOf(view.state)!;
  runner.run(insertLine('row', 'after'))(view.state, view.dispatch);
  runner.run(insertLine('column', 'after'))(view.state, view.dispatch);
  expect(firstTable(view.state.doc).map.height).toBe(2);
  expect(firstTable(view.state.doc).map.width).toBe(3);
  undo(view.state, view.dispatch);
  expect(firstTable(view.state.doc).map.width).toBe(2);
  expect(firstTable(view.state.doc).map.height).toBe(2);
  undo(view.state, view.dispatch);
  expect(firstTable(view.state.doc).map.height).toBe(1);
  expect(view.state.doc.textContent).toBe('axb');
  // A refused command writes nothing to undo.
  expect(runner.run(mergeSelectedCells)(view.state, view.dispatch)).toBe(false);
});
