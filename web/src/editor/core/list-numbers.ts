// `listNumbers`: the number a numbered item shows. An item's `start` when set, else one more than the previous
// numbered sibling, else 1; any other block resets the count, and blocks hidden by collapsing are skipped.
// Numbers are counted over the whole page but drawn only in containers drawn for editing: placeholders of a long
// page show none, and every decorated block makes each keystroke's decoration lookups dearer.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';
import { isLateRead } from './late-read';
import { drawnGeneration, inDrawnContainers } from './progressive-mount';
import { onlyTextChanged } from '../schema';

interface NumbersState {
  decorations: DecorationSet;
  /** Only mapped through the last change (see `drawnDecorations`). */
  moved?: boolean;
  /** The progressive mount's drawn containers the decorations were made for. */
  drawn: number;
}

export const listNumbersKey = new PluginKey<NumbersState>('listNumbers');

/** The shown number of every numbered item, by block position. `hidden` holds container positions to skip. */
export function listNumbers(doc: PMNode, hidden: ReadonlySet<number> = new Set()): Map<number, number> {
  const numbers = new Map<number, number>();
  const walkGroup = (group: PMNode, groupPos: number): void => {
    let previous: number | null = null;
    let pos = groupPos + 1;
    group.forEach((container) => {
      const block = container.child(0);
      if (!hidden.has(pos)) {
        if (block.type.name === 'numberedListItem') {
          const start = block.attrs.start;
          const shown: number = typeof start === 'number' && Number.isFinite(start) ? start : (previous ?? 0) + 1;
          numbers.set(pos + 1, shown);
          previous = shown;
        } else {
          previous = null;
        }
      }
      if (container.childCount > 1) walkGroup(container.child(1), pos + 1 + block.nodeSize);
      pos += container.nodeSize;
    });
  };
  let pos = 0;
  doc.forEach((group) => {
    walkGroup(group, pos);
    pos += group.nodeSize;
  });
  return numbers;
}

function decorations(state: EditorState, hidden: ReadonlySet<number>): NumbersState {
  const decos: Decoration[] = [];
  for (const [pos, number] of inDrawnContainers(state, listNumbers(state.doc, hidden), ([pos]) => pos)) {
    const block = state.doc.nodeAt(pos);
    if (block) decos.push(Decoration.node(pos, pos + block.nodeSize, { 'data-number': String(number) + '.' }, { number }));
  }
  return { decorations: DecorationSet.create(state.doc, decos), drawn: drawnGeneration(state) };
}

/** `hiddenOf` tells which containers collapsing hides, so that they are not counted. */
export function listNumbersPlugin(hiddenOf: (state: EditorState) => ReadonlySet<number>): Plugin<NumbersState> {
  return new Plugin<NumbersState>({
    key: listNumbersKey,
    state: {
      init: (_config, state) => decorations(state, hiddenOf(state)),
      apply: (tr, value, _old, state) => {
        if (tr.getMeta('collapse') || drawnGeneration(state) !== value.drawn) return decorations(state, hiddenOf(state));
        if (!tr.docChanged) return value;
        // Blocks of a long page read late come after every drawn one and are not drawn (the new last block is, and the
        // progressive mount says so): no shown number changes.
        return onlyTextChanged(tr) || isLateRead(tr) ? { ...value, decorations: value.decorations.map(tr.mapping, tr.doc), moved: true } : decorations(state, hiddenOf(state));
      },
    },
    // Drawn by `drawnDecorations`, with the collapse buttons and the code highlighting.
  });
}

/** The numbers the items drawn for editing show, in document order. */
export function shownNumbers(state: EditorState): number[] {
  const set = listNumbersKey.getState(state)?.decorations;
  return (set?.find() ?? []).map((deco) => (deco.spec as { number: number }).number);
}

export const listNumbersExtension = (hiddenOf: (state: EditorState) => ReadonlySet<number>): EditorExtension => ({
  name: 'listNumbers',
  plugins: () => [listNumbersPlugin(hiddenOf)],
});
