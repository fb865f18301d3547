// Highlighting of code blocks as inline decorations. A block's result is kept with its node once final, so
// only changed blocks are highlighted again; grammars a block waits for are loaded by the view, which then asks
// for the document to be highlighted anew. After an edit the old tokens move with the text and the changed blocks
// are highlighted again once typing pauses, so a keystroke in a long block paints at once.
//
// Only code in containers drawn for editing is decorated: a placeholder of a long page shows none of it, and the
// view looks up every top-level block's decorations on each keystroke, at a cost that grows with the number of
// decorated blocks before it. When more containers are drawn, their code is decorated in the same transaction,
// so this plugin stands after the progressive mount.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { drawnGeneration, forEachDrawnContainer } from '../core/progressive-mount';
import type { EditorExtension } from '../core/extensions';
import { forEachChangedRange } from '../schema';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { highlightCode, loadGrammar, type TokenRange } from './highlight';

interface HighlightState {
  decorations: DecorationSet;
  /** Only mapped through the last change (see `drawnDecorations`). */
  moved?: boolean;
  waitingFor: Set<string>;
  /** The document changed since the decorations were computed. */
  stale: boolean;
  /** The progressive mount's drawn containers the decorations were made for. */
  drawn: number;
}

/** How long after the last edit the changed blocks are highlighted again. */
export const REHIGHLIGHT_MS = 120;

export const codeHighlightKey = new PluginKey<HighlightState>('codeHighlight');

const finalRanges = new WeakMap<PMNode, TokenRange[]>();

function touchesCode(tr: Transaction): boolean {
  let found = false;
  forEachChangedRange(tr, (from, to) => {
    if (found) return;
    tr.doc.nodesBetween(from, to, (node) => {
      if (node.type.name === 'codeBlock') found = true;
      return !found && !node.isTextblock;
    });
  });
  return found;
}

/**
 * The decorations of the code in drawn containers. With `moved` (the current decorations mapped through an edit),
 * a block changed since its last highlighting keeps its moved tokens; without, it is highlighted again.
 */
function build(state: EditorState, moved: DecorationSet | null, stale = false): HighlightState {
  const decorations: Decoration[] = [];
  const waitingFor = new Set<string>();
  forEachDrawnContainer(state, (container, containerPos) => {
    container.descendants((node, offset) => {
      if (node.type.name !== 'codeBlock') return !node.isTextblock && !node.isAtom;
      const start = containerPos + 1 + offset + 1;
      let ranges = finalRanges.get(node);
      if (!ranges && moved) {
        const kept = moved.find(start, start + node.content.size);
        if (kept.length > 0) {
          decorations.push(...kept);
          return false;
        }
      }
      if (!ranges) {
        const result = highlightCode(node.textContent, node.attrs.language as string | null);
        ranges = result.ranges;
        if (result.waitingFor.length === 0) finalRanges.set(node, ranges);
        else result.waitingFor.forEach((grammar) => waitingFor.add(grammar));
      }
      for (const range of ranges) decorations.push(Decoration.inline(start + range.from, start + range.to, { class: range.className }));
      return false;
    });
  });
  return { decorations: DecorationSet.create(state.doc, decorations), waitingFor, stale, drawn: drawnGeneration(state) };
}

/** The highlighting decorations of a state, for tests and the benchmark. */
export const highlightDecorations = (state: EditorState): DecorationSet => codeHighlightKey.getState(state)?.decorations ?? DecorationSet.empty;

export function codeHighlightPlugin(): Plugin<HighlightState> {
  return new Plugin<HighlightState>({
    key: codeHighlightKey,
    state: {
      init: (_config, state) => build(state, null),
      apply: (tr, value, _old, state) => {
        if (tr.getMeta(codeHighlightKey)) return build(state, null);
        let next = value;
        if (tr.docChanged) {
          // Only a change inside or of a code block asks for highlighting again; other edits just move the tokens.
          next = { ...value, decorations: value.decorations.map(tr.mapping, tr.doc), moved: true, stale: value.stale || touchesCode(tr) };
        }
        if (drawnGeneration(state) === next.drawn) return next;
        const drawn = build(state, next.decorations, next.stale);
        return { ...drawn, waitingFor: new Set([...next.waitingFor, ...drawn.waitingFor]) };
      },
    },
    // Drawn by `drawnDecorations`, with the list numbers and the collapse buttons.
    view(view) {
      const requested = new Set<string>();
      let timer: ReturnType<typeof setTimeout> | null = null;
      const refresh = (): void => {
        if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(codeHighlightKey, true).setMeta('addToHistory', false));
      };
      const load = (): void => {
        const state = codeHighlightKey.getState(view.state);
        if (!state) return;
        if (state.stale) {
          if (timer) clearTimeout(timer);
          timer = setTimeout(() => {
            timer = null;
            refresh();
          }, REHIGHLIGHT_MS);
        }
        for (const grammar of state.waitingFor) {
          if (requested.has(grammar)) continue;
          requested.add(grammar);
          void loadGrammar(grammar).then((loaded) => {
            // A failed load is tried again when a block meets it next time.
            requested.delete(grammar);
            if (loaded) refresh();
          });
        }
      };
      load();
      return {
        update: load,
        destroy: () => {
          if (timer) clearTimeout(timer);
        },
      };
    },
  });
}

export const codeHighlight: EditorExtension = {
  name: 'codeHighlight',
  plugins: () => [codeHighlightPlugin()],
};
