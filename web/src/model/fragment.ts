// The stored form of a page's blocks, as the Yjs binding of ProseMirror keeps it: the XML fragment "content" (a
// canvas note uses "note:" plus its element id), one XML element per node named after its type, one XML attribute
// per node attribute that is not null, and text runs whose formatting attributes are the marks (key = mark name,
// value = the mark's attributes). Every reader of pages, the editor's and the data worker's, reads it through here.

export const PAGE_FRAGMENT = 'content';

/** The fragment of a canvas note. */
export const noteFragmentName = (elementId: string): string => 'note:' + elementId;

// Two marks of one type that may overlap are stored under "name--" plus eight Base64 characters of a hash.
const MARK_KEY_SUFFIX = /--[A-Za-z0-9+/=]{8}$/;

/** The mark name a formatting key stands for. */
export function markNameOfKey(key: string): string {
  return key.replace(MARK_KEY_SUFFIX, '');
}
