// Markup of office suites and other note applications, rewritten into plain elements (or our own "qb-" elements)
// that the HTML reader understands: Google Docs wrappers, styled spans, note-application checkboxes, column
// lists, toggle lists, callouts and figures.

import type { Element, ElementContent, Root, RootContent, Text } from 'hast';
import { isColorName } from '../schema';
import { leadingEmoji } from './callout-markers';
import { classesOf } from './html-clean';

type Child = RootContent | ElementContent;

const element = (tagName: string, properties: Element['properties'], children: ElementContent[]): Element => ({
  type: 'element',
  tagName,
  properties,
  children,
});

export function styleOf(node: Element): Map<string, string> {
  const out = new Map<string, string>();
  const style = node.properties?.style;
  if (typeof style !== 'string') return out;
  for (const declaration of style.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0) continue;
    out.set(declaration.slice(0, colon).trim().toLowerCase(), declaration.slice(colon + 1).trim().toLowerCase());
  }
  return out;
}

export function textOf(node: Child): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') {
    if (node.tagName === 'br') return '\n';
    return node.children.map(textOf).join('');
  }
  return '';
}

const isBold = (weight: string | undefined): boolean =>
  weight !== undefined && (weight === 'bold' || weight === 'bolder' || (/^\d+$/.test(weight) && Number(weight) >= 600));

function rewriteSpan(span: Element, insideLink: boolean): Element {
  const style = styleOf(span);
  const decoration = `${style.get('text-decoration') ?? ''} ${style.get('text-decoration-line') ?? ''}`;
  let children = span.children;
  const wrap = (tag: string) => (children = [element(tag, {}, children)]);
  if (decoration.includes('line-through')) wrap('s');
  if (decoration.includes('underline') && !insideLink) wrap('u');
  if (style.get('font-style') === 'italic') wrap('i');
  if (isBold(style.get('font-weight'))) wrap('strong');
  return { ...span, children };
}

function isDocsWrapper(node: Element): boolean {
  const id = node.properties?.id;
  const weight = styleOf(node).get('font-weight');
  return (typeof id === 'string' && id.startsWith('docs-internal-guid')) || weight === 'normal' || weight === '400';
}

/** A column's weight: "data-notion-column-ratio", a width of calc((100% - N px) * X), or a percentage. */
function columnWidth(column: Element): number | null {
  const ratio = Number(column.properties?.dataNotionColumnRatio);
  if (column.properties?.dataNotionColumnRatio !== undefined && Number.isFinite(ratio) && ratio > 0) return ratio;
  const width = styleOf(column).get('width') ?? '';
  const calc = /^calc\(\s*\(\s*100%\s*-\s*[\d.]+\s*px\s*\)\s*\*\s*([\d.]+)\s*\)$/.exec(width);
  if (calc && Number(calc[1]) > 0) return Number(calc[1]);
  const percent = /^([\d.]+)%$/.exec(width);
  if (percent && Number(percent[1]) > 0) return Number(percent[1]) / 100;
  return null;
}

function rewriteColumns(list: Element): Element {
  const columns = list.children.filter((child): child is Element => child.type === 'element' && classesOf(child).includes('column'));
  const raw = columns.map(columnWidth);
  const present = raw.filter((width): width is number => width !== null);
  let widths: (number | null)[] = raw.map(() => null);
  if (present.length > 0) {
    const mean = present.reduce((sum, width) => sum + width, 0) / present.length;
    const filled = raw.map((width) => width ?? mean);
    const total = filled.reduce((sum, width) => sum + width, 0);
    widths = filled.map((width) => width / total);
  }
  return element(
    'qb-columns',
    {},
    columns.map((column, index) => element('qb-column', { width: widths[index] ?? undefined }, column.children)),
  );
}

/** Removes the first emoji of the element's text and returns it. */
function takeLeadingEmoji(node: Element): string | null {
  for (const child of node.children) {
    if (child.type === 'text') {
      const trimmed = child.value.replace(/^\s+/, '');
      if (trimmed === '') continue;
      const emoji = leadingEmoji(trimmed);
      if (emoji) (child as Text).value = trimmed.slice(emoji.length).replace(/^\s+/, '');
      return emoji;
    }
    if (child.type === 'element') {
      const found = takeLeadingEmoji(child);
      if (found !== null || textOf(child).trim() !== '') return found;
    }
  }
  return null;
}

function findByClass(node: Element, name: string): Element | null {
  for (const child of node.children) {
    if (child.type !== 'element') continue;
    if (classesOf(child).includes(name)) return child;
    const found = findByClass(child, name);
    if (found) return found;
  }
  return null;
}

function removeNode(root: Element, target: Element): void {
  root.children = root.children.filter((child) => child !== target);
  for (const child of root.children) if (child.type === 'element') removeNode(child, target);
}

function calloutColour(node: Element): string {
  for (const name of classesOf(node)) {
    const match = /^block-color-([a-z]+?)(?:_background)?$/.exec(name);
    if (match && isColorName(match[1])) return match[1];
  }
  return 'gray';
}

function rewriteCallout(node: Element): Element {
  const iconElement = findByClass(node, 'icon');
  let icon: string | null = null;
  if (iconElement) {
    icon = leadingEmoji(textOf(iconElement).trim());
    removeNode(node, iconElement);
  }
  if (icon === null) icon = takeLeadingEmoji(node);
  return element('qb-callout', { icon: icon ?? '💡', color: calloutColour(node) }, node.children);
}

function rewriteFigure(figure: Element): Element | null {
  const image = findTag(figure, 'img');
  const caption = figure.children.find((child): child is Element => child.type === 'element' && child.tagName === 'figcaption');
  if (!image || !caption) return null;
  return { ...image, properties: { ...image.properties, title: textOf(caption).trim() } };
}

function findTag(node: Element, tag: string): Element | null {
  for (const child of node.children) {
    if (child.type !== 'element') continue;
    if (child.tagName === tag) return child;
    const found = findTag(child, tag);
    if (found) return found;
  }
  return null;
}

const isList = (node: Child): node is Element => node.type === 'element' && (node.tagName === 'ul' || node.tagName === 'ol');

/** A list placed directly in a list moves into the item before it. */
function moveNestedLists(list: Element): void {
  const out: ElementContent[] = [];
  for (const child of list.children) {
    const previous = [...out].reverse().find((node) => node.type === 'element');
    if (isList(child) && previous && previous.type === 'element' && previous.tagName === 'li') {
      previous.children.push(child);
      continue;
    }
    out.push(child);
  }
  list.children = out;
}

/** A note application's checkbox: its own text, or when empty the inline content that follows it. */
function rewriteCheckboxes(parent: Root | Element): void {
  const out: Child[] = [];
  const children = parent.children as Child[];
  for (let index = 0; index < children.length; index++) {
    const child = children[index];
    if (child.type === 'element' && child.tagName === 'div' && classesOf(child).includes('checkbox')) {
      const checked = classesOf(child).includes('checkbox-on');
      const content = [...child.children];
      if (textOf(child).trim() === '') {
        while (index + 1 < children.length && !isBlockish(children[index + 1])) content.push(children[++index] as ElementContent);
      }
      out.push(element('qb-checkbox', { checked }, content));
      continue;
    }
    out.push(child);
  }
  parent.children = out as never;
}

const BLOCKISH = new Set(['div', 'p', 'ul', 'ol', 'li', 'table', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'figure', 'aside', 'details', 'hr']);
const isBlockish = (node: Child): boolean => node.type === 'element' && BLOCKISH.has(node.tagName);

function rewriteChildren(parent: Root | Element, insideLink: boolean): void {
  rewriteCheckboxes(parent);
  const out: Child[] = [];
  for (const child of parent.children as Child[]) {
    if (child.type !== 'element') {
      out.push(child);
      continue;
    }
    out.push(...rewriteElement(child, insideLink));
  }
  parent.children = out as never;
}

function rewriteElement(node: Element, insideLink: boolean): Child[] {
  const tag = node.tagName;
  const classes = classesOf(node);
  if (tag === 'figure' && !classes.includes('callout')) {
    const image = rewriteFigure(node);
    if (image) return [image];
  }
  if (tag === 'a') {
    const meaningful = node.children.filter((child) => !(child.type === 'text' && child.value.trim() === ''));
    if (meaningful.length === 1 && meaningful[0].type === 'element' && meaningful[0].tagName === 'img') return [meaningful[0]];
  }
  if ((tag === 'ul' || tag === 'ol') && classes.includes('toggle')) {
    const items = node.children.flatMap((child) => (child.type === 'element' && child.tagName === 'li' ? child.children : [child]));
    const wrapper = element('div', {}, items);
    rewriteChildren(wrapper, insideLink);
    return wrapper.children;
  }
  if (tag === 'div' && classes.includes('column-list')) {
    const layout = rewriteColumns(node);
    for (const column of layout.children) if (column.type === 'element') rewriteChildren(column, insideLink);
    return [layout];
  }
  if ((tag === 'figure' && classes.includes('callout')) || (tag === 'aside' && leadingEmoji(textOf(node).trim()) !== null)) {
    const callout = rewriteCallout(node);
    rewriteChildren(callout, insideLink);
    return [callout];
  }
  if (tag === 'ul' || tag === 'ol') moveNestedLists(node);
  rewriteChildren(node, insideLink || tag === 'a');
  if (tag === 'b' && isDocsWrapper(node)) return node.children;
  if (tag === 'span') return [rewriteSpan(node, insideLink)];
  return [node];
}

export function rewriteHtml(tree: Root): Root {
  rewriteChildren(tree, false);
  return tree;
}
