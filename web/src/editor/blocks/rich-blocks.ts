// `richBlocks`: the blocks drawn by views of their own — code blocks with their toolbar and highlighting, and
// equations rendered as formulas.

import { Plugin } from '@tiptap/pm/state';
import type { EditorExtension } from '../core/extensions';
import { CodeBlockView } from './code-block-view';
import { codeHighlightPlugin } from './code-highlight';
import 'highlight.js/styles/github.css';
import './blocks.css';

export const richBlocks: EditorExtension = {
  name: 'richBlocks',
  plugins: () => [
    codeHighlightPlugin(),
    new Plugin({
      props: {
        nodeViews: {
          codeBlock: (node, view, getPos) => new CodeBlockView(node, view, getPos),
        },
      },
    }),
  ],
};
