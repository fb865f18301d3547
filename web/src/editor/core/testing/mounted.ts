// Page editors mounted in the test document (happy-dom) over a Yjs document, ended by `destroyMounted`.

import type { EditorView } from '@tiptap/pm/view';
import type * as Y from 'yjs';
import { createPageEditor, type PageEditor } from '../create-editor';
import { memoryStorage } from '../editor-context';
import type { DocPresence } from '../doc-presence';

const mounted: PageEditor[] = [];
const detachers: (() => void)[] = [];

/**
 * Mounts the page editor on `ydoc` in a new element of the document; answers its view. `attach` puts more around
 * the view (the menus), taken away again before the editor goes.
 */
export function mountEditor(
  ydoc: Y.Doc,
  pageKey = 'w:p',
  options: { presence?: DocPresence; attach?: (view: EditorView) => () => void } = {},
): EditorView {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const result = createPageEditor(element, { doc: ydoc, pageKey, storage: memoryStorage(), presence: options.presence });
  if (!('editor' in result)) throw new Error('no editor');
  mounted.push(result.editor);
  if (options.attach) detachers.push(options.attach(result.editor.view));
  return result.editor.view;
}

export function destroyMounted(): void {
  detachers.splice(0).forEach((detach) => detach());
  mounted.splice(0).forEach((editor) => editor.destroy());
  document.body.innerHTML = '';
}
