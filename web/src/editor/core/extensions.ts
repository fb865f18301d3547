// The editor is assembled from named extensions, each contributing ProseMirror plugins. A higher priority puts an
// extension's plugins earlier, so its key handlers and paste handlers see events first (ProseMirror asks plugins in
// order). Extensions without a priority sit at 100 and keep the order in which they are listed.

import type { Schema } from '@tiptap/pm/model';
import type { Plugin } from '@tiptap/pm/state';
import type { EditorContext } from './editor-context';

export interface EditorExtension {
  readonly name: string;
  readonly priority?: number;
  plugins(context: EditorContext, schema: Schema): Plugin[];
}

export const DEFAULT_PRIORITY = 100;

/** Extensions by descending priority; equal priorities keep their listed order. */
export function orderExtensions(extensions: readonly EditorExtension[]): EditorExtension[] {
  return extensions
    .map((extension, index) => ({ extension, index }))
    .sort(
      (a, b) =>
        (b.extension.priority ?? DEFAULT_PRIORITY) - (a.extension.priority ?? DEFAULT_PRIORITY) || a.index - b.index,
    )
    .map(({ extension }) => extension);
}

export function pluginsOf(extensions: readonly EditorExtension[], context: EditorContext, schema: Schema): Plugin[] {
  return orderExtensions(extensions).flatMap((extension) => extension.plugins(context, schema));
}
