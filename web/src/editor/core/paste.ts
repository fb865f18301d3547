// What a paste becomes, decided from the clipboard's contents before anything touches the document: the steps run
// in order and the first that applies wins. Inserting is done by `clipboard.ts`.

import { Fragment, Slice, type Mark, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { htmlToBlocks, markdownToBlocks, type ImportOptions } from '../convert';
import { blobRefOf } from '../../model/blob-ref';
import {
  TABLE_CELL_DATA_ATTRS,
  attrDefsOf,
  cleanAttachmentName,
  dataAttributeName,
  isColorName,
  pageSchema,
  readAttrs,
  readCellAttrs,
  safeLink,
  type TableClamp,
} from '../schema';
import { newContainer } from './structure';
import type { FrameLinkTarget } from './editor-context';

export interface ClipboardInput {
  html: string;
  text: string;
  files: File[];
  /** The clipboard's types, to recognise code editors that mark their own data. */
  types: string[];
  plain: boolean;
  /** The caret is in a code block. */
  inCode: boolean;
  /** Text is selected within one text block. */
  textSelected: boolean;
  /** The caret stands in an empty text block with an empty selection. */
  inEmptyBlock: boolean;
  inTable: boolean;
  /** Images can be stored as blobs (the host gave an upload). */
  canStoreImages?: boolean;
  /** The canvas frame the text links to, when the host recognised it as a frame link. */
  frame?: FrameLinkTarget | null;
}

/** A "data:" image of pasted content, named by the blob reference it will be stored under. */
export interface PastedImage {
  ref: string;
  bytes: Uint8Array;
  mime: string;
}

export type PastePlan =
  | { kind: 'code-text'; text: string }
  | { kind: 'own-slice' }
  | { kind: 'link-selection'; href: string }
  | { kind: 'files'; files: File[] }
  | { kind: 'linked-text'; url: string }
  | { kind: 'canvas-frame'; frame: FrameLinkTarget }
  | { kind: 'blocks'; doc: PMNode; clamp: TableClamp | null; images?: PastedImage[]; droppedImages?: number };

// Code editors put their own type on the clipboard; their HTML is coloured code, not content.
const CODE_EDITOR_TYPES = ['vscode-editor-data', 'application/vnd.code.copymetadata'];
// The editor's own slice marker, written by ProseMirror on copy.
const SLICE_MARKER = /data-pm-slice=/;

export function isWebAddress(text: string): boolean {
  const trimmed = text.trim();
  if (!/^https?:\/\/\S+$/i.test(trimmed)) return false;
  try {
    const url = new URL(trimmed);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

const MARKDOWN_LINE = /^(?:#{1,6}\s|\s*[-*+]\s|\s*\d+[.)]\s|```|~~~|>|\$\$|\|.*\|\s*$|(?:-{3,}|\*{3,}|_{3,})\s*$)/m;
const MARKDOWN_INLINE =
  /\*\*[^*\n]+\*\*|__[^_\n]+__|~~[^~\n]+~~|`[^`\n]+`|\[[^\]\n]*\]\((?:https?:|\/|#|mailto:)[^)\s]*\)|!\[[^\]\n]*\]\([^)\s]+\)/;

export function looksLikeMarkdown(text: string): boolean {
  return MARKDOWN_LINE.test(text) || MARKDOWN_INLINE.test(text);
}

/** Rows of tab-separated text; cells in quotes may hold tabs, newlines and doubled quotes. */
export function parseTsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let i = 0;
  const source = text.replace(/\r\n?/g, '\n').replace(/\n$/, '');
  let atCellStart = true;
  while (i < source.length) {
    const char = source[i];
    if (atCellStart && char === '"') {
      // A quoted cell runs to the next quote that is not doubled.
      let j = i + 1;
      let value = '';
      let closed = false;
      while (j < source.length) {
        if (source[j] === '"') {
          if (source[j + 1] === '"') {
            value += '"';
            j += 2;
            continue;
          }
          closed = true;
          j++;
          break;
        }
        value += source[j++];
      }
      if (closed && (j >= source.length || source[j] === '\t' || source[j] === '\n')) {
        cell = value;
        i = j;
        atCellStart = false;
        continue;
      }
    }
    atCellStart = false;
    if (char === '\t') {
      row.push(cell);
      cell = '';
      atCellStart = true;
    } else if (char === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      atCellStart = true;
    } else {
      cell += char;
    }
    i++;
  }
  row.push(cell);
  rows.push(row);
  return rows;
}

/** The rows when the text forms a table: enough rows of at least two cells, not every row starting empty. */
export function tsvTable(text: string, inTable: boolean): string[][] | null {
  if (!text.includes('\t')) return null;
  const rows = parseTsv(text);
  if (rows.length < (inTable ? 1 : 2)) return null;
  if (rows.some((row) => row.length < 2)) return null;
  if (rows.every((row) => row[0] === '')) return null;
  return rows;
}

function inlineText(schema: Schema, text: string): PMNode[] {
  const nodes: PMNode[] = [];
  text.split('\n').forEach((line, index) => {
    if (index > 0) nodes.push(schema.nodes.hardBreak.create());
    if (line !== '') nodes.push(schema.text(line));
  });
  return nodes;
}

export function tableDoc(rows: string[][]): PMNode {
  const schema = pageSchema;
  const width = Math.max(...rows.map((row) => row.length));
  const rowNodes = rows.map((row) =>
    schema.nodes.tableRow.create(
      null,
      Array.from({ length: width }, (_, c) => schema.nodes.tableCell.create(null, inlineText(schema, row[c] ?? ''))),
    ),
  );
  const table = schema.nodes.table.create({ headerRow: false, headerColumn: false }, rowNodes);
  return docOf([newContainer(schema, table)]);
}

function docOf(containers: PMNode[]): PMNode {
  const schema = pageSchema;
  const content = containers.length > 0 ? containers : [newContainer(schema, schema.nodes.paragraph.create())];
  return schema.nodes.doc.create(null, schema.nodes.blockGroup.create(null, content));
}

/** Plain text as paragraphs: blank lines part them, single newlines are line breaks, no-break spaces spaces. */
export function textDoc(text: string): PMNode {
  const schema = pageSchema;
  const paragraphs = text
    .replace(/\r\n?/g, '\n')
    .replace(/\u00a0/g, ' ')
    .split(/\n[ \t]*\n/)
    .filter((part) => part.trim() !== '')
    .map((part) => newContainer(schema, schema.nodes.paragraph.create(null, inlineText(schema, part))));
  return docOf(paragraphs);
}

const isPlainParagraph = (container: PMNode): boolean =>
  container.childCount === 1 && container.child(0).type.name === 'paragraph';

function isEmptyParagraphContainer(container: PMNode): boolean {
  return isPlainParagraph(container) && container.child(0).content.size === 0;
}

/** The document without its empty paragraphs (keeping one when nothing else is left). */
function dropEmptyParagraphs(doc: PMNode): PMNode {
  const kept: PMNode[] = [];
  doc.forEach((group) => group.forEach((container) => void (isEmptyParagraphContainer(container) || kept.push(container))));
  return docOf(kept);
}

function onlyPlainParagraphs(doc: PMNode): boolean {
  let plain = true;
  doc.forEach((group) =>
    group.forEach((container) => {
      if (!isPlainParagraph(container)) plain = false;
      container.child(0).forEach((inline) => {
        if (inline.marks.length > 0 || (!inline.isText && inline.type.name !== 'hardBreak')) plain = false;
      });
    }),
  );
  return plain;
}

/** What converting pasted content found besides blocks: a cut table, "data:" images kept and dropped. */
interface Found {
  clamp: TableClamp | null;
  images: PastedImage[];
  droppedImages: number;
}

// "data:" images become blobs: each is named by its reference now and stored before the blocks go in.
function importOptions(input: ClipboardInput, found: Found): ImportOptions {
  return {
    onTableClamped: (clamp) => (found.clamp = clamp),
    storeDataImage: input.canStoreImages
      ? (bytes, mime) => {
          const ref = blobRefOf(bytes);
          if (!found.images.some((image) => image.ref === ref)) found.images.push({ ref, bytes, mime });
          return ref;
        }
      : undefined,
    onDataImagesDropped: (count) => (found.droppedImages += count),
  };
}

function converted(input: ClipboardInput, convert: (options: ImportOptions) => PMNode): PastePlan & { kind: 'blocks' } {
  const found: Found = { clamp: null, images: [], droppedImages: 0 };
  const doc = convert(importOptions(input, found));
  return { kind: 'blocks', doc, clamp: found.clamp, images: found.images, droppedImages: found.droppedImages };
}

function textPlan(input: ClipboardInput): PastePlan {
  const text = input.text;
  if (isWebAddress(text)) return { kind: 'linked-text', url: text.trim() };
  const rows = tsvTable(text, input.inTable);
  if (rows) return { kind: 'blocks', doc: tableDoc(rows), clamp: null };
  if (looksLikeMarkdown(text)) return converted(input, (options) => markdownToBlocks(text, options));
  return { kind: 'blocks', doc: textDoc(text), clamp: null };
}

/** The paste steps in order; null when there is nothing to paste. */
export function planPaste(input: ClipboardInput): PastePlan | null {
  if (input.inCode) return input.text === '' ? null : { kind: 'code-text', text: input.text };
  const html = input.html.trim();
  if (html !== '' && !input.plain && SLICE_MARKER.test(html)) return { kind: 'own-slice' };
  if (input.textSelected && !input.plain && isWebAddress(input.text)) return { kind: 'link-selection', href: input.text.trim() };
  if (input.frame && !input.plain && !input.inTable) return { kind: 'canvas-frame', frame: input.frame };
  const names = input.files.map((file) => file.name).join('\n');
  if (input.files.length > 0 && html === '' && (input.text.trim() === '' || input.text.trim() === names.trim())) {
    return { kind: 'files', files: input.files };
  }
  const fromCodeEditor = input.types.some((type) => CODE_EDITOR_TYPES.includes(type));
  if (html !== '' && !input.plain && !fromCodeEditor) {
    const plan = converted(input, (options) => dropEmptyParagraphs(htmlToBlocks(html, options)));
    if (!(onlyPlainParagraphs(plan.doc) && looksLikeMarkdown(input.text))) return plan;
  }
  if (input.text === '') return null;
  return textPlan(input);
}

// ---- the editor's own slices: whatever the marker says, every attribute passes the schema's checks again

function rawOf(attrs: Record<string, unknown>, names: string[]): (htmlName: string) => string | null {
  const byHtml = new Map(names.map((name) => [dataAttributeName(name), name]));
  return (htmlName) => {
    const name = byHtml.get(htmlName);
    const value = name === undefined ? undefined : attrs[name];
    return value === null || value === undefined ? null : String(value);
  };
}

function checkedAttrs(node: PMNode): Record<string, unknown> {
  const attrs = node.attrs as Record<string, unknown>;
  const name = node.type.name;
  const defs = attrDefsOf(name);
  if (defs) {
    const read = readAttrs(defs, rawOf(attrs, Object.keys(defs)));
    if (name === 'attachment' && typeof read.name === 'string' && read.name !== '') read.name = cleanAttachmentName(read.name);
    return read;
  }
  if (name === 'tableCell') {
    const data = rawOf(attrs, Object.keys(TABLE_CELL_DATA_ATTRS));
    const colwidth = Array.isArray(attrs.colwidth) ? attrs.colwidth.join(',') : null;
    return readCellAttrs((html) =>
      html === 'colspan' || html === 'rowspan'
        ? attrs[html] === undefined || attrs[html] === null
          ? null
          : String(attrs[html])
        : html === 'data-colwidth'
          ? colwidth
          : data(html),
    );
  }
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(attrs)) out[key] = typeof value === 'string' ? value : String(value ?? '');
  return out;
}

function checkedMarks(marks: readonly Mark[]): Mark[] {
  const out: Mark[] = [];
  for (const mark of marks) {
    const name = mark.type.name;
    if (name === 'link') {
      const href = safeLink(mark.attrs.href);
      if (href !== null) out.push(mark.type.create({ href }));
    } else if (name === 'highlight') {
      out.push(mark.type.create({ color: isColorName(mark.attrs.color) ? mark.attrs.color : 'yellow' }));
    } else if (name === 'textColor') {
      out.push(mark.type.create({ color: isColorName(mark.attrs.color) ? mark.attrs.color : 'default' }));
    } else {
      out.push(mark.type.create());
    }
  }
  return out;
}

function checkedNode(node: PMNode): PMNode {
  if (node.isText) return node.mark(checkedMarks(node.marks));
  const content: PMNode[] = [];
  node.forEach((child) => content.push(checkedNode(child)));
  const attrs = Object.keys(node.type.spec.attrs ?? {}).length === 0 ? null : checkedAttrs(node);
  return node.type.create(attrs, Fragment.from(content), checkedMarks(node.marks));
}

/** A pasted slice with every attribute and link read again through the schema's checks. */
export function checkSlice(slice: Slice): Slice {
  const content: PMNode[] = [];
  slice.content.forEach((node) => content.push(checkedNode(node)));
  return new Slice(Fragment.from(content), slice.openStart, slice.openEnd);
}
