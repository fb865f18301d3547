// The Markdown tree to page blocks. Markdown text and cleaned HTML both arrive here as a Markdown tree; the HTML
// path adds a few node types of its own (toggle, callout, columns, underline, highlight, textColor).

import type { Node as PMNode, Mark } from '@tiptap/pm/model';
import { isBlobRef } from '../../model/blob-ref';
import { DATABASE_ADDRESS, DATE_ADDRESS, PAGE_ADDRESS, PAGE_SCHEME } from '../../model/page-address';
import {
  block,
  blockOf,
  childGroupOf,
  cleanAttachmentName,
  container,
  emptyParagraph,
  holdsOutsideColumnBlock,
  isColorName,
  isDataImage,
  isWebUrl,
  normalizeTable,
  pageSchema,
  safeLink,
} from '../schema';
import { CALLOUT_MARKER, calloutColor, defaultCalloutIcon, leadingEmoji } from './callout-markers';
import type { ImportOptions, ResolvedLink } from './options';
import { readTableMeta, slotsWithSpans, TABLE_COMMENT } from './table-markdown';
import { decodeDataImage } from './data-image';
import { parseMarkdown } from './markdown-toolkit';

/** A node of the Markdown tree, loosely typed: the HTML path adds its own node types. */
export interface MdNode {
  type: string;
  value?: string;
  children?: MdNode[];
  url?: string;
  title?: string | null;
  alt?: string | null;
  depth?: number;
  ordered?: boolean | null;
  start?: number | null;
  checked?: boolean | null;
  lang?: string | null;
  align?: (string | null)[] | null;
  identifier?: string;
  label?: string | null;
  data?: Record<string, unknown>;
  position?: { start: { offset?: number }; end: { offset?: number } };
  [key: string]: unknown;
}

export interface ConvertContext {
  options: ImportOptions;
  definitions: Map<string, { url: string; title: string | null }>;
  droppedDataImages: number;
  /** A lone link's answer from the resolver, kept so that it is asked once per link. */
  resolved: WeakMap<MdNode, ResolvedLink | undefined>;
  /** Footnote definitions by identifier, the identifiers referenced anywhere, and the notes already placed. */
  notes: Map<string, MdNode>;
  referencedNotes: Set<string>;
  placedNotes: Set<string>;
}

export function newContext(options: ImportOptions): ConvertContext {
  return {
    options,
    definitions: new Map(),
    droppedDataImages: 0,
    resolved: new WeakMap(),
    notes: new Map(),
    referencedNotes: new Set(),
    placedNotes: new Set(),
  };
}

/** Collects link and footnote definitions so that references resolve. */
export function collectDefinitions(root: MdNode, ctx: ConvertContext): void {
  const visit = (node: MdNode): void => {
    if (node.type === 'definition' && node.identifier && !ctx.definitions.has(node.identifier)) {
      ctx.definitions.set(node.identifier, { url: node.url ?? '', title: node.title ?? null });
    }
    if (node.type === 'footnoteDefinition' && node.identifier && !ctx.notes.has(node.identifier)) ctx.notes.set(node.identifier, node);
    if (node.type === 'footnoteReference' && node.identifier) ctx.referencedNotes.add(node.identifier);
    node.children?.forEach(visit);
  };
  visit(root);
}

// ---- footnotes: the schema has none, so a note becomes paragraphs after the block that first refers to it,
// starting with its label; the reference stays as its text ("[^1]").

function noteBlocks(note: MdNode, ctx: ConvertContext): PMNode[] {
  const label: MdNode = { type: 'text', value: `[^${note.label ?? note.identifier}]: ` };
  const [first, ...rest] = note.children ?? [];
  if (first?.type === 'paragraph') return blocksFromMdast([{ ...first, children: [label, ...(first.children ?? [])] }, ...rest], ctx);
  return [container(block('paragraph', {}, [pageSchema.text(label.value!.trimEnd())])), ...blocksFromMdast(note.children ?? [], ctx)];
}

function takeNote(identifier: string | undefined, ctx: ConvertContext, out: PMNode[]): void {
  const note = identifier === undefined ? undefined : ctx.notes.get(identifier);
  if (!note || ctx.placedNotes.has(identifier!)) return;
  ctx.placedNotes.add(identifier!);
  out.push(...noteBlocks(note, ctx));
}

/** The notes that the nodes refer to and that no block before placed. */
function placeNotes(nodes: MdNode[], ctx: ConvertContext, out: PMNode[]): void {
  if (ctx.notes.size === 0) return;
  const visit = (node: MdNode): void => {
    if (node.type === 'footnoteReference') takeNote(node.identifier, ctx, out);
    node.children?.forEach(visit);
  };
  nodes.forEach(visit);
}

const PHRASING = new Set([
  'text',
  'emphasis',
  'strong',
  'delete',
  'inlineCode',
  'inlineMath',
  'break',
  'link',
  'linkReference',
  'image',
  'imageReference',
  'footnoteReference',
]);

const BR_TAG = /^<br\s*\/?>$/i;
const isComment = (value: string) => /^<!--/.test(value.trim());

/**
 * Nodes that gather into paragraphs. Of HTML at block level only the mark tags (u, ins, mark, span) do: other
 * HTML blocks give their text as a paragraph of their own.
 */
export const isPhrasingNode = (node: MdNode): boolean => PHRASING.has(node.type) || (node.type === 'html' && isMarkTag(node));

const isMarkTag = (node: MdNode): boolean => OPEN_TAG.test((node.value ?? '').trim()) || CLOSE_TAG.test((node.value ?? '').trim());

// ---- block level

/** Converts a list of block-level Markdown nodes to containers. */
export function blocksFromMdast(source: MdNode[], ctx: ConvertContext): PMNode[] {
  const out: PMNode[] = [];
  // A copy: reading a toggle may put back the rest of an HTML block that its closing tag shares.
  const nodes = [...source];
  let index = 0;
  while (index < nodes.length) {
    const node = nodes[index];
    if (node.type === 'html' && /^<details[\s>]/i.test((node.value ?? '').trim())) {
      index = readDetails(nodes, index, ctx, out);
      continue;
    }
    if (node.type === 'html' && isColumnsOpen(node.value ?? '')) {
      index = readColumns(nodes, index, ctx, out);
      continue;
    }
    if (isPhrasingNode(node)) {
      const run: MdNode[] = [];
      while (index < nodes.length && isPhrasingNode(nodes[index])) run.push(nodes[index++]);
      out.push(...paragraphFromMdast({ type: 'paragraph', children: run }, ctx));
      placeNotes(run, ctx, out);
      continue;
    }
    if (node.type === 'table') {
      const previous = nodes[index - 1];
      const match = previous?.type === 'html' ? TABLE_COMMENT.exec((previous.value ?? '').trim()) : null;
      out.push(tableFromMdast(node, match ? match[1] : null, ctx));
      placeNotes([node], ctx, out);
      index++;
      continue;
    }
    // A note nobody refers to stays where it was written.
    if (node.type === 'footnoteDefinition' && !ctx.referencedNotes.has(node.identifier ?? '')) takeNote(node.identifier, ctx, out);
    else out.push(...blockFromMdast(node, ctx));
    placeNotes([node], ctx, out);
    index++;
  }
  return out;
}

function blockFromMdast(node: MdNode, ctx: ConvertContext): PMNode[] {
  switch (node.type) {
    case 'paragraph':
      return paragraphFromMdast(node, ctx);
    case 'heading': {
      const level = Math.min(4, Math.max(1, node.depth ?? 1));
      return [container(block('heading', { level }, inlineFromMdast(node.children ?? [], ctx)))];
    }
    case 'list':
      return listFromMdast(node, ctx);
    case 'blockquote':
      return quoteFromMdast(node, ctx);
    case 'code':
      return [container(block('codeBlock', { language: node.lang || null }, node.value ? [pageSchema.text(node.value)] : []))];
    case 'math':
      return [container(block('equation', { latex: node.value ?? '' }))];
    case 'thematicBreak':
      return [container(block('divider'))];
    case 'html':
      return htmlBlock(node);
    case 'definition':
    case 'footnoteDefinition':
    case 'yaml':
    case 'toml':
      return [];
    case 'toggle':
      return [container(block('toggleListItem', {}, inlineFromMdast(node.children ?? [], ctx)), blocksFromMdast((node.body as MdNode[]) ?? [], ctx))];
    case 'callout':
      return [
        container(
          block('callout', { icon: node.icon, color: node.color }, inlineFromMdast(node.children ?? [], ctx)),
          blocksFromMdast((node.body as MdNode[]) ?? [], ctx),
        ),
      ];
    case 'columns':
      return [columnsFromParts((node.columns as { width: number | null; body: MdNode[] }[]).map((column) => ({ width: column.width, blocks: blocksFromMdast(column.body, ctx) })))];
    case 'htmlTable':
      return [htmlTableFromMdast(node, ctx)];
    case 'checkbox':
      return [container(block('checkListItem', { checked: node.checked === true }, inlineFromMdast(node.children ?? [], ctx)))];
    default: {
      const text = plainText(node);
      return [container(block('paragraph', {}, text ? [pageSchema.text(text)] : []))];
    }
  }
}

function htmlBlock(node: MdNode): PMNode[] {
  const value = (node.value ?? '').trim();
  if (BR_TAG.test(value)) return [container(emptyParagraph())];
  if (isComment(value)) return [];
  const text = collapseLines(value.replace(/<[^>]*>/g, '')).trim();
  return [container(block('paragraph', {}, text ? [pageSchema.text(text)] : []))];
}

function plainText(node: MdNode): string {
  if (typeof node.value === 'string') return node.value;
  return (node.children ?? []).map(plainText).join('');
}

const DETAILS_OPEN = /^<details(?:\s[^>]*)?>/i;
const SUMMARY = /^\s*<summary(?:\s[^>]*)?>([\s\S]*?)<\/summary\s*>/i;
const DETAILS_TAG = /<(\/?)details(?:\s[^>]*)?>/gi;

/**
 * A "<details>" block: the summary runs to the first "</summary>" (our export writes "<" in it as a reference),
 * the body to the matching "</details>", nesting counted, even where a closing and the next opening tag share
 * one HTML block. What follows the closing tag in its block is put back for the caller to read.
 */
function readDetails(nodes: MdNode[], start: number, ctx: ConvertContext, out: PMNode[]): number {
  let rest = (nodes[start].value ?? '').trim().replace(DETAILS_OPEN, '');
  const summaryMatch = SUMMARY.exec(rest);
  const summary = summaryMatch ? summaryMatch[1] : '';
  if (summaryMatch) rest = rest.slice(summaryMatch[0].length);
  const body: MdNode[] = [];
  let depth = 1;
  /** Takes an HTML text into the body up to the closing tag; what follows it, or null when it stays open. */
  const take = (value: string, whole: MdNode | null): string | null => {
    DETAILS_TAG.lastIndex = 0;
    for (let tag = DETAILS_TAG.exec(value); tag; tag = DETAILS_TAG.exec(value)) {
      depth += tag[1] === '/' ? -1 : 1;
      if (depth > 0) continue;
      const before = value.slice(0, tag.index).trim();
      if (before) body.push(...parseFragment(before));
      return value.slice(tag.index + tag[0].length);
    }
    if (whole) body.push(whole);
    else if (value.trim()) body.push(...parseFragment(value.trim()));
    return null;
  };
  let after = take(rest, null);
  let index = start + 1;
  while (after === null && index < nodes.length) {
    const node = nodes[index++];
    if (node.type === 'html') after = take(node.value ?? '', node);
    else body.push(node);
  }
  if (after !== null && after.trim() !== '') nodes[--index] = { type: 'html', value: after.trim() };
  const summaryTree = summary.trim() ? parseFragment(summary.trim()).flatMap((node) => (node.type === 'paragraph' ? (node.children ?? []) : [node])) : [];
  out.push(container(block('toggleListItem', {}, inlineFromMdast(summaryTree.map(decodeLiterals), ctx)), blocksFromMdast(body, ctx)));
  return index;
}

const REFERENCE = /&(?:(lt|gt|amp|quot|apos)|#(\d{1,7})|#[xX]([0-9a-fA-F]{1,6}));/g;
const NAMED: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

/** Character references decoded in text that Markdown leaves literal. */
function decodeReferences(value: string): string {
  return value.replace(REFERENCE, (all, name: string | undefined, decimal: string | undefined, hex: string | undefined) => {
    if (name) return NAMED[name];
    const code = decimal ? parseInt(decimal, 10) : parseInt(hex!, 16);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : all;
  });
}

/** A summary is HTML text: its code and math hold "<" and "&" as references, like all its text. */
function decodeLiterals(node: MdNode): MdNode {
  if (node.type === 'inlineCode' || node.type === 'inlineMath') return { ...node, value: decodeReferences(node.value ?? '') };
  return node.children ? { ...node, children: node.children.map(decodeLiterals) } : node;
}

/** Markdown inside HTML (a toggle's summary and body), parsed with the same marking of autolinks. */
export function parseFragment(text: string): MdNode[] {
  const root = parseMarkdown(text) as unknown as MdNode;
  markAutolinks(root, text);
  return root.children ?? [];
}

/** Links written in angle brackets are autolinks; only the source text tells them from other links. */
export function markAutolinks(root: MdNode, source: string): void {
  const visit = (node: MdNode): void => {
    const offset = node.position?.start.offset;
    if (node.type === 'link' && offset !== undefined && source[offset] === '<') node.data = { ...node.data, autolink: true };
    node.children?.forEach(visit);
  };
  visit(root);
}

const COLUMNS_OPEN = /^<!--\s*qb:columns(?:\s+([\s\S]*?))?\s*-->$/;
const COLUMN_MARK = /^<!--\s*qb:column\s*-->$/;
const COLUMNS_CLOSE = /^<!--\s*qb:\/columns\s*-->$/;
const isColumnsOpen = (value: string) => COLUMNS_OPEN.test(value.trim());

function readWidths(json: string | undefined): (number | null)[] {
  if (!json) return [];
  try {
    const parsed = JSON.parse(json);
    const widths = parsed && Array.isArray(parsed.widths) ? parsed.widths : [];
    return widths.map((width: unknown) => (typeof width === 'number' && Number.isFinite(width) && width > 0 ? width : null));
  } catch {
    return [];
  }
}

// A "qb:columns" comment up to the matching "qb:/columns" (nested layouts counted).
function readColumns(nodes: MdNode[], start: number, ctx: ConvertContext, out: PMNode[]): number {
  const widths = readWidths(COLUMNS_OPEN.exec((nodes[start].value ?? '').trim())![1]);
  const columns: MdNode[][] = [[]];
  let sawMarker = false;
  let depth = 1;
  let index = start + 1;
  for (; index < nodes.length; index++) {
    const node = nodes[index];
    const value = node.type === 'html' ? (node.value ?? '').trim() : '';
    if (value && isColumnsOpen(value)) depth++;
    else if (value && COLUMNS_CLOSE.test(value)) {
      depth--;
      if (depth === 0) {
        index++;
        break;
      }
    } else if (value && depth === 1 && COLUMN_MARK.test(value)) {
      // Blocks before the first column marker belong to the first column.
      if (sawMarker) columns.push([]);
      sawMarker = true;
      continue;
    }
    columns[columns.length - 1].push(node);
  }
  out.push(columnsFromParts(columns.map((body, i) => ({ width: widths[i] ?? null, blocks: blocksFromMdast(body, ctx) }))));
  return index;
}

function columnsFromParts(parts: { width: number | null; blocks: PMNode[] }[]): PMNode {
  const columns = parts.map((part) => container(block('column', { width: part.width }), part.blocks.length > 0 ? part.blocks : []));
  return container(block('columnList'), columns);
}

function listFromMdast(node: MdNode, ctx: ConvertContext): PMNode[] {
  return (node.children ?? []).map((item, index) => {
    const children = item.children ?? [];
    const first = children[0];
    let inline: PMNode[] = [];
    let rest = children;
    if (first?.type === 'paragraph' && !containsImage(first)) {
      inline = isLoneBreak(first) ? [] : inlineFromMdast(first.children ?? [], ctx);
      rest = children.slice(1);
    } else if (first && isLoneBreak(first)) {
      // "- <br>" starts an HTML block, not a paragraph.
      rest = children.slice(1);
    }
    const kids = blocksFromMdast(rest, ctx);
    if (typeof item.checked === 'boolean') return container(block('checkListItem', { checked: item.checked }, inline), kids);
    if (node.ordered) {
      const start = index === 0 && typeof node.start === 'number' && node.start !== 1 ? node.start : null;
      return container(block('numberedListItem', { start }, inline), kids);
    }
    return container(block('bulletListItem', {}, inline), kids);
  });
}

const containsImage = (node: MdNode): boolean =>
  node.type === 'image' || node.type === 'imageReference' || (node.children ?? []).some(containsImage);

const isLoneBreak = (paragraph: MdNode): boolean => {
  if (paragraph.type === 'html') return BR_TAG.test((paragraph.value ?? '').trim());
  const children = (paragraph.children ?? []).filter((child) => !(child.type === 'text' && (child.value ?? '').trim() === ''));
  return children.length === 1 && children[0].type === 'html' && BR_TAG.test((children[0].value ?? '').trim());
};

function quoteFromMdast(node: MdNode, ctx: ConvertContext): PMNode[] {
  const children = node.children ?? [];
  const first = children[0];
  if (first?.type === 'paragraph') {
    const callout = calloutFromParagraph(first, ctx);
    if (callout) return [container(callout, blocksFromMdast(children.slice(1), ctx))];
    const inline = isLoneBreak(first) ? [] : inlineFromMdast(first.children ?? [], ctx);
    return [container(block('quote', {}, inline), blocksFromMdast(children.slice(1), ctx))];
  }
  if (first && isLoneBreak(first)) return [container(block('quote'), blocksFromMdast(children.slice(1), ctx))];
  return [container(block('quote'), blocksFromMdast(children, ctx))];
}

function calloutFromParagraph(paragraph: MdNode, ctx: ConvertContext): PMNode | null {
  const children = paragraph.children ?? [];
  const head = children[0];
  if (head?.type !== 'text') return null;
  const match = CALLOUT_MARKER.exec(head.value ?? '');
  if (!match) return null;
  const [, marker, colour] = match;
  // Split the paragraph at its first line end: the title line, then the rest.
  const afterMarker: MdNode[] = [{ ...head, value: (head.value ?? '').slice(match[0].length) }, ...children.slice(1)];
  const title: MdNode[] = [];
  const rest: MdNode[] = [];
  let inRest = false;
  for (const child of afterMarker) {
    if (!inRest && child.type === 'text' && (child.value ?? '').includes('\n')) {
      const value = child.value ?? '';
      const cut = value.indexOf('\n');
      title.push({ type: 'text', value: value.slice(0, cut) });
      rest.push({ type: 'text', value: value.slice(cut + 1) });
      inRest = true;
    } else if (!inRest && child.type === 'break') {
      inRest = true;
    } else (inRest ? rest : title).push(child);
  }
  let icon = defaultCalloutIcon(marker);
  if (title[0]?.type === 'text') {
    const value = (title[0].value ?? '').replace(/^\s+/, '');
    const emoji = leadingEmoji(value);
    if (emoji) icon = emoji;
    title[0] = { type: 'text', value: emoji ? value.slice(emoji.length).replace(/^\s+/, '') : value };
  }
  const titleInline = trimInline(inlineFromMdast(title, ctx));
  const restInline = trimInline(inlineFromMdast(rest, ctx));
  const inline = titleInline.length > 0 && restInline.length > 0 ? [...titleInline, pageSchema.nodes.hardBreak.create(), ...restInline] : [...titleInline, ...restInline];
  return block('callout', { icon, color: calloutColor(marker, colour) }, inline);
}

// ---- paragraphs

function linkAlone(paragraph: MdNode): MdNode | null {
  const children = (paragraph.children ?? []).filter((child) => !(child.type === 'text' && (child.value ?? '').trim() === ''));
  if (children.length !== 1) return null;
  const only = children[0];
  if (only.data?.pageMark) return null;
  return only.type === 'link' || only.type === 'linkReference' ? only : null;
}

function paragraphFromMdast(paragraph: MdNode, ctx: ConvertContext): PMNode[] {
  const lone = linkAlone(paragraph);
  if (lone) {
    const special = loneLinkBlock(lone, ctx);
    if (special) return [container(special)];
  }
  if (isLoneBreak(paragraph)) return [container(emptyParagraph())];
  // Each image splits the paragraph into the text before it, the image block, and what follows.
  const out: PMNode[] = [];
  let run: MdNode[] = [];
  const flush = () => {
    const inline = trimInline(inlineFromMdast(run, ctx));
    if (run.length > 0 && inline.some((node) => !(node.isText && node.text!.trim() === ''))) {
      out.push(container(block('paragraph', {}, inline)));
    }
    run = [];
  };
  for (const child of paragraph.children ?? []) {
    if (child.type === 'image' || child.type === 'imageReference') {
      const image = imageBlock(child, ctx);
      if (image) {
        flush();
        out.push(container(image));
        continue;
      }
      run.push({ type: 'text', value: child.alt ?? '' });
      continue;
    }
    run.push(child);
  }
  if (out.length === 0) return [container(block('paragraph', {}, inlineFromMdast(paragraph.children ?? [], ctx)))];
  flush();
  return out;
}

function linkTarget(link: MdNode, ctx: ConvertContext): { url: string; title: string | null } {
  if (link.type === 'linkReference' || link.type === 'imageReference') {
    return ctx.definitions.get(link.identifier ?? '') ?? { url: '', title: null };
  }
  return { url: link.url ?? '', title: link.title ?? null };
}

function loneLinkBlock(link: MdNode, ctx: ConvertContext): PMNode | null {
  const { url, title } = linkTarget(link, ctx);
  const text = plainText(link);
  const resolved = ctx.options.resolveLink?.(url, text, true);
  ctx.resolved.set(link, resolved);
  const autolink = link.data?.autolink === true;
  if (resolved) {
    if (resolved.kind === 'page') return block('pageLink', { pageId: resolved.pageId });
    if (resolved.kind === 'database') return block('database', { databaseId: resolved.databaseId });
    if (resolved.kind === 'attachment') {
      return block('attachment', {
        src: isBlobRef(resolved.src) ? resolved.src : '',
        name: cleanAttachmentName(resolved.name || text),
        size: resolved.size,
        mime: resolved.mime,
        caption: title ?? '',
      });
    }
    if (autolink && /^(https?|mailto|tel):/i.test(resolved.url)) return block('bookmark', { url: resolved.url });
    return null;
  }
  if (url.startsWith(PAGE_ADDRESS) && title !== 'inline') return block('pageLink', { pageId: url.slice(PAGE_ADDRESS.length) });
  if (url.startsWith(DATABASE_ADDRESS)) return block('database', { databaseId: url.slice(DATABASE_ADDRESS.length) });
  if (isBlobRef(url)) return block('attachment', { src: url, name: cleanAttachmentName(text), caption: title ?? '' });
  if (autolink && !url.startsWith(PAGE_SCHEME) && safeLink(url) !== null && /^[a-z][a-z0-9+.-]*:/i.test(url)) {
    return block('bookmark', { url });
  }
  return null;
}

function imageBlock(image: MdNode, ctx: ConvertContext): PMNode | null {
  const { url, title } = linkTarget(image, ctx);
  const alt = image.alt ?? '';
  const resolved = ctx.options.resolveImage?.(url, alt);
  if (resolved === null) return null;
  let src = resolved ? resolved.src : url;
  if (isDataImage(src)) {
    const decoded = decodeDataImage(src);
    const stored = decoded ? (ctx.options.storeDataImage?.(decoded.bytes, decoded.mime) ?? null) : null;
    if (!stored) {
      ctx.droppedDataImages++;
      return null;
    }
    src = stored;
  }
  if (!isBlobRef(src) && !isWebUrl(src)) return null;
  return block('image', { src, alt: resolved?.alt ?? alt, caption: title ?? '', width: null });
}

// ---- inline

interface InlineFrame {
  marks: readonly Mark[];
  /** Marks opened by inline HTML tags, innermost last; null entries are tags that mark nothing. */
  htmlMarks: { tag: string; mark: Mark | null }[];
  inTable: boolean;
}

const collapseLines = (value: string): string => value.replace(/[ \t]*\r?\n[ \t]*/g, ' ');

/** Inline Markdown to inline nodes; marks sorted into schema order, neighbouring equal text merged. */
export function inlineFromMdast(nodes: MdNode[], ctx: ConvertContext, inTable = false): PMNode[] {
  const out: PMNode[] = [];
  const frame: InlineFrame = { marks: [], htmlMarks: [], inTable };
  for (const node of nodes) inlineNode(node, frame, ctx, out);
  return out;
}

function currentMarks(frame: InlineFrame): readonly Mark[] {
  let marks = frame.marks;
  for (const entry of frame.htmlMarks) if (entry.mark) marks = entry.mark.addToSet(marks);
  return marks;
}

function withMark(frame: InlineFrame, mark: Mark): InlineFrame {
  return { ...frame, marks: mark.addToSet(frame.marks) };
}

function pushText(value: string, frame: InlineFrame, out: PMNode[]): void {
  if (value === '') return;
  out.push(pageSchema.text(value, currentMarks(frame)));
}

function pushAtom(node: PMNode, frame: InlineFrame, out: PMNode[]): void {
  const marks = currentMarks(frame).filter((mark) => mark.type.name !== 'code');
  out.push(node.mark(marks));
}

const marks = pageSchema.marks;

function inlineNode(node: MdNode, frame: InlineFrame, ctx: ConvertContext, out: PMNode[]): void {
  const children = node.children ?? [];
  const each = (inner: InlineFrame) => {
    // HTML mark tags inside a child list belong to the same paragraph, so they share the frame's tag stack.
    for (const child of children) inlineNode(child, { ...inner, htmlMarks: frame.htmlMarks }, ctx, out);
  };
  const pageMark = node.data?.pageMark as { name: string; color?: string } | undefined;
  if (pageMark) {
    if (pageMark.name === 'underline') return each(withMark(frame, marks.underline.create()));
    if (pageMark.name === 'highlight') return each(withMark(frame, marks.highlight.create({ color: isColorName(pageMark.color) ? pageMark.color : 'yellow' })));
    return isColorName(pageMark.color) ? each(withMark(frame, marks.textColor.create({ color: pageMark.color }))) : each(frame);
  }
  switch (node.type) {
    case 'text':
      pushText(collapseLines(node.value ?? ''), frame, out);
      return;
    case 'inlineCode':
      pushText(node.value ?? '', withMark(frame, marks.code.create()), out);
      return;
    case 'strong':
      return each(withMark(frame, marks.bold.create()));
    case 'emphasis':
      return each(withMark(frame, marks.italic.create()));
    case 'delete':
      return each(withMark(frame, marks.strike.create()));
    case 'inlineMath': {
      const latex = frame.inTable ? (node.value ?? '').replace(/\\\|/g, '|') : (node.value ?? '');
      pushAtom(pageSchema.nodes.inlineEquation.create({ latex }), frame, out);
      return;
    }
    case 'break':
      pushAtom(pageSchema.nodes.hardBreak.create(), frame, out);
      return;
    case 'image':
    case 'imageReference':
      pushText(node.alt ?? '', frame, out);
      return;
    case 'footnoteReference':
      pushText(`[^${node.label ?? node.identifier ?? ''}]`, frame, out);
      return;
    case 'html':
      htmlInline(node.value ?? '', frame, out);
      return;
    case 'link':
    case 'linkReference':
      linkInline(node, frame, ctx, out);
      return;
    default:
      if (children.length > 0) each(frame);
      else if (typeof node.value === 'string') pushText(collapseLines(node.value), frame, out);
  }
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

function linkInline(node: MdNode, frame: InlineFrame, ctx: ConvertContext, out: PMNode[]): void {
  const { url } = linkTarget(node, ctx);
  const text = plainText(node);
  const children = node.children ?? [];
  const inner = (href: string | null) => {
    const next = href === null ? frame : withMark(frame, marks.link.create({ href }));
    const before = out.length;
    for (const child of children) inlineNode(child, { ...next, htmlMarks: frame.htmlMarks }, ctx, out);
    // A link that shows only images without alt text (a badge) keeps its address as its text.
    if (href !== null && out.length === before) pushText(href, next, out);
  };
  const resolved = ctx.resolved.has(node) ? ctx.resolved.get(node) : ctx.options.resolveLink?.(url, text, false);
  if (resolved) {
    if (resolved.kind === 'page') return pushAtom(pageSchema.nodes.pageMention.create({ pageId: resolved.pageId }), frame, out);
    if (resolved.kind === 'attachment') return inner(isBlobRef(resolved.src) ? resolved.src : null);
    // A database has no inline form: its link keeps only the text.
    if (resolved.kind === 'database') return inner(null);
    return inner(/^(https?|mailto|tel):/i.test(resolved.url) ? resolved.url : null);
  }
  if (url.startsWith(PAGE_ADDRESS)) return pushAtom(pageSchema.nodes.pageMention.create({ pageId: url.slice(PAGE_ADDRESS.length) }), frame, out);
  if (url.startsWith(DATE_ADDRESS) && DAY.test(url.slice(DATE_ADDRESS.length))) {
    return pushAtom(pageSchema.nodes.dateMention.create({ date: url.slice(DATE_ADDRESS.length) }), frame, out);
  }
  // Addresses of other schemes, and links whose address was removed, keep only their text.
  inner(url !== '' && (safeLink(url) !== null || isBlobRef(url)) ? url : null);
}

const OPEN_TAG = /^<(u|ins|mark|span)(\s[^>]*)?>$/i;
const CLOSE_TAG = /^<\/(u|ins|mark|span)\s*>$/i;

function attributeOf(attrs: string, name: string): string | null {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s"'>]+))`, 'i').exec(attrs);
  return match ? (match[1] ?? match[2] ?? match[3]) : null;
}

function htmlInline(raw: string, frame: InlineFrame, out: PMNode[]): void {
  const value = raw.trim();
  if (BR_TAG.test(value)) {
    pushAtom(pageSchema.nodes.hardBreak.create(), frame, out);
    return;
  }
  const open = OPEN_TAG.exec(value);
  if (open) {
    const tag = open[1].toLowerCase() === 'ins' ? 'u' : open[1].toLowerCase();
    const attrs = open[2] ?? '';
    const color = ['data-color', 'data-highlight-color', 'data-text-color'].map((name) => attributeOf(attrs, name)).find(isColorName);
    let mark: Mark | null = null;
    if (tag === 'u') mark = marks.underline.create();
    else if (tag === 'mark') mark = marks.highlight.create({ color: color ?? 'yellow' });
    else if (color) mark = marks.textColor.create({ color });
    frame.htmlMarks.push({ tag, mark });
    return;
  }
  const close = CLOSE_TAG.exec(value);
  if (close) {
    const tag = close[1].toLowerCase() === 'ins' ? 'u' : close[1].toLowerCase();
    for (let i = frame.htmlMarks.length - 1; i >= 0; i--) {
      if (frame.htmlMarks[i].tag === tag) {
        frame.htmlMarks.splice(i, 1);
        break;
      }
    }
  }
  // Other inline HTML is dropped; the text around it stays.
}

/** Removes white space at the very start and end of inline content. */
export function trimInline(nodes: PMNode[]): PMNode[] {
  const out = [...nodes];
  while (out.length > 0 && out[0].isText) {
    const trimmed = out[0].text!.replace(/^\s+/, '');
    if (trimmed !== '') {
      out[0] = pageSchema.text(trimmed, out[0].marks);
      break;
    }
    out.shift();
  }
  while (out.length > 0 && out[out.length - 1].isText) {
    const last = out[out.length - 1];
    const trimmed = last.text!.replace(/\s+$/, '');
    if (trimmed !== '') {
      out[out.length - 1] = pageSchema.text(trimmed, last.marks);
      break;
    }
    out.pop();
  }
  return out;
}

// ---- tables

function tableFromMdast(node: MdNode, metaJson: string | null, ctx: ConvertContext): PMNode {
  const meta = readTableMeta(metaJson);
  const sourceRows = node.children ?? [];
  const width = Math.max(1, ...sourceRows.map((row) => (row.children ?? []).length));
  const slots = slotsWithSpans(sourceRows.length, width, meta.spans);
  const align = node.align ?? [];
  const rows = slots.map((rowSlots, r) => {
    const sourceCells = sourceRows[r].children ?? [];
    const cells = rowSlots.map((slot) => {
      const key = `${r},${slot.column}`;
      const colours = meta.cellColors.get(key) ?? {};
      const source = sourceCells[slot.column];
      const inline = trimInline(source ? inlineFromMdast(source.children ?? [], ctx, true) : []);
      return pageSchema.nodes.tableCell.create(
        {
          colspan: slot.colspan,
          rowspan: slot.rowspan,
          textAlign: meta.aligns.get(key) ?? align[slot.column] ?? 'left',
          textColor: colours.text ?? null,
          backgroundColor: colours.background ?? null,
        },
        inline,
      );
    });
    const rowColours = meta.rowColors.get(r) ?? {};
    return pageSchema.nodes.tableRow.create({ textColor: rowColours.text ?? null, backgroundColor: rowColours.background ?? null }, cells);
  });
  const columnColors = meta.columnColors.length > 0
    ? JSON.stringify(meta.columnColors.map((entry) => ({ text: entry.text ?? null, background: entry.background ?? null })))
    : '[]';
  const table = pageSchema.nodes.table.create({ headerRow: meta.headerRow, headerColumn: meta.headerColumn, columnColors }, rows);
  return clampedTable(table, ctx);
}

interface HtmlCell {
  header: boolean;
  colspan: number;
  rowspan: number;
  children: MdNode[];
}

function htmlTableFromMdast(node: MdNode, ctx: ConvertContext): PMNode {
  const rows = (node.rows as { cells: HtmlCell[] }[]).map((row) =>
    pageSchema.nodes.tableRow.create(
      null,
      row.cells.map((cell) =>
        pageSchema.nodes.tableCell.create({ colspan: cell.colspan, rowspan: cell.rowspan }, trimInline(inlineFromMdast(cell.children, ctx, true))),
      ),
    ),
  );
  const table = pageSchema.nodes.table.create({ headerRow: node.headerRow === true, headerColumn: node.headerColumn === true }, rows);
  return clampedTable(table, ctx);
}

function clampedTable(table: PMNode, ctx: ConvertContext): PMNode {
  const result = normalizeTable(table);
  if (result.cutRows > 0 || result.cutColumns > 0) ctx.options.onTableClamped?.({ cutRows: result.cutRows, cutColumns: result.cutColumns });
  return container(result.table);
}

// ---- layouts, normalised last

/**
 * Column layouts everywhere in the tree: a column outside a layout gives up its blocks in place; inside one,
 * other blocks join the column before them (or the first), empty columns go, a layout with no column vanishes
 * and a layout with one column becomes that column's blocks.
 */
export function normalizeLayouts(containers: PMNode[], insideLayout = false): PMNode[] {
  const out: PMNode[] = [];
  for (const node of containers) {
    const kind = blockOf(node).type.name;
    const kids = childrenOf(node);
    if (kind === 'column' && !insideLayout) {
      out.push(...normalizeLayouts(kids));
      continue;
    }
    if (kind === 'columnList') {
      out.push(...normalizeLayout(node, kids));
      continue;
    }
    out.push(kids.length > 0 ? withChildren(node, normalizeLayouts(kids)) : node);
  }
  return out;
}

function normalizeLayout(layout: PMNode, kids: PMNode[]): PMNode[] {
  const columns: { column: PMNode; blocks: PMNode[] }[] = [];
  const before: PMNode[] = [];
  for (const kid of kids) {
    if (blockOf(kid).type.name === 'column') columns.push({ column: kid, blocks: childrenOf(kid) });
    else if (columns.length > 0) columns[columns.length - 1].blocks.push(kid);
    else before.push(kid);
  }
  if (columns.length > 0) columns[0].blocks.unshift(...before);
  // Databases, daily tasks and canvas frames may not stand in a column: they follow the layout.
  const moved: PMNode[] = [];
  const kept = columns
    .map((entry) => {
      const blocks: PMNode[] = [];
      for (const block of normalizeLayouts(entry.blocks)) (holdsOutsideColumnBlock(block) ? moved : blocks).push(block);
      return { column: entry.column, blocks };
    })
    .filter((entry) => entry.blocks.length > 0);
  if (kept.length === 0) return before.length > 0 && columns.length === 0 ? normalizeLayouts(before) : moved;
  if (kept.length === 1) return [...kept[0].blocks, ...moved];
  return [withChildren(layout, kept.map((entry) => withChildren(entry.column, entry.blocks))), ...moved];
}

function childrenOf(node: PMNode): PMNode[] {
  const out: PMNode[] = [];
  childGroupOf(node)?.forEach((child) => out.push(child));
  return out;
}

function withChildren(node: PMNode, kids: PMNode[]): PMNode {
  const content = [blockOf(node)];
  if (kids.length > 0) content.push(pageSchema.nodes.blockGroup.create(null, kids));
  return node.type.create(node.attrs, content);
}
