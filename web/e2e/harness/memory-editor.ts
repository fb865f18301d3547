// The block editor with its menus on an in-memory page, for the harness modules that drive the menus and the
// columns: one editor at a time, mounted afresh (with clean local storage) for every test.
import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { createPageEditor, type PageEditor } from '../../src/editor/core/create-editor';
import { memoryStorage, type EditorCallbacks } from '../../src/editor/core/editor-context';
import { attachEditorMenus, type EditorMenusOptions } from '../../src/editor/menus/editor-menus';
import { allBlocks, pageFragment, writeFragment } from '../../src/editor/schema';
import '../../src/editor/editor.css';

let mounted: { editor: PageEditor; detach: () => void } | null = null;

export interface MemoryEditorOptions {
  pageKey: string;
  /** The style of the element the editor sits in (its width and place). */
  hostStyle: string;
  readOnly?: boolean;
  menus: EditorMenusOptions;
  callbacks?: EditorCallbacks;
}

/** Replaces the editor mounted before with one on a new document holding `content`; the document, for watching. */
export function mountMemoryEditor(content: PMNode, options: MemoryEditorOptions): Y.Doc {
  mounted?.detach();
  mounted?.editor.destroy();
  mounted = null;
  localStorage.clear();
  const ydoc = new Y.Doc();
  writeFragment(pageFragment(ydoc), content, 'storage');
  const root = document.getElementById('root')!;
  root.replaceChildren();
  const host = document.createElement('div');
  host.style.cssText = options.hostStyle;
  root.appendChild(host);
  const result = createPageEditor(host, { doc: ydoc, pageKey: options.pageKey, storage: memoryStorage(), readOnly: options.readOnly, callbacks: options.callbacks });
  if ('newerContent' in result) throw new Error('newer content');
  mounted = { editor: result.editor, detach: attachEditorMenus(result.editor.view, options.menus) };
  return ydoc;
}

export function mountedEditor(): PageEditor {
  if (!mounted) throw new Error('no editor mounted');
  return mounted.editor;
}

/** Each block as "type: text", nested ones indented by two spaces per level. */
export function outlineOf(doc: PMNode): string[] {
  return allBlocks(doc).map(({ block, depth }) => '  '.repeat(depth) + block.type.name + ': ' + block.textContent);
}
