// A note's block content outside its fragment: as JSON for the clipboard, written back as a copy with its own
// block ids, and as plain text.
import { Transform } from '@tiptap/pm/transform';
import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import { newId } from '../model/new-id';
import { allBlocks, blockPlainText, forEachBlock, pageSchema, readFragment, writeChildren } from '../editor/schema';

/** The note's content as ProseMirror JSON, or null when the fragment is empty. */
export function noteContentJson(doc: Y.Doc, field: string): Record<string, unknown> | null {
  const content = readFragment(doc.getXmlFragment(field));
  return content.childCount === 0 ? null : (content.toJSON() as Record<string, unknown>);
}

function parseContent(json: unknown): PMNode | null {
  try {
    const node = pageSchema.nodeFromJSON(json);
    if (node.type !== pageSchema.topNodeType) return null;
    node.check();
    return node;
  } catch {
    return null;
  }
}

/** Every container gets a fresh id: a copy must not share block links with the note it came from. */
function withFreshBlockIds(content: PMNode): PMNode {
  const transform = new Transform(content);
  forEachBlock(content, ({ pos }) => void transform.setNodeAttribute(pos, 'id', newId()));
  return transform.doc;
}

/** Writes a copy of the content into the (empty) fragment; false when the JSON is not page content. */
export function writeNoteCopy(doc: Y.Doc, field: string, json: unknown): boolean {
  const content = parseContent(json);
  if (!content) return false;
  const fragment = doc.getXmlFragment(field);
  if (fragment.length > 0) fragment.delete(0, fragment.length);
  fragment.insert(0, writeChildren(withFreshBlockIds(content)));
  return true;
}

/** The note's block texts joined by line breaks; "" for anything that is not page content. */
export function noteText(json: unknown): string {
  const content = parseContent(json);
  if (!content) return '';
  return allBlocks(content)
    .map(({ block }) => blockPlainText(block))
    .filter((text) => text !== '')
    .join('\n');
}
