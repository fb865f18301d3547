// Turning a plain mention of a page's title into a page mention inside the source page's document, and back. The
// title is matched word by word on folded words, so "project alpha" links a page titled "Project Alpha"; text that
// is already a link or code is left alone.
import * as Y from 'yjs';
import { writeHeld } from '../../../documents/held-writes';

export const LINK_ORIGIN = 'link-mention';
const EMBED_CHAR = '\uFFFC';
const WORD = /[\p{L}\p{N}\p{M}]+/gu;
const MARK = /\p{M}/gu;
const fold = (word: string) => word.normalize('NFD').replace(MARK, '').toLowerCase();

type DeltaOp = { insert: string | object; attributes?: Record<string, unknown> };

/** What a made link needs to be undone. */
export interface MadeLink {
  doc: Y.Doc;
  mention: Y.XmlElement;
  targetId: string;
  /** The text the mention replaced, with its formatting. */
  replaced: DeltaOp[];
}

function titleWords(title: string): string[] {
  return (title.normalize('NFC').match(WORD) ?? []).map(fold);
}

function findContainer(parent: Y.XmlFragment | Y.XmlElement, blockId: string): Y.XmlElement | null {
  for (const child of parent.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    if (child.nodeName === 'blockContainer' && child.getAttribute('id') === blockId) return child;
    const found = findContainer(child, blockId);
    if (found) return found;
  }
  return null;
}

/** The block's own text nodes in document order: code blocks and nested child groups are not entered. */
function blockTexts(element: Y.XmlElement, out: Y.XmlText[] = []): Y.XmlText[] {
  for (const child of element.toArray()) {
    if (child instanceof Y.XmlText) out.push(child);
    else if (child instanceof Y.XmlElement && child.nodeName !== 'codeBlock' && child.nodeName !== 'blockGroup') blockTexts(child, out);
  }
  return out;
}

const opLength = (op: DeltaOp) => (typeof op.insert === 'string' ? op.insert.length : 1);

/** The delta of [from, to) of a text's delta. */
function sliceDelta(delta: DeltaOp[], from: number, to: number): DeltaOp[] {
  const out: DeltaOp[] = [];
  let at = 0;
  for (const op of delta) {
    const length = opLength(op);
    const start = Math.max(from, at);
    const end = Math.min(to, at + length);
    if (start < end) {
      const insert = typeof op.insert === 'string' ? op.insert.slice(start - at, end - at) : op.insert;
      out.push(op.attributes ? { insert, attributes: op.attributes } : { insert });
    }
    at += length;
  }
  return out;
}

/** Writes a delta into a text at a position, each run with exactly its own formatting. */
function insertDelta(text: Y.XmlText, at: number, delta: DeltaOp[]): void {
  for (const op of delta) {
    const attributes = { ...(op.attributes ?? {}) };
    if (typeof op.insert === 'string') text.insert(at, op.insert, attributes);
    else text.insertEmbed(at, op.insert instanceof Y.AbstractType ? op.insert.clone() : op.insert, attributes);
    at += opLength(op);
  }
}

function textOf(delta: DeltaOp[]): string {
  return delta.map((op) => (typeof op.insert === 'string' ? op.insert : EMBED_CHAR)).join('');
}

const marked = (op: DeltaOp) => op.attributes !== undefined && (op.attributes.link != null || op.attributes.code != null);

/** The first place in the text where the words follow one another, outside links and code. */
function findPlace(delta: DeltaOp[], words: string[]): { start: number; end: number } | null {
  const text = textOf(delta);
  const found = [...text.matchAll(WORD)].map((match) => ({ word: fold(match[0]), start: match.index, end: match.index + match[0].length }));
  for (let i = 0; i + words.length <= found.length; i++) {
    if (!words.every((word, k) => found[i + k].word === word)) continue;
    const start = found[i].start;
    const end = found[i + words.length - 1].end;
    if (!sliceDelta(delta, start, end).some(marked)) return { start, end };
  }
  return null;
}

const indexIn = (parent: Y.XmlElement, child: Y.XmlElement | Y.XmlText) => parent.toArray().indexOf(child);

/** Links the first usable occurrence of the title in the block; null when the text no longer holds one. */
export function linkMention(doc: Y.Doc, blockId: string, title: string, targetId: string): MadeLink | null {
  writeHeld(doc);
  const words = titleWords(title);
  if (words.length === 0) return null;
  const container = findContainer(doc.getXmlFragment('content'), blockId);
  if (!container) return null;
  for (const text of blockTexts(container)) {
    const delta = text.toDelta() as DeltaOp[];
    const place = findPlace(delta, words);
    if (!place) continue;
    const parent = text.parent as Y.XmlElement;
    const length = text.length;
    const replaced = sliceDelta(delta, place.start, place.end);
    const after = sliceDelta(delta, place.end, length);
    const mention = new Y.XmlElement('pageMention');
    mention.setAttribute('pageId', targetId);
    doc.transact(() => {
      text.delete(place.start, length - place.start);
      const at = indexIn(parent, text) + 1;
      const rest = new Y.XmlText();
      parent.insert(at, after.length > 0 ? [mention, rest] : [mention]);
      if (after.length > 0) insertDelta(rest, 0, after);
      if (place.start === 0) parent.delete(indexIn(parent, text), 1);
    }, LINK_ORIGIN);
    return { doc, mention, targetId, replaced };
  }
  return null;
}

/** Puts the replaced text back in place of the mention; false when the mention is gone or points elsewhere. */
export function undoLink(made: MadeLink): boolean {
  const { doc, mention } = made;
  writeHeld(doc);
  const parent = mention.parent;
  // Deleting an element deletes everything inside it, so a removed block shows here too.
  if (mention.doc !== doc || !(parent instanceof Y.XmlElement) || mention._item?.deleted !== false) return false;
  if (mention.getAttribute('pageId') !== made.targetId) return false;
  doc.transact(() => {
    const before = mention.prevSibling;
    const next = mention.nextSibling;
    if (before instanceof Y.XmlText) {
      insertDelta(before, before.length, made.replaced);
      if (next instanceof Y.XmlText) {
        insertDelta(before, before.length, next.toDelta() as DeltaOp[]);
        parent.delete(indexIn(parent, next), 1);
      }
    } else if (next instanceof Y.XmlText) {
      insertDelta(next, 0, made.replaced);
    } else {
      const text = new Y.XmlText();
      parent.insert(indexIn(parent, mention), [text]);
      insertDelta(text, 0, made.replaced);
    }
    parent.delete(indexIn(parent, mention), 1);
  }, LINK_ORIGIN);
  return true;
}
