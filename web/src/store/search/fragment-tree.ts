// Reads a stored XML fragment (the y-prosemirror form of a page's blocks) into plain nodes, so extraction never needs
// the editor. Text keeps only the link mark; element attributes are kept as stored.
import type * as Y from 'yjs';
import { markNameOfKey, readStoredForm, type StoredFormReader } from '../../model/fragment';

export interface TextNode {
  type: 'text';
  text: string;
  href?: string;
}

export interface ElementNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: TreeNode[];
}

export type TreeNode = TextNode | ElementNode;

function linkHref(attributes: Record<string, unknown> | undefined): string | undefined {
  if (!attributes) return undefined;
  for (const [key, value] of Object.entries(attributes)) {
    if (markNameOfKey(key) !== 'link') continue;
    const href = (value as { href?: unknown } | null)?.href;
    if (typeof href === 'string') return href;
  }
  return undefined;
}

// Every element is kept, known to this version or not, so extraction sees all of the page's text.
const treeReader: StoredFormReader<TreeNode> = {
  element(type, attrs, children) {
    const node: ElementNode = { type };
    if (Object.keys(attrs).length > 0) node.attrs = attrs;
    const content = children();
    if (content.length > 0) node.content = content;
    return [node];
  },
  text(text, formatting) {
    const href = linkHref(formatting);
    return [href === undefined ? { type: 'text', text } : { type: 'text', text, href }];
  },
};

export function readFragment(fragment: Y.XmlFragment): TreeNode[] {
  return readStoredForm(fragment, treeReader);
}
