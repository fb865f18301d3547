// Drives an editor state the way a view would, without a DOM: keys go through every plugin's key handler in
// order, typed characters through the text-input handlers (input rules) before being inserted.
//
// Carets in the notation: a "|" in a text marks the caret (two mark a range); a container with the id "selected"
// has its block selected as an object.

import type { Node as PMNode } from '@tiptap/pm/model';
import { NodeSelection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { shape } from '../../schema/test-notation';
import { createEditorState } from '../create-editor';

const CARET = '|';

/** The document without its caret marks, and the positions where they stood. */
export function takeCarets(doc: PMNode): { doc: PMNode; carets: number[] } {
  const carets: number[] = [];
  let json = doc.toJSON() as Record<string, unknown>;
  // Positions are counted on the stripped document, so marks are found one at a time.
  for (;;) {
    let found = -1;
    let current = doc.type.schema.nodeFromJSON(json);
    current.descendants((node, pos) => {
      if (found >= 0) return false;
      if (node.isText && node.text!.includes(CARET)) found = pos + node.text!.indexOf(CARET);
      return true;
    });
    if (found < 0) return { doc: current, carets };
    carets.push(found);
    const tr = createEditorState(current).tr.delete(found, found + 1);
    current = tr.doc;
    json = current.toJSON() as Record<string, unknown>;
  }
}

function selectedObjectPos(doc: PMNode): number | null {
  let at: number | null = null;
  doc.descendants((node, pos) => {
    if (node.type.name === 'blockContainer' && node.attrs.id === 'selected') at = pos + 1;
    return at === null;
  });
  return at;
}

export function stateOf(doc: PMNode): EditorState {
  const { doc: clean, carets } = takeCarets(doc);
  const state = createEditorState(clean);
  const object = selectedObjectPos(clean);
  if (object !== null) return state.apply(state.tr.setSelection(NodeSelection.create(clean, object)));
  if (carets.length === 0) return state;
  const selection = TextSelection.create(clean, carets[0], carets[1] ?? carets[0]);
  return state.apply(state.tr.setSelection(selection));
}

interface FakeView {
  state: EditorState;
  composing: boolean;
  editable: boolean;
  dispatch(tr: Transaction): void;
}

function fakeView(state: EditorState): FakeView {
  const view: FakeView = {
    state,
    composing: false,
    editable: true,
    dispatch(tr) {
      view.state = view.state.apply(tr);
    },
  };
  return view;
}

const KEY_CODES: Record<string, number> = { Enter: 13, Backspace: 8, Delete: 46, Tab: 9, Escape: 27, ArrowUp: 38, ArrowDown: 40 };

/** A key like "Enter", "Shift-Tab" or "Mod-b" pressed once. */
export function press(state: EditorState, combo: string): EditorState {
  const parts = combo.split('-');
  const key = parts.pop()!;
  const mods = new Set(parts);
  const event = {
    key: key.length === 1 && mods.has('Shift') ? key.toUpperCase() : key,
    keyCode: KEY_CODES[key] ?? key.toUpperCase().charCodeAt(0),
    shiftKey: mods.has('Shift'),
    altKey: mods.has('Alt'),
    ctrlKey: mods.has('Mod') || mods.has('Ctrl'),
    metaKey: false,
    preventDefault() {},
  } as unknown as KeyboardEvent;
  const view = fakeView(state);
  view.state.plugins.some((plugin) => plugin.props.handleKeyDown?.call(plugin, view as unknown as EditorView, event));
  return view.state;
}

/** Types text one character at a time, as the browser would deliver it. */
export function type(state: EditorState, text: string): EditorState {
  const view = fakeView(state);
  for (const char of text) {
    const { from, to } = view.state.selection;
    const handled = view.state.plugins.some((plugin) =>
      plugin.props.handleTextInput?.call(plugin, view as unknown as EditorView, from, to, char, () => view.state.tr),
    );
    if (!handled) view.dispatch(view.state.tr.insertText(char, from, to));
  }
  return view.state;
}

/** Runs a sequence of keys and typed texts: entries in braces are keys ("{Enter}"), the rest is typed. */
export function run(state: EditorState, script: string): EditorState {
  let current = state;
  for (const part of script.split(/(\{[^}]+\})/).filter(Boolean)) {
    current = part.startsWith('{') ? press(current, part.slice(1, -1)) : type(current, part);
  }
  return current;
}

/** The document with a "|" at the caret (or around the selected text), as a shape without ids. */
export function withCaret(state: EditorState): unknown {
  const { from, to, empty } = state.selection;
  if (state.selection instanceof NodeSelection) return { selected: from, doc: shape(state.doc) };
  const tr = state.tr;
  if (!empty) tr.insertText(CARET, to);
  tr.insertText(CARET, from);
  return shape(tr.doc);
}

/** The shape of an expected document written with carets, for comparing with `withCaret`. */
export function expected(doc: PMNode): unknown {
  const object = selectedObjectPos(doc);
  return object === null ? shape(doc) : { selected: object, doc: shape(doc) };
}
