// The stored form of a page's blocks, as the Yjs binding of ProseMirror keeps it: the XML fragment "content" (a
// canvas note uses "note:" plus its element id), one XML element per node named after its type, one XML attribute
// per node attribute that is not null, and text runs whose formatting attributes are the marks (key = mark name,
// value = the mark's attributes). Every reader of pages, the editor's and the data worker's, reads it through here.
import * as Y from 'yjs';

export const PAGE_FRAGMENT = 'content';

/** The fragment of a canvas note. */
export const noteFragmentName = (elementId: string): string => 'note:' + elementId;

// Two marks of one type that may overlap are stored under "name--" plus eight Base64 characters of a hash.
const MARK_KEY_SUFFIX = /--[A-Za-z0-9+/=]{8}$/;

/** The mark name a formatting key stands for. */
export function markNameOfKey(key: string): string {
  return key.replace(MARK_KEY_SUFFIX, '');
}

/**
 * What one reading makes of the stored nodes. Each answer is a list, so a reader may drop a node, keep it, or put
 * several in its place.
 */
export interface StoredFormReader<T> {
  /** An element with its stored attributes; `children` reads its content, only when the reader asks for it. */
  element(name: string, attributes: Record<string, unknown>, children: () => T[]): readonly T[];
  /** One run of text with its formatting attributes (mark key -> mark attributes), if any. */
  text(text: string, formatting: Record<string, unknown> | undefined): readonly T[];
}

/** Reads the content of a fragment or element in document order, without changing it. */
export function readStoredForm<T>(parent: Y.XmlFragment | Y.XmlElement, reader: StoredFormReader<T>): T[] {
  const out: T[] = [];
  for (const child of parent.toArray()) {
    if (child instanceof Y.XmlElement) {
      const attributes = child.getAttributes() as Record<string, unknown>;
      for (const node of reader.element(child.nodeName, attributes, () => readStoredForm(child, reader))) out.push(node);
    } else if (child instanceof Y.XmlText) {
      for (const op of child.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
        if (typeof op.insert !== 'string') continue;
        for (const node of reader.text(op.insert, op.attributes)) out.push(node);
      }
    }
  }
  return out;
}
