// The title of an HTML page read by the DOM-free parser: nothing of the file is run or loaded.
import { fromHtml } from 'hast-util-from-html';
import type { Element, Nodes } from 'hast';

function textOf(node: Nodes): string {
  if (node.type === 'text') return node.value;
  if ('children' in node) return node.children.map((child) => textOf(child as Nodes)).join('');
  return '';
}

function find(node: Nodes, tag: string): Element | undefined {
  if (node.type === 'element' && node.tagName === tag) return node;
  if (!('children' in node)) return undefined;
  for (const child of node.children) {
    const found = find(child as Nodes, tag);
    if (found) return found;
  }
  return undefined;
}

/** The "title" element's text, else the first "h1"'s, entities decoded; with the "h1" when it is the title. */
export function htmlTitle(html: string): { title?: string; h1?: string } {
  const tree = fromHtml(html);
  const title = find(tree, 'title');
  const h1 = find(tree, 'h1');
  const clean = (text: string) => text.replace(/\s+/g, ' ').trim();
  const out: { title?: string; h1?: string } = {};
  const titleText = title ? clean(textOf(title)) : '';
  const h1Text = h1 ? clean(textOf(h1)) : '';
  if (titleText) out.title = titleText;
  else if (h1Text) out.title = h1Text;
  if (h1Text) out.h1 = h1Text;
  return out;
}
