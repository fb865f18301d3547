// Puts the menus around a block editor's view: the slash menu, the selection toolbar with the link editor, and
// the block handle with drag and drop. Returns the function that takes them away again.

import type { EditorView } from '@tiptap/pm/view';
import { BlockHandle } from './block-handle';
import { SelectionToolbar } from './selection-toolbar';
import { SlashMenu, type SlashMenuOptions } from './slash-menu';
import { hookView } from './view-hooks';
import './menus.css';

export interface EditorMenusOptions {
  slash?: SlashMenuOptions;
}

const isModK = (event: KeyboardEvent): boolean =>
  (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'k';

export function attachEditorMenus(view: EditorView, options: EditorMenusOptions = {}): () => void {
  const slash = new SlashMenu(view, options.slash);
  const toolbar = new SelectionToolbar(view);
  const handle = new BlockHandle(view);
  const unhook = hookView(view, {
    afterUpdate: (_view, tr) => {
      slash.afterUpdate(tr);
      toolbar.update();
    },
    keyDown: (_view, event) => {
      if (slash.keyDown(event)) return true;
      if (isModK(event) && !view.state.selection.empty) {
        toolbar.update();
        toolbar.openLinkEditor();
        return true;
      }
      return false;
    },
  });
  const onBlur = (): void => slash.close();
  view.dom.addEventListener('blur', onBlur);
  return () => {
    view.dom.removeEventListener('blur', onBlur);
    unhook();
    slash.destroy();
    toolbar.destroy();
    handle.destroy();
  };
}
