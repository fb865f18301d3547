// `drawnDecorations`: the list numbers, the collapse buttons and the code highlighting, drawn as one decoration set.
// On every update the view asks each set for the decorations of every top-level block, so each set of its own
// costs a lookup per block on each keystroke. Each plugin keeps its own set and the reasons for it, and marks a
// set it only moved through a change (`moved`), so that the merged set is moved too instead of built again.

import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { DecorationSet } from '@tiptap/pm/view';
import type { EditorExtension } from './extensions';

/** A plugin's own decorations; `moved` when the change that made them only mapped the previous ones. */
export interface DrawnPart {
  readonly decorations: DecorationSet;
  readonly moved?: boolean;
}

interface Drawn {
  parts: readonly (DrawnPart | undefined)[];
  decorations: DecorationSet;
}

export const drawnDecorationsKey = new PluginKey<Drawn>('drawnDecorations');

/** The key of a plugin whose state holds a part. */
type PartKey = Pick<PluginKey<DrawnPart>, 'getState'>;

export function drawnDecorationsPlugin(keys: readonly PartKey[]): Plugin<Drawn> {
  const read = (state: EditorState) => keys.map((key) => key.getState(state));
  const merged = (state: EditorState, parts: readonly (DrawnPart | undefined)[]): DecorationSet =>
    DecorationSet.create(state.doc, parts.flatMap((part) => part?.decorations.find() ?? []));
  return new Plugin<Drawn>({
    key: drawnDecorationsKey,
    state: {
      init: (_config, state) => {
        const parts = read(state);
        return { parts, decorations: merged(state, parts) };
      },
      apply: (tr, value, _old, state) => {
        const parts = read(state);
        if (!tr.docChanged && parts.every((part, index) => part === value.parts[index])) return value;
        const moved = tr.docChanged && parts.every((part, index) => part === value.parts[index] || part?.moved === true);
        return { parts, decorations: moved ? value.decorations.map(tr.mapping, tr.doc) : merged(state, parts) };
      },
    },
    props: { decorations: (state) => drawnDecorationsKey.getState(state)?.decorations },
  });
}

/** Stands after the plugins it draws for. */
export const drawnDecorations = (...keys: PartKey[]): EditorExtension => ({
  name: 'drawnDecorations',
  plugins: () => [drawnDecorationsPlugin(keys)],
});
