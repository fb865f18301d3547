// `placeholders`: while the page is editable, empty blocks name what they are, the empty paragraph holding the
// caret invites the slash menu, and a page that is only one empty paragraph shows the host's empty-page text.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';
import { isReadOnly } from './read-only';

export const SLASH_HINT = "Type '/' for commands";

const BY_TYPE: Record<string, string> = {
  bulletListItem: 'List',
  numberedListItem: 'List',
  checkListItem: 'To-do',
  toggleListItem: 'Toggle',
  quote: 'Quote',
  callout: 'Callout',
};

function textOf(block: PMNode): string | null {
  if (block.type.name === 'heading') return 'Heading ' + Math.min(4, Math.max(1, Number(block.attrs.level) || 1));
  return BY_TYPE[block.type.name] ?? null;
}

/** The only block of the page, when it is an empty paragraph without children. */
function onlyEmptyParagraph(doc: PMNode): boolean {
  if (doc.childCount !== 1 || doc.child(0).childCount !== 1) return false;
  const container = doc.child(0).child(0);
  const block = container.child(0);
  return container.childCount === 1 && block.type.name === 'paragraph' && block.content.size === 0;
}

type EmptyBlocks = readonly (readonly [pos: number, text: string])[];

// Nodes do not change and an edit keeps every block it does not touch, so on a long page only new blocks are read.
const emptyBlocksOf = new WeakMap<PMNode, EmptyBlocks>();
const NONE: EmptyBlocks = [];

/** The named empty blocks in and under `node`, which stands at `pos`, with their positions. */
function emptyBlocksIn(node: PMNode, pos: number): EmptyBlocks {
  let found = emptyBlocksOf.get(node);
  if (found === undefined) {
    found = NONE;
    if (node.type.name === 'blockContainer' || node.type.name === 'blockGroup') {
      const inner: (readonly [number, string])[] = [];
      node.forEach((child, offset) => {
        for (const entry of emptyBlocksIn(child, 1 + offset)) inner.push(entry);
      });
      if (inner.length > 0) found = inner;
    } else if (node.isTextblock && node.content.size === 0) {
      const text = textOf(node);
      if (text) found = [[0, text]];
    }
    emptyBlocksOf.set(node, found);
  }
  return pos === 0 || found.length === 0 ? found : found.map(([at, text]) => [pos + at, text] as const);
}

/** The placeholder of each empty block, by block position. */
export function placeholderTexts(state: EditorState, emptyPageText?: string): Map<number, string> {
  const out = new Map<number, string>();
  if (isReadOnly(state)) return out;
  const doc = state.doc;
  if (onlyEmptyParagraph(doc)) {
    out.set(2, emptyPageText ?? SLASH_HINT);
    return out;
  }
  doc.forEach((child, offset) => {
    for (const [at, text] of emptyBlocksIn(child, offset)) out.set(at, text);
  });
  const $head = state.selection.$head;
  if (state.selection.empty && $head.parent.type.name === 'paragraph' && $head.parent.content.size === 0) {
    out.set($head.before(), SLASH_HINT);
  }
  return out;
}

export const placeholdersKey = new PluginKey('placeholders');

export function placeholdersPlugin(emptyPageText: () => string | undefined): Plugin {
  return new Plugin({
    key: placeholdersKey,
    props: {
      decorations(state) {
        const decos: Decoration[] = [];
        for (const [pos, text] of placeholderTexts(state, emptyPageText())) {
          const node = state.doc.nodeAt(pos);
          if (node) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'is-empty', 'data-placeholder': text }));
        }
        return DecorationSet.create(state.doc, decos);
      },
    },
  });
}

export const placeholders: EditorExtension = {
  name: 'placeholders',
  plugins: (context) => [placeholdersPlugin(() => context.callbacks.emptyPageText)],
};
