// `richBlocks`: the blocks drawn by views of their own — code blocks with their toolbar (highlighting is `codeHighlight`),
// equations rendered as formulas and edited in a popover, media blocks and callout icons.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { fromBinding } from '../core/collaboration';
import type { EditorExtension } from '../core/extensions';
import { CodeBlockView } from './code-block-view';
import { EquationEditor, EquationView, selectedEquation } from './equations';
import { forEachChangedRange, onlyTextChanged } from '../schema';
import { mediaBlocksPlugin } from './media-blocks';
import 'highlight.js/styles/github.css';
import './blocks.css';

const equationEditors = new WeakMap<EditorView, EquationEditor>();
const editorOf = (view: EditorView): EquationEditor => {
  let editor = equationEditors.get(view);
  if (!editor) {
    editor = new EquationEditor();
    equationEditors.set(view, editor);
  }
  return editor;
};

const richBlocksKey = new PluginKey<number | null>('richBlocks');

/** A new empty block equation put in by a local change (the slash menu, "$$"): its position. */
export function insertedEmptyEquation(tr: Transaction): number | null {
  // Typing inside a line puts in no block; without this every key walked the page up to the caret.
  if (!tr.docChanged || fromBinding(tr) || tr.getMeta('paste') || onlyTextChanged(tr)) return null;
  let found: number | null = null;
  forEachChangedRange(tr, (from, to) => {
    tr.doc.nodesBetween(from, to, (node: PMNode, pos: number) => {
      if (found === null && node.type.name === 'equation' && String(node.attrs.latex ?? '') === '') {
        if (!tr.before.nodeAt(tr.mapping.invert().map(pos))?.eq(node)) found = pos;
      }
      return found === null;
    });
  });
  return found;
}

/** Marks the code block holding the caret, so that a diagram in "diagram" view shows its code only then. */
function caretInsideCode(): Plugin {
  return new Plugin({
    props: {
      decorations(state) {
        const { $head } = state.selection;
        if ($head.parent.type.name !== 'codeBlock') return null;
        const pos = $head.before();
        return DecorationSet.create(state.doc, [Decoration.node(pos, pos + $head.parent.nodeSize, { class: 'caret-inside' })]);
      },
    },
  });
}

function openEquationAt(view: EditorView, pos: number): boolean {
  const node = view.state.doc.nodeAt(pos);
  const dom = view.nodeDOM(pos);
  if (!node || !(dom instanceof HTMLElement) || !view.editable) return false;
  editorOf(view).open(view, node, () => pos, dom);
  return true;
}

export const richBlocks: EditorExtension = {
  name: 'richBlocks',
  plugins: (context) => [
    caretInsideCode(),
    mediaBlocksPlugin(context.callbacks),
    new Plugin<number | null>({
      key: richBlocksKey,
      state: {
        init: () => null,
        apply: (tr) => insertedEmptyEquation(tr),
      },
      props: {
        nodeViews: {
          codeBlock: (node, view, getPos) => new CodeBlockView(node, view, getPos, { onMermaidConvert: context.callbacks.onMermaidConvert }),
          equation: (node, view, getPos) => new EquationView(node, view, getPos, editorOf(view)),
          inlineEquation: (node, view, getPos) => new EquationView(node, view, getPos, editorOf(view)),
        },
        handleDOMEvents: {
          // Enter on a selected equation opens its editor, before the structure rules see the key.
          keydown(view, event) {
            if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
            const selected = selectedEquation(view);
            if (!selected || !openEquationAt(view, selected.pos)) return false;
            event.preventDefault();
            return true;
          },
        },
      },
      view: (view) => ({
        update() {
          const pos = richBlocksKey.getState(view.state);
          if (pos !== null && pos !== undefined && view.hasFocus()) openEquationAt(view, pos);
        },
        destroy() {
          equationEditors.get(view)?.destroy();
          equationEditors.delete(view);
        },
      }),
    }),
  ],
};
