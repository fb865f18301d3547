// The editor view's own props, chained: the menus see every state change and every key before the editor's
// plugins do, without the editor having to know them.

import type { EditorView } from '@tiptap/pm/view';
import type { Transaction } from '@tiptap/pm/state';

export interface ViewHooks {
  afterUpdate?: (view: EditorView, tr: Transaction) => void;
  /** True when the key was handled. */
  keyDown?: (view: EditorView, event: KeyboardEvent) => boolean;
}

export function hookView(view: EditorView, hooks: ViewHooks): () => void {
  const previousDispatch = view.props.dispatchTransaction;
  const previousKeyDown = view.props.handleKeyDown;
  view.setProps({
    dispatchTransaction(tr) {
      if (previousDispatch) previousDispatch.call(view, tr);
      else view.updateState(view.state.apply(tr));
      hooks.afterUpdate?.(view, tr);
    },
    handleKeyDown(innerView, event) {
      if (hooks.keyDown?.(innerView, event)) return true;
      return previousKeyDown?.call(innerView, innerView, event) ?? false;
    },
  });
  return () => view.setProps({ dispatchTransaction: previousDispatch, handleKeyDown: previousKeyDown });
}
