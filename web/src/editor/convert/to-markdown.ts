// Blocks to Markdown: page documents become CommonMark with GFM tables, task lists and math, with page features
// that Markdown lacks carried in HTML comments and inline HTML so that importing the export gives them back.

import type { BlockContent, Html, Link, List, ListItem, Paragraph, PhrasingContent, Root, RootContent } from 'mdast';
import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import { isBlobRef } from '../../model/blob-ref';
import { databaseAddress, dateAddress, pageAddress } from '../../model/page-address';
import { blockOf, childGroupOf, colorOrNull, isAllowedImageSource, isCalloutIcon, MARK_NAMES, safeLink } from '../schema';
import { calloutMarker } from './callout-markers';
import { printMarkdown } from './markdown-toolkit';
import type { ExportOptions } from './options';
import { tableToMarkdown } from './table-markdown';

type Block = RootContent;

const html = (value: string): Html => ({ type: 'html', value });
const text = (value: string): PhrasingContent => ({ type: 'text', value });
const paragraph = (children: PhrasingContent[]): Paragraph => ({ type: 'paragraph', children });
const BR = '<br>';

interface Context {
  options: ExportOptions;
  inTable: boolean;
  /** Headings and table cells are one line, so every line break in them is written as "<br>". */
  singleLine?: boolean;
}

/** A page as Markdown; a page that is one empty paragraph gives the empty text. */
export function blocksToMarkdown(doc: PMNode, options: ExportOptions = {}): string {
  const containers = topContainers(doc);
  if (isEmptyPage(containers)) return '';
  const root: Root = { type: 'root', children: blocksToMdast(containers, { options, inTable: false }) };
  return printMarkdown(root);
}

export function topContainers(doc: PMNode): PMNode[] {
  const out: PMNode[] = [];
  doc.forEach((group) => group.forEach((container) => out.push(container)));
  return out;
}

function isEmptyPage(containers: PMNode[]): boolean {
  if (containers.length !== 1) return containers.length === 0;
  const only = containers[0];
  return !childGroupOf(only) && blockOf(only).type.name === 'paragraph' && blockOf(only).childCount === 0;
}

const childrenOf = (container: PMNode): PMNode[] => {
  const group = childGroupOf(container);
  const out: PMNode[] = [];
  group?.forEach((child) => out.push(child));
  return out;
};

const isBulletLike = (name: string) => name === 'bulletListItem' || name === 'checkListItem';

export function blocksToMdast(containers: PMNode[], ctx: Context): Block[] {
  const out: Block[] = [];
  for (let index = 0; index < containers.length; ) {
    const name = blockOf(containers[index]).type.name;
    if (isBulletLike(name) || name === 'numberedListItem') {
      const ordered = name === 'numberedListItem';
      const items: PMNode[] = [];
      while (index < containers.length) {
        const next = blockOf(containers[index]).type.name;
        if (ordered ? next !== 'numberedListItem' : !isBulletLike(next)) break;
        items.push(containers[index++]);
      }
      out.push(listToMdast(items, ordered, ctx));
      continue;
    }
    out.push(...containerToMdast(containers[index++], ctx));
  }
  return out;
}

function listToMdast(items: PMNode[], ordered: boolean, ctx: Context): List {
  const list: List = { type: 'list', ordered, spread: false, children: items.map((item) => listItemToMdast(item, ctx)) };
  if (ordered) {
    const start = blockOf(items[0]).attrs.start;
    list.start = typeof start === 'number' ? start : 1;
  }
  return list;
}

function listItemToMdast(container: PMNode, ctx: Context): ListItem {
  const block = blockOf(container);
  const children = childrenOf(container);
  const isCheck = block.type.name === 'checkListItem';
  const content: BlockContent[] = [];
  if (block.childCount > 0) content.push(paragraph(inlineToMdast(block, ctx)));
  else if (isCheck || children.length > 0) content.push(paragraph([html(BR)]));
  content.push(...(blocksToMdast(children, ctx) as BlockContent[]));
  // An item with blocks under its text is spread so that a blank line keeps "<br>" from swallowing them.
  return { type: 'listItem', spread: content.length > 1, checked: isCheck ? block.attrs.checked === true : null, children: content };
}

function textOrBreak(block: PMNode, ctx: Context): Paragraph {
  return paragraph(block.childCount > 0 ? inlineToMdast(block, ctx) : [html(BR)]);
}

function containerToMdast(container: PMNode, ctx: Context): Block[] {
  const block = blockOf(container);
  const children = childrenOf(container);
  const attrs = block.attrs;
  const opts = ctx.options;
  switch (block.type.name) {
    case 'paragraph':
      return [textOrBreak(block, ctx), ...blocksToMdast(children, ctx)];
    case 'heading':
      return [
        { type: 'heading', depth: clampDepth(attrs.level), children: inlineToMdast(block, { ...ctx, singleLine: true }) },
        ...blocksToMdast(children, ctx),
      ];
    case 'quote': {
      const inner: Block[] = [];
      if (block.childCount > 0 || children.length > 0) inner.push(textOrBreak(block, ctx));
      inner.push(...blocksToMdast(children, ctx));
      return [{ type: 'blockquote', children: inner as BlockContent[] }];
    }
    case 'callout': {
      // The marker line is written raw: only an icon the schema accepts (one emoji) goes on it.
      const icon = isCalloutIcon(attrs.icon) ? attrs.icon : '';
      const markerLine = `${calloutMarker(String(attrs.color))} ${icon}`.trimEnd();
      const first: PhrasingContent[] = [html(markerLine + (block.childCount > 0 ? '\n' : ''))];
      first.push(...inlineToMdast(block, ctx));
      return [{ type: 'blockquote', children: [paragraph(first), ...(blocksToMdast(children, ctx) as BlockContent[])] }];
    }
    case 'toggleListItem': {
      // One line, line breaks as "<br>": a backslash break would show as a backslash in the rendered summary.
      const summary = block.childCount > 0 ? summaryText(inlineToMdast(block, { ...ctx, singleLine: true })) : '';
      return [html(`<details>\n<summary>${summary}</summary>`), ...blocksToMdast(children, ctx), html('</details>')];
    }
    case 'codeBlock':
      return [{ type: 'code', lang: codeLanguage(attrs.language), value: block.textContent }, ...blocksToMdast(children, ctx)];
    case 'divider':
      return [{ type: 'thematicBreak' }, ...blocksToMdast(children, ctx)];
    case 'equation':
      return [{ type: 'math', value: String(attrs.latex ?? '') }, ...blocksToMdast(children, ctx)];
    case 'image': {
      const src = String(attrs.src ?? '');
      if (!isAllowedImageSource(src)) return [...altParagraph(attrs.alt), ...blocksToMdast(children, ctx)];
      const url = (isBlobRef(src) ? opts.blobHref?.(src, 'image', String(attrs.alt || 'image')) : undefined) ?? src;
      return [
        paragraph([{ type: 'image', url, alt: String(attrs.alt ?? ''), title: (attrs.caption as string) || null }]),
        ...blocksToMdast(children, ctx),
      ];
    }
    case 'attachment': {
      const src = String(attrs.src ?? '');
      const name = String(attrs.name || 'file');
      const url = (isBlobRef(src) ? opts.blobHref?.(src, 'attachment', name) : undefined) ?? src;
      return [
        paragraph([{ type: 'link', url, title: (attrs.caption as string) || null, children: [text(name)] }]),
        ...blocksToMdast(children, ctx),
      ];
    }
    case 'bookmark': {
      const url = String(attrs.url ?? '');
      // A stored address of another scheme leaves the page as plain text, not as a link.
      const written = safeLink(url) === null ? text(url) : bookmarkLink(url);
      return [paragraph([written]), ...blocksToMdast(children, ctx)];
    }
    case 'pageLink': {
      const pageId = String(attrs.pageId ?? '');
      return [paragraph([pageLinkNode(pageId, null, opts)]), ...blocksToMdast(children, ctx)];
    }
    case 'database': {
      const id = String(attrs.databaseId ?? '');
      const url = opts.databaseHref?.(id) ?? databaseAddress(id);
      const title = opts.databaseTitle?.(id) || 'Database';
      return [paragraph([{ type: 'link', url, title: null, children: [text(title)] }]), ...blocksToMdast(children, ctx)];
    }
    case 'dailyTasks':
      return [paragraph([{ type: 'emphasis', children: [text('Daily tasks')] }]), ...blocksToMdast(children, ctx)];
    case 'canvasFrame': {
      const caption = String(attrs.caption ?? '');
      const parts: PhrasingContent[] = [{ type: 'emphasis', children: [text('Canvas frame')] }];
      if (caption !== '') parts.push(text(' — ' + caption));
      return [paragraph(parts), ...blocksToMdast(children, ctx)];
    }
    case 'table': {
      const { meta, table } = tableToMarkdown(block, (cell) => inlineToMdast(cell, { ...ctx, inTable: true }));
      const out: Block[] = meta ? [html(`<!-- qb:table ${JSON.stringify(meta)} -->`), table] : [table];
      return [...out, ...blocksToMdast(children, ctx)];
    }
    case 'columnList':
      return columnsToMdast(children, ctx);
    case 'column':
      return blocksToMdast(children, ctx);
    default:
      return blocksToMdast(children, ctx);
  }
}

// A toggle's summary is inline Markdown inside raw HTML, where Markdown escaping does not apply: every character
// HTML gives a meaning to is written as a character reference. They stand in for the characters while printing
// as placeholders of punctuation at both ends, as the references are, so that emphasis is written alike. A
// backslash is held too: the printer would not double one that comes before a placeholder.
const HOLD = '\u2E2E';
const HELD: Record<string, string> = { '<': 'l', '>': 'g', '&': 'a', '"': 'q', '\\': 'b', [HOLD]: 'h' };
const REFERENCES: Record<string, string> = { l: '&lt;', g: '&gt;', a: '&amp;', q: '&quot;', b: '&#92;', h: '&#x2E2E;' };
const hold = (value: string): string => value.replace(/[<>&"\\\u2E2E]/g, (char) => HOLD + HELD[char] + HOLD);

function holdSpecials(node: PhrasingContent): PhrasingContent {
  switch (node.type) {
    case 'text':
    case 'inlineCode':
    case 'inlineMath':
      return { ...node, value: hold(node.value) };
    // Our own tags stay; a bare address written raw is text.
    case 'html':
      return /^</.test(node.value) ? node : { ...node, value: hold(node.value) };
    case 'link':
      return { ...node, url: hold(node.url), children: node.children.map(holdSpecials) };
    default:
      return 'children' in node ? ({ ...node, children: (node.children as PhrasingContent[]).map(holdSpecials) } as PhrasingContent) : node;
  }
}

/** The summary's inline Markdown, with nothing in it that HTML would read as markup. */
function summaryText(inline: PhrasingContent[]): string {
  const printed = printMarkdown({ type: 'root', children: [paragraph(inline.map(holdSpecials))] }).trimEnd();
  return printed.replace(new RegExp(`${HOLD}([lgaqbh])${HOLD}`, 'g'), (_all, code: string) => REFERENCES[code]);
}

function altParagraph(alt: unknown): Block[] {
  return typeof alt === 'string' && alt !== '' ? [paragraph([text(alt)])] : [];
}

/** A fence's info text is one line. */
function codeLanguage(language: unknown): string | null {
  return typeof language === 'string' && language.trim() !== '' ? language.replace(/[\r\n`]+/g, ' ').trim() : null;
}

function clampDepth(level: unknown): 1 | 2 | 3 | 4 | 5 | 6 {
  const n = typeof level === 'number' && Number.isFinite(level) ? Math.round(level) : 1;
  return Math.min(6, Math.max(1, n)) as 1 | 2 | 3 | 4 | 5 | 6;
}

function columnsToMdast(columns: PMNode[], ctx: Context): Block[] {
  const real = columns.filter((column) => blockOf(column).type.name === 'column');
  if (real.length <= 1) return columns.flatMap((column) => blocksToMdast(childrenOf(column), ctx));
  const widths = real.map((column) => {
    const width = blockOf(column).attrs.width;
    return typeof width === 'number' && width > 0 ? width : null;
  });
  const open = widths.some((width) => width !== null) ? `<!-- qb:columns ${JSON.stringify({ widths })} -->` : '<!-- qb:columns -->';
  const out: Block[] = [html(open)];
  for (const column of real) out.push(html('<!-- qb:column -->'), ...blocksToMdast(childrenOf(column), ctx));
  out.push(html('<!-- qb:/columns -->'));
  return out;
}

/** An autolink when the address can be one, else a link in resource form. */
function bookmarkLink(url: string): PhrasingContent {
  if (/^[a-z][a-z0-9+.-]*:[^\s<>]*$/i.test(url)) return html(`<${url}>`);
  return { type: 'link', url, title: null, children: [text(url)] };
}

function pageLinkNode(pageId: string, title: string | null, opts: ExportOptions): Link {
  const url = opts.pageHref?.(pageId) ?? pageAddress(pageId);
  return { type: 'link', url, title, children: [text(opts.pageTitle?.(pageId) || 'Untitled')] };
}

// ---- inline content

interface Run {
  node: PMNode;
  marks: readonly Mark[];
}

function inlineToMdast(block: PMNode, ctx: Context): PhrasingContent[] {
  const nodes: PMNode[] = [];
  block.forEach((child) => nodes.push(child));
  // Line breaks at the end would vanish as hard breaks; they are written as "<br>".
  let trailing = nodes.length;
  while (trailing > 0 && nodes[trailing - 1].type.name === 'hardBreak') trailing--;
  const onlyMention = nodes.length === 1 && nodes[0].type.name === 'pageMention';
  const runs: Run[] = nodes.map((node) => ({ node, marks: orderedMarks(node) }));
  return phrasing(runs, ctx, { trailing, onlyMention, offset: 0 });
}

function orderedMarks(node: PMNode): Mark[] {
  const marks = [...node.marks].sort((a, b) => MARK_NAMES.indexOf(a.type.name as never) - MARK_NAMES.indexOf(b.type.name as never));
  return node.isText ? marks : marks.filter((mark) => mark.type.name !== 'code');
}

interface InlineState {
  trailing: number;
  onlyMention: boolean;
  offset: number;
}

function phrasing(runs: Run[], ctx: Context, state: InlineState): PhrasingContent[] {
  const out: PhrasingContent[] = [];
  let index = 0;
  while (index < runs.length) {
    const mark = runs[index].marks[0];
    if (!mark) {
      out.push(...leaf(runs[index].node, ctx, state, state.offset + index));
      index++;
      continue;
    }
    let end = index + 1;
    while (end < runs.length && runs[end].marks[0]?.eq(mark)) end++;
    const group = runs.slice(index, end).map((run) => ({ node: run.node, marks: run.marks.slice(1) }));
    out.push(...wrap(mark, group, ctx, { ...state, offset: state.offset + index }));
    index = end;
  }
  return out;
}

function wrap(mark: Mark, runs: Run[], ctx: Context, state: InlineState): PhrasingContent[] {
  const name = mark.type.name;
  if (name === 'code') return [{ type: 'inlineCode', value: runs.map((run) => run.node.text ?? '').join('') }];
  const inner = phrasing(runs, ctx, state);
  switch (name) {
    case 'link': {
      const href = String(mark.attrs.href ?? '');
      if (safeLink(href) === null || href === '') return inner;
      const onlyText = inner.length === 1 && inner[0].type === 'text' ? inner[0].value : null;
      // Raw, so that the printer does not escape the address out of being an autolink literal.
      if (ctx.options.selfLinksAsText && onlyText === href && /^[^\s<>]+$/.test(href)) return [html(href)];
      return [{ type: 'link', url: href, title: null, children: inner }];
    }
    case 'bold':
      return outsideSpaces(inner, (children) => ({ type: 'strong', children }));
    case 'italic':
      return outsideSpaces(inner, (children) => ({ type: 'emphasis', children }));
    case 'strike':
      return outsideSpaces(inner, (children) => ({ type: 'delete', children }));
    case 'underline':
      return [html('<u>'), ...inner, html('</u>')];
    // Colours are written raw into HTML, so only palette names are written.
    case 'highlight':
      return [html(`<mark data-color="${colorOrNull(mark.attrs.color) ?? 'yellow'}">`), ...inner, html('</mark>')];
    case 'textColor':
      return [html(`<span data-color="${colorOrNull(mark.attrs.color) ?? 'default'}">`), ...inner, html('</span>')];
    default:
      return inner;
  }
}

/** Emphasis markers may not sit next to white space, so leading and trailing spaces move outside them. */
function outsideSpaces(inner: PhrasingContent[], make: (children: PhrasingContent[]) => PhrasingContent): PhrasingContent[] {
  const children = [...inner];
  let lead = '';
  let trail = '';
  while (children.length > 0 && children[0].type === 'text') {
    const first = children[0];
    const trimmed = first.value.replace(/^\s+/, '');
    lead += first.value.slice(0, first.value.length - trimmed.length);
    if (trimmed !== '') {
      children[0] = { ...first, value: trimmed };
      break;
    }
    children.shift();
  }
  while (children.length > 0 && children[children.length - 1].type === 'text') {
    const last = children[children.length - 1] as { type: 'text'; value: string };
    const trimmed = last.value.replace(/\s+$/, '');
    trail = last.value.slice(trimmed.length) + trail;
    if (trimmed !== '') {
      children[children.length - 1] = { ...last, value: trimmed };
      break;
    }
    children.pop();
  }
  const out: PhrasingContent[] = [];
  if (lead) out.push(text(lead));
  if (children.length > 0) out.push(make(children));
  if (trail) out.push(text(trail));
  return out;
}

function leaf(node: PMNode, ctx: Context, state: InlineState, index: number): PhrasingContent[] {
  switch (node.type.name) {
    case 'text':
      return [text(node.text ?? '')];
    case 'hardBreak':
      return ctx.inTable || ctx.singleLine || index >= state.trailing ? [html(BR)] : [{ type: 'break' }];
    case 'inlineEquation': {
      const latex = String(node.attrs.latex ?? '');
      return [{ type: 'inlineMath', value: ctx.inTable ? latex.replace(/\|/g, '\\|') : latex }];
    }
    case 'pageMention':
      return [pageLinkNode(String(node.attrs.pageId ?? ''), state.onlyMention ? 'inline' : null, ctx.options)];
    case 'dateMention': {
      const day = String(node.attrs.date ?? '');
      return [{ type: 'link', url: dateAddress(day), title: null, children: [text(day)] }];
    }
    default:
      return [];
  }
}

