// `collaboration`: the binding of the editor to its fragment, the document's own undo history, and the content
// check. The undo manager belongs here so that a long paste can widen its capture window to one step.

import type { Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { redoCommand, undoCommand, ySyncPlugin, ySyncPluginKey, yUndoPlugin } from 'y-prosemirror';
import * as Y from 'yjs';
import type { EditorExtension } from './extensions';

const contentCheckKey = new PluginKey('contentCheck');

export function fromBinding(tr: Transaction): boolean {
  return Boolean(tr.getMeta(ySyncPluginKey)?.isChangeOrigin);
}

/** The undo manager of a fragment, tracking the binding's own changes only. */
export function createUndoManager(fragment: Y.XmlFragment): Y.UndoManager {
  return new Y.UndoManager(fragment, {
    trackedOrigins: new Set([ySyncPluginKey]),
    captureTransaction: (tr) => tr.meta.get('addToHistory') !== false,
  });
}

/** Refuses a change from the binding whose document the schema does not accept, and tells the host once. */
export function contentCheckPlugin(onContentError: () => void): Plugin {
  let failed = false;
  return new Plugin({
    key: contentCheckKey,
    filterTransaction(tr) {
      // Once refused, nothing changes the document: a local edit would write the stale view over the stored content.
      if (failed) return !tr.docChanged;
      if (!tr.docChanged || !fromBinding(tr)) return true;
      try {
        tr.doc.check();
        return true;
      } catch {
        failed = true;
        onContentError();
        return false;
      }
    },
  });
}

export const undo = (state: EditorState, dispatch?: (tr: Transaction) => void): boolean =>
  undoCommand(state, dispatch);
export const redo = (state: EditorState, dispatch?: (tr: Transaction) => void): boolean =>
  redoCommand(state, dispatch);

const undoManagers = new WeakMap<Y.XmlFragment, Y.UndoManager>();

/** The undo manager an editor bound to this fragment uses; one per editor lifetime. */
export function undoManagerOf(fragment: Y.XmlFragment): Y.UndoManager | undefined {
  return undoManagers.get(fragment);
}

export const collaboration: EditorExtension = {
  name: 'collaboration',
  priority: 1000,
  plugins(context, _schema: Schema) {
    if (!context.fragment) return [];
    const undoManager = createUndoManager(context.fragment);
    undoManagers.set(context.fragment, undoManager);
    return [
      contentCheckPlugin(() => context.onContentError?.()),
      ySyncPlugin(context.fragment),
      yUndoPlugin({ undoManager }),
    ];
  },
};
