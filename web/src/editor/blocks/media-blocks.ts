// The plugin of the media views (image, attachment, bookmark) and callout icons, which draw differently while the
// editor is editable and so are told when that changes.

import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorCallbacks } from '../core/editor-context';
import { CalloutView } from './callout-view';
import { AttachmentView, BookmarkView, ImageView } from './media-views';

type Refreshing = NodeView & { refresh(): void; destroy(): void };
type ViewClass = new (node: PMNode, view: EditorView, getPos: () => number | undefined, callbacks: EditorCallbacks) => Refreshing;

const mediaBlocksKey = new PluginKey('mediaBlocks');

export function mediaBlocksPlugin(callbacks: EditorCallbacks): Plugin {
  const views = new Set<Refreshing>();
  const make = (ViewOf: ViewClass) => (node: PMNode, view: EditorView, getPos: () => number | undefined) => {
    const made = new ViewOf(node, view, getPos, callbacks);
    const destroy = made.destroy.bind(made);
    made.destroy = () => {
      views.delete(made);
      destroy();
    };
    views.add(made);
    return made;
  };
  return new Plugin({
    key: mediaBlocksKey,
    props: {
      nodeViews: { image: make(ImageView), attachment: make(AttachmentView), bookmark: make(BookmarkView), callout: make(CalloutView) },
    },
    view: (view) => {
      let editable = view.editable;
      return {
        update: () => {
          if (view.editable === editable) return;
          editable = view.editable;
          views.forEach((shown) => shown.refresh());
        },
      };
    },
  });
}
