// Reads a stored XML fragment (the y-prosemirror form of a page's blocks) into plain nodes, so extraction never needs
// the editor. Text keeps only the link mark; element attributes are kept as stored.
import * as Y from 'yjs';
import { markNameOfKey } from '../../model/fragment';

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

function readText(text: Y.XmlText): TextNode[] {
  const nodes: TextNode[] = [];
  for (const op of text.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    if (typeof op.insert !== 'string') continue;
    const href = linkHref(op.attributes);
    nodes.push(href === undefined ? { type: 'text', text: op.insert } : { type: 'text', text: op.insert, href });
  }
  return nodes;
}

function readElement(element: Y.XmlElement): ElementNode {
  const node: ElementNode = { type: element.nodeName };
  const attrs = element.getAttributes() as Record<string, unknown>;
  if (Object.keys(attrs).length > 0) node.attrs = attrs;
  const content = readChildren(element);
  if (content.length > 0) node.content = content;
  return node;
}

function readChildren(parent: Y.XmlFragment | Y.XmlElement): TreeNode[] {
  const nodes: TreeNode[] = [];
  for (const child of parent.toArray()) {
    if (child instanceof Y.XmlText) nodes.push(...readText(child));
    else if (child instanceof Y.XmlElement) nodes.push(readElement(child));
  }
  return nodes;
}

export function readFragment(fragment: Y.XmlFragment): TreeNode[] {
  return readChildren(fragment);
}
