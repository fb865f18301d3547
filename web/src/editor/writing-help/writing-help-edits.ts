// What the writing help reads from the page and writes back into it: the recorded range with its Markdown and
// surrounding text, the request made of it, the answer put into the page, and the blocks handed to the chat.

import { Fragment, Slice, type Node as PMNode } from '@tiptap/pm/model';
import { TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { blocksToMarkdown, markdownToBlocks } from '../convert';
import { pageSchema } from '../schema';
import { blockPlainText } from '../schema/plain-text';
import { sliceDoc } from '../core/clipboard';
import { newContainer } from '../core/structure';
import type { AskedBlocks, WritingHelpAction, WritingHelpRequest } from '../core/editor-context';

const CONTEXT_LIMIT = 2000;

export interface RecordedRange {
  from: number;
  to: number;
  /** The selected content as Markdown; empty without a selection. */
  selection: string;
  contextBefore: string;
  contextAfter: string;
}

export type InsertMode = 'insert' | 'replace' | 'insert-below';

export function recordRange(state: EditorState): RecordedRange {
  const { from, to, empty } = state.selection;
  const doc = state.doc;
  let selection = '';
  if (!empty) {
    try {
      selection = blocksToMarkdown(sliceDoc(doc.slice(from, to))).trim();
    } catch {
      selection = doc.textBetween(from, to, '\n\n');
    }
  }
  const before = doc.textBetween(0, from, '\n\n');
  const after = doc.textBetween(to, doc.content.size, '\n\n');
  return { from, to, selection, contextBefore: before.slice(-CONTEXT_LIMIT), contextAfter: after.slice(0, CONTEXT_LIMIT) };
}

export function assistRequest(range: RecordedRange, action: WritingHelpAction, instruction?: string): WritingHelpRequest {
  return {
    action,
    ...(action === 'custom' && instruction !== undefined ? { instruction } : {}),
    selection: range.selection,
    contextBefore: range.contextBefore,
    contextAfter: range.contextAfter,
  };
}

const isEmptyParagraph = (container: PMNode): boolean =>
  container.childCount === 1 && container.child(0).type.name === 'paragraph' && container.child(0).content.size === 0;

/** The answer as containers: its Markdown's blocks, else its paragraphs split at blank lines. */
export function answerBlocks(answer: string): PMNode[] {
  let containers: PMNode[] = [];
  try {
    markdownToBlocks(answer).firstChild?.forEach((container) => void containers.push(container));
  } catch {
    containers = [];
  }
  if (containers.some((container) => !isEmptyParagraph(container))) return containers;
  return answer
    .split(/\n\s*\n/)
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => newContainer(pageSchema, pageSchema.nodes.paragraph.create(null, pageSchema.text(part))));
}

/**
 * The inline content of a lone plain paragraph, which can go into a line as text. The blanks the answer starts or
 * ends with are kept there: a continuation often begins with the space that parts it from the text before.
 */
function loneParagraph(containers: PMNode[], answer: string): Fragment | null {
  if (containers.length !== 1) return null;
  const only = containers[0];
  if (only.childCount !== 1 || only.child(0).type.name !== 'paragraph') return null;
  let content = only.child(0).content;
  if (/^[ \t]/.test(answer)) content = Fragment.from(pageSchema.text(' ')).append(content);
  if (/[ \t]$/.test(answer)) content = content.append(Fragment.from(pageSchema.text(' ')));
  return content;
}

function textBlockOf(state: EditorState, from: number, to: number): PMNode | null {
  const $from = state.doc.resolve(from);
  const $to = state.doc.resolve(to);
  if (!$from.parent.isTextblock || !$from.sameParent($to) || $from.parent.type.spec.code) return null;
  return $from.parent;
}

/** The end of the container around `pos`. */
function containerEnd(state: EditorState, pos: number): number | null {
  const $pos = state.doc.resolve(pos);
  for (let depth = $pos.depth; depth > 0; depth--) {
    if ($pos.node(depth).type.name === 'blockContainer') return $pos.after(depth);
  }
  return null;
}

/**
 * The sibling containers a range covers from the start of the first one's text to the end of the last one's, so
 * the blocks replace them instead of leaving an empty line behind. A last block with children keeps them.
 */
function wholeContainers(state: EditorState, from: number, to: number): { from: number; to: number } | null {
  const $from = state.doc.resolve(from);
  const $to = state.doc.resolve(to);
  if (!$from.parent.isTextblock || !$to.parent.isTextblock || $from.depth < 2 || $from.depth !== $to.depth) return null;
  if ($from.parentOffset !== 0 || $to.parentOffset !== $to.parent.content.size) return null;
  const depth = $from.depth - 1;
  if ($from.node(depth).type.name !== 'blockContainer' || $to.node(depth).childCount !== 1) return null;
  if ($from.node(depth - 1) !== $to.node(depth - 1)) return null;
  return { from: $from.before(depth), to: $to.after(depth) };
}

/** The end of the last text block between `from` and `to`. */
function lastTextEnd(doc: PMNode, from: number, to: number): number | null {
  let end: number | null = null;
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) end = pos + 1 + node.content.size;
    return !node.isTextblock;
  });
  return end;
}

function placeCaretAfterInserted(tr: Transaction, from: number, to: number): Transaction {
  const end = lastTextEnd(tr.doc, from, to);
  if (end !== null) tr.setSelection(TextSelection.create(tr.doc, end));
  return tr;
}

/** The change that puts the answer into the page, or null when it would change nothing. */
export function aiResultTransaction(state: EditorState, range: { from: number; to: number }, answer: string, mode: InsertMode): Transaction | null {
  const containers = answerBlocks(answer);
  if (containers.length === 0) return null;
  const size = state.doc.content.size;
  const from = Math.min(range.from, size);
  const to = Math.min(range.to, size);
  const tr = state.tr;
  const inline = loneParagraph(containers, answer);
  if (mode === 'insert-below') {
    const at = containerEnd(state, to);
    if (at === null) return null;
    tr.insert(at, Fragment.from(containers));
    return placeCaretAfterInserted(tr, at, at + Fragment.from(containers).size);
  }
  const block = textBlockOf(state, from, to);
  if (mode === 'replace') {
    const whole = block !== null && from === state.doc.resolve(from).start() && to === state.doc.resolve(to).end();
    if (block && inline && (!whole || block.type.name === 'paragraph')) {
      tr.replaceWith(from, to, inline);
      return tr.setSelection(TextSelection.create(tr.doc, from + inline.size));
    }
  } else if (block && block.content.size > 0 && inline) {
    tr.insert(from, inline);
    return tr.setSelection(TextSelection.create(tr.doc, from + inline.size));
  }
  // Blocks covering whole blocks (or an empty one at the cursor) take their place.
  const whole = wholeContainers(state, from, to);
  if (whole) {
    tr.replaceWith(whole.from, whole.to, containers);
    return placeCaretAfterInserted(tr, whole.from, whole.from + Fragment.from(containers).size);
  }
  tr.replaceRange(from, to, new Slice(Fragment.from(containers), 0, 0));
  const end = tr.mapping.map(to, 1);
  const start = tr.mapping.map(from, -1);
  return placeCaretAfterInserted(tr, start, end);
}

const PREVIEW_LIMIT = 36;

function previewOf(containers: PMNode[]): string {
  const first = containers[0] ? blockPlainText(containers[0].child(0)).replace(/\s+/g, ' ').trim() : '';
  if (first) return first.length <= PREVIEW_LIMIT ? first : `${first.slice(0, PREVIEW_LIMIT - 3).trimEnd()}…`;
  return containers.length === 1 ? 'Selected block' : `${containers.length} blocks`;
}

/** The blocks handed to the chat. */
export function askedBlocks(containers: PMNode[]): AskedBlocks {
  const doc = pageSchema.nodes.doc.create(null, pageSchema.nodes.blockGroup.create(null, containers));
  let markdown: string;
  try {
    markdown = blocksToMarkdown(doc).trim();
  } catch {
    markdown = containers.map((container) => blockPlainText(container.child(0))).join('\n\n').trim();
  }
  return {
    blockIds: containers.map((container) => String(container.attrs.id)),
    blockCount: containers.length,
    preview: previewOf(containers),
    markdown,
  };
}
