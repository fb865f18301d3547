// `collaboration`: the binding of the editor to its fragment, the document's own undo history, and the content
// check. The undo manager belongs here so that a long paste can widen its capture window to one step.

import type { Node as PMNode, Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import {
  getRelativeSelection,
  redoCommand,
  undoCommand,
  updateYFragment,
  ySyncPlugin,
  ySyncPluginKey,
  yUndoPlugin,
  type ProsemirrorBinding,
} from 'y-prosemirror';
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

/** What the binding keeps that writing a change needs. */
interface BindingParts {
  doc: Y.Doc;
  type: Y.XmlFragment;
  mapping: Map<Y.XmlFragment | Y.XmlElement | Y.XmlText, PMNode | PMNode[]>;
  prosemirrorView: EditorView | null;
  beforeTransactionSelection: unknown;
  _prosemirrorChanged(doc: PMNode): void;
}

/**
 * The binding compares a changed child of the fragment with its element in full before it descends into it, and a
 * page's fragment has one child, the block group of every block: each keystroke walked the page up to the caret,
 * twice. When both sides hold that one group it is descended into at once, as the binding would after comparing;
 * the unchanged blocks inside it are then recognised by their mapping alone.
 */
function descendIntoSoleGroup(binding: BindingParts): void {
  const compareFirst = binding._prosemirrorChanged.bind(binding);
  binding._prosemirrorChanged = (doc) => {
    const children = binding.type.toArray();
    const group = children.length === 1 && doc.childCount === 1 ? children[0] : null;
    if (!(group instanceof Y.XmlElement) || group.nodeName !== doc.child(0).type.name || !binding.prosemirrorView) {
      compareFirst(doc);
      return;
    }
    binding.doc.transact(() => {
      binding.mapping.set(binding.type, doc);
      updateYFragment(binding.doc, group, doc.child(0), binding as unknown as ProsemirrorBinding);
      binding.beforeTransactionSelection = getRelativeSelection(binding as unknown as ProsemirrorBinding, binding.prosemirrorView!.state);
    }, ySyncPluginKey);
  };
}

function bindingWriter(): Plugin {
  return new Plugin({
    view(view) {
      const binding = ySyncPluginKey.getState(view.state)?.binding as BindingParts | undefined;
      if (binding) descendIntoSoleGroup(binding);
      return {};
    },
  });
}

/**
 * The binding writes the view's document into its fragment on every view update. A read-only workspace refuses
 * those writes; the editor goes on showing the page and nothing of it is stored.
 */
function withReadOnlyFragment(plugin: Plugin): Plugin {
  const makeView = plugin.spec.view;
  if (!makeView) return plugin;
  plugin.spec.view = (view) => {
    const inner = makeView(view);
    const update = inner.update;
    if (!update) return inner;
    return {
      ...inner,
      update: (...args: Parameters<typeof update>) => {
        try {
          update(...args);
        } catch (error) {
          if (!(error instanceof Error && error.name === 'ReadOnlyWorkspaceError')) throw error;
        }
      },
    };
  };
  return plugin;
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
      withReadOnlyFragment(ySyncPlugin(context.fragment)),
      bindingWriter(),
      yUndoPlugin({ undoManager }),
    ];
  },
};
