// `markdownInputRules`: Markdown typed at the start of a paragraph turns it into another block; marker pairs typed
// around text turn it into marked text. Every rule can be undone by the Backspace right after it
// (`undoInputRuleFirst`), which gives back the typed text.

import { InputRule, inputRules, undoInputRule } from '@tiptap/pm/inputrules';
import type { MarkType, Node as PMNode, Schema } from '@tiptap/pm/model';
import { keymap } from '@tiptap/pm/keymap';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import type { EditorExtension } from './extensions';
import { containerAt, emptyParagraphOf, newContainer } from './structure';

/** The paragraph the rule fires in, when the typed text starts it; block rules apply in paragraphs only. */
function paragraphStart(state: EditorState, start: number): { blockPos: number; block: PMNode } | null {
  const $start = state.doc.resolve(start);
  const block = $start.parent;
  if (block.type.name !== 'paragraph' || $start.parentOffset !== 0) return null;
  return { blockPos: $start.before(), block };
}

/** Turns the paragraph into `type`, removing the typed marker; the paragraph keeps its alignment. */
function blockRule(pattern: RegExp, attrsOf: (match: RegExpMatchArray, schema: Schema) => { type: string; attrs: Record<string, unknown> } | null) {
  return new InputRule(pattern, (state, match, start, end) => {
    const at = paragraphStart(state, start);
    if (!at) return null;
    const target = attrsOf(match, state.schema);
    if (!target) return null;
    const tr = state.tr.delete(start, end);
    tr.setNodeMarkup(at.blockPos, state.schema.nodes[target.type], {
      ...target.attrs,
      textAlign: at.block.attrs.textAlign,
    });
    return tr;
  });
}

/** Replaces the whole paragraph with an atom block and puts the caret in a new empty paragraph after it. */
function atomRule(pattern: RegExp, make: (schema: Schema) => PMNode, needsSpace: boolean) {
  return new InputRule(pattern, (state, match, start, end) => {
    const at = paragraphStart(state, start);
    if (!at) return null;
    // The marker must be the whole paragraph: nothing after the caret either.
    const $end = state.doc.resolve(end);
    if ($end.parentOffset !== at.block.content.size) return null;
    if (needsSpace && !match[0].endsWith(' ')) return null;
    const here = containerAt(state.doc.resolve(start));
    if (!here) return null;
    const tr: Transaction = state.tr;
    tr.replaceWith(at.blockPos, at.blockPos + at.block.nodeSize, make(state.schema));
    const container = tr.doc.nodeAt(here.pos)!;
    const after = here.pos + container.nodeSize;
    tr.insert(after, newContainer(state.schema, emptyParagraphOf(state.schema)));
    tr.setSelection(TextSelection.create(tr.doc, after + 2));
    return tr;
  });
}

/** Text between markers becomes marked; the opening marker starts the text or follows white space. */
function markRule(pattern: RegExp, markOf: (schema: Schema) => MarkType) {
  return new InputRule(pattern, (state, match, start, end) => {
    const [whole, lead, inner] = match;
    const from = start + lead.length;
    const markType = markOf(state.schema);
    const $from = state.doc.resolve(from);
    if (!$from.parent.type.allowsMarkType(markType)) return null;
    const tr = state.tr;
    // The typed character (the last of the closing marker) is not in the document yet; `end` stands before it.
    const marker = (whole.length - lead.length - inner.length) / 2;
    const textStart = from + marker;
    const textEnd = textStart + inner.length;
    tr.delete(textEnd, end);
    tr.delete(from, textStart);
    tr.addMark(from, from + inner.length, markType.create());
    tr.removeStoredMark(markType);
    return tr;
  });
}

const inlineEquationRule = new InputRule(/(^|\s)\$([^\s$](?:[^$]*[^\s$])?)\$$/, (state, match, start, end) => {
  const [, lead, latex] = match;
  const $start = state.doc.resolve(start);
  if ($start.parent.type.spec.code) return null;
  const from = start + lead.length;
  const marks = state.doc.resolve(from).marks();
  if (marks.some((mark) => mark.type.spec.code)) return null;
  return state.tr.replaceWith(from, end, state.schema.nodes.inlineEquation.create({ latex }));
});

const CODE_LANGUAGE = /^```([A-Za-z0-9+#_-]*)\s$/;

export function markdownRules(): InputRule[] {
  return [
    blockRule(/^(#{1,4})\s$/, (match) => ({ type: 'heading', attrs: { level: match[1].length } })),
    blockRule(/^[-*]\s$/, () => ({ type: 'bulletListItem', attrs: {} })),
    blockRule(/^(\d+)\.\s$/, (match) => {
      const number = Number(match[1]);
      return { type: 'numberedListItem', attrs: { start: number === 1 ? null : number } };
    }),
    blockRule(/^\[( |x|X)?\]\s$/, (match) => ({
      type: 'checkListItem',
      attrs: { checked: match[1] === 'x' || match[1] === 'X' },
    })),
    blockRule(/^>>\s$/, () => ({ type: 'toggleListItem', attrs: {} })),
    blockRule(/^>\s$/, () => ({ type: 'quote', attrs: {} })),
    new InputRule(CODE_LANGUAGE, (state, match, start, end) => {
      const at = paragraphStart(state, start);
      if (!at) return null;
      let plain = true;
      at.block.forEach((child) => {
        if (!child.isText || child.marks.length > 0) plain = false;
      });
      if (!plain) return null;
      const tr = state.tr.delete(start, end);
      tr.setNodeMarkup(at.blockPos, state.schema.nodes.codeBlock, { language: match[1] || null });
      return tr;
    }),
    atomRule(/^---$/, (schema) => schema.nodes.divider.create(), false),
    atomRule(/^\$\$\s$/, (schema) => schema.nodes.equation.create(), true),
    markRule(/(^|\s)\*\*([^*\s](?:[^*]*[^*\s])?)\*\*$/, (schema) => schema.marks.bold),
    markRule(/(^|\s)~~([^~\s](?:[^~]*[^~\s])?)~~$/, (schema) => schema.marks.strike),
    markRule(/(^|\s)\*([^*\s](?:[^*]*[^*\s])?)\*$/, (schema) => schema.marks.italic),
    markRule(/(^|\s)`([^`\s](?:[^`]*[^`\s])?)`$/, (schema) => schema.marks.code),
    inlineEquationRule,
  ];
}

export const markdownInputRules: EditorExtension = {
  name: 'markdownInputRules',
  plugins: () => [inputRules({ rules: markdownRules() })],
};

/** Backspace and Mod-z right after an input rule give back the typed text before anything else happens. */
export const undoInputRuleFirst: EditorExtension = {
  name: 'undoInputRuleFirst',
  priority: 1100,
  plugins: () => [keymap({ Backspace: undoInputRule, 'Mod-z': undoInputRule })],
};
