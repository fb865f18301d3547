// `formatKeys`: the mark shortcuts, the highlight with the last colour chosen, and the inline equation of a
// selected text.

import { toggleMark } from '@tiptap/pm/commands';
import { keymap } from '@tiptap/pm/keymap';
import type { Schema } from '@tiptap/pm/model';
import { LAST_COLOR_KEY } from '../../model/names/storage-keys';
import type { Command } from './structure';
import type { EditorExtension } from './extensions';
import type { KeyValueStorage } from './editor-context';
import { isColorName } from '../schema';

/** The last highlight colour chosen on this device; yellow at first. */
export function lastHighlightColor(storage: KeyValueStorage): string {
  try {
    const value = JSON.parse(storage.getItem(LAST_COLOR_KEY) ?? 'null') as { kind?: unknown; color?: unknown } | null;
    if (value && value.kind === 'highlight' && isColorName(value.color)) return value.color as string;
  } catch {
    // an unreadable entry counts as none
  }
  return 'yellow';
}

/** Mod-Shift-e: the selected text of one text block (not code) becomes an inline equation of that text. */
export const toInlineEquation: Command = (state, dispatch) => {
  const { $from, $to, empty } = state.selection;
  if (empty || !$from.sameParent($to) || !$from.parent.isTextblock || $from.parent.type.spec.code) return false;
  const latex = state.doc.textBetween($from.pos, $to.pos, '');
  if (latex.trim() === '') return false;
  dispatch?.(state.tr.replaceSelectionWith(state.schema.nodes.inlineEquation.create({ latex }), false));
  return true;
};

export function formatKeymap(schema: Schema, storage: KeyValueStorage) {
  const highlight: Command = (state, dispatch) =>
    toggleMark(schema.marks.highlight, { color: lastHighlightColor(storage) })(state, dispatch);
  return {
    'Mod-b': toggleMark(schema.marks.bold),
    'Mod-i': toggleMark(schema.marks.italic),
    'Mod-u': toggleMark(schema.marks.underline),
    'Mod-e': toggleMark(schema.marks.code),
    'Mod-Shift-s': toggleMark(schema.marks.strike),
    'Mod-Shift-h': highlight,
    'Mod-Shift-e': toInlineEquation,
  };
}

export const formatKeys: EditorExtension = {
  name: 'formatKeys',
  priority: 900,
  plugins: (context, schema) => [keymap(formatKeymap(schema, context.storage))],
};
