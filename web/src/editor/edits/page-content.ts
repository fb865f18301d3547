// Whole-page writes without an editor: appending blocks, seeding, telling an empty page, replacing everything.

import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { group, pageFragment, pageSchema, seedFragment, writeFragment, writeNode } from '../schema';
import { forEachBlock } from '../schema/walk';
import { writeHeld } from '../../documents/held-writes';

/** Gives an empty page one empty paragraph (origin "editor-seed"); false when it had content. */
export function seedPage(doc: Y.Doc): boolean {
  writeHeld(doc);
  return seedFragment(pageFragment(doc));
}

function isBlankParagraphContainer(element: unknown): boolean {
  if (!(element instanceof Y.XmlElement) || element.nodeName !== 'blockContainer' || element.length !== 1) return false;
  const block = element.get(0);
  if (!(block instanceof Y.XmlElement) || block.nodeName !== 'paragraph') return false;
  return block.toArray().every((child) => child instanceof Y.XmlText && child.toString().trim() === '');
}

/** True for an empty fragment, or one group holding one paragraph of white space alone. */
export function isEmptyPage(doc: Y.Doc): boolean {
  const fragment = pageFragment(doc);
  if (fragment.length === 0) return true;
  if (fragment.length !== 1) return false;
  const only = fragment.get(0);
  return only instanceof Y.XmlElement && only.length === 1 && isBlankParagraphContainer(only.get(0));
}

/**
 * Adds the containers at the end of the last top-level group, first removing that group's lone empty paragraph.
 * Returns the ids of every container added, in document order.
 */
export function appendBlocks(doc: Y.Doc, blocks: readonly PMNode[], origin: unknown = 'local'): string[] {
  if (blocks.length === 0) return [];
  writeHeld(doc);
  const fragment = pageFragment(doc);
  doc.transact(() => {
    const last = fragment.length > 0 ? fragment.get(fragment.length - 1) : null;
    if (!(last instanceof Y.XmlElement)) {
      fragment.insert(fragment.length, [writeNode(group(blocks))]);
      return;
    }
    if (last.length === 1 && isBlankParagraphContainer(last.get(0)) && emptyText(last.get(0) as Y.XmlElement)) last.delete(0, 1);
    last.insert(last.length, blocks.map(writeNode));
  }, origin);
  const ids: string[] = [];
  forEachBlock(pageSchema.nodes.doc.create(null, group(blocks)), ({ container: c }) => void ids.push(String(c.attrs.id)));
  return ids;
}

/** A paragraph with no text at all: one of white space is the person's and stays. */
function emptyText(element: Y.XmlElement): boolean {
  return (element.get(0) as Y.XmlElement).toArray().every((child) => child instanceof Y.XmlText && child.length === 0);
}

/** Clears the page and writes the document, in one transaction. */
export function replacePageContent(doc: Y.Doc, content: PMNode, origin: unknown = 'local'): void {
  writeHeld(doc);
  writeFragment(pageFragment(doc), content, origin);
}

