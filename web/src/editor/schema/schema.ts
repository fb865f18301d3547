// The page schema: the node types, marks and attributes of a page's content, shared by the editor, the converters
// and the data worker's reader. Nothing here touches the DOM at load time; parse rules only run when a DOM parser
// is used in the page.

import { Schema, type DOMOutputSpec, type MarkSpec, type NodeSpec, type TagParseRule } from '@tiptap/pm/model';
import {
  attachmentName,
  attrDefaults,
  blobSource,
  boolean,
  calloutIcon,
  color,
  imageSource,
  markColor,
  number,
  readAttrs,
  text,
  writeAttrs,
  type AttrDef,
  type AttrDefs,
} from './attributes';
import { safeImageSource, safeLink } from './urls';

interface BlockTypeDef {
  attrs: AttrDefs;
  /** ProseMirror content expression; absent for atoms. */
  content?: string;
  code?: boolean;
  marker?: boolean;
}

const textAlign = (): AttrDef => text('left');

/** A picture a bookmark shows: a stored preview image ("blob:") or a web address; else null. */
function optionalImageSource(): AttrDef {
  return { default: null, read: (raw) => (raw !== null && safeImageSource(raw) !== '' ? raw : null) };
}

function bookmarkUrl(): AttrDef {
  return { default: '', read: (raw) => (raw === null ? '' : (safeLink(raw) ?? '')) };
}

/** The block types of the group `blockContent`, in schema order. */
export const BLOCK_TYPES: Record<string, BlockTypeDef> = {
  paragraph: { content: 'inline*', attrs: { textAlign: textAlign() } },
  heading: { content: 'inline*', attrs: { textAlign: textAlign(), level: number(1) } },
  bulletListItem: { content: 'inline*', attrs: { textAlign: textAlign() } },
  numberedListItem: { content: 'inline*', attrs: { textAlign: textAlign(), start: number(null) } },
  checkListItem: { content: 'inline*', attrs: { textAlign: textAlign(), checked: boolean(false) } },
  toggleListItem: { content: 'inline*', attrs: { textAlign: textAlign() } },
  quote: { content: 'inline*', attrs: { textAlign: textAlign() } },
  callout: { content: 'inline*', attrs: { textAlign: textAlign(), icon: calloutIcon(), color: color('blue') } },
  codeBlock: {
    content: 'text*',
    code: true,
    attrs: { language: text(null), wrap: boolean(false), view: text('both') },
  },
  divider: { attrs: {} },
  equation: { attrs: { latex: text('') } },
  image: { attrs: { src: imageSource(), alt: text(''), caption: text(''), width: number(null) } },
  attachment: {
    attrs: { src: blobSource(), name: attachmentName(), size: number(null), mime: text(''), caption: text('') },
  },
  bookmark: {
    attrs: {
      url: bookmarkUrl(),
      title: text(null),
      description: text(null),
      image: optionalImageSource(),
      favicon: optionalImageSource(),
    },
  },
  pageLink: { attrs: { pageId: text('') } },
  database: { attrs: { databaseId: text('') } },
  canvasFrame: { attrs: { frameId: text(''), pageId: text(''), title: text(''), caption: text('') } },
  dailyTasks: { attrs: { sources: text(''), day: text('') } },
  columnList: { marker: true, attrs: {} },
  column: { marker: true, attrs: { width: number(null) } },
  table: {
    content: 'tableRow+',
    attrs: { headerRow: boolean(false), headerColumn: boolean(false), columnColors: text('[]') },
  },
};

export const BLOCK_TYPE_NAMES = Object.keys(BLOCK_TYPES);

export const CONTAINER_ATTRS: AttrDefs = { id: text(null), textColor: color(null), backgroundColor: color(null) };
export const TABLE_ROW_ATTRS: AttrDefs = { textColor: color(null), backgroundColor: color(null) };
/** Cell attributes in "data-*" form; `colspan`, `rowspan` and `colwidth` have their own HTML forms. */
export const TABLE_CELL_DATA_ATTRS: AttrDefs = {
  textAlign: textAlign(),
  textColor: color(null),
  backgroundColor: color(null),
};

export const MAX_TABLE_ROWS = 1000;
export const MAX_TABLE_COLUMNS = 100;

/** Marks in schema order, which is also the order in which they nest when written out. */
export const MARK_NAMES = ['link', 'bold', 'italic', 'strike', 'underline', 'highlight', 'textColor', 'code'] as const;
export type MarkName = (typeof MARK_NAMES)[number];

export const INLINE_NODE_NAMES = ['text', 'hardBreak', 'inlineEquation', 'pageMention', 'dateMention'] as const;

/** The attributes of any node type, by name, for readers outside the DOM (the hast path of the worker). */
export function attrDefsOf(typeName: string): AttrDefs | null {
  if (typeName in BLOCK_TYPES) return BLOCK_TYPES[typeName].attrs;
  if (typeName === 'blockContainer') return CONTAINER_ATTRS;
  if (typeName === 'tableRow') return TABLE_ROW_ATTRS;
  return null;
}

type GetAttribute = (name: string) => string | null;
const fromElement = (dom: HTMLElement): GetAttribute => (name) => dom.getAttribute(name);

function blockSpec(name: string, def: BlockTypeDef): NodeSpec {
  const spec: NodeSpec = {
    group: 'blockContent',
    attrs: attrDefaults(def.attrs),
    parseDOM: [
      {
        tag: `div[data-content-type="${name}"]`,
        getAttrs: (dom) => readAttrs(def.attrs, fromElement(dom)),
        ...(def.code ? { preserveWhitespace: 'full' as const, contentElement: 'code' } : {}),
        ...(name === 'table' ? { contentElement: 'tbody' } : {}),
      },
    ],
    toDOM: (node) => {
      const attrs: Record<string, string> = { 'data-content-type': name, ...writeAttrs(def.attrs, node.attrs) };
      if (name === 'image' && attrs['data-src'] && !safeImageSource(attrs['data-src'])) delete attrs['data-src'];
      if (def.marker) attrs.contenteditable = 'false';
      if (def.code) return ['div', attrs, ['pre', ['code', 0]]];
      if (name === 'table') return ['div', attrs, ['table', ['tbody', 0]]];
      return def.content ? ['div', attrs, 0] : ['div', attrs];
    },
  };
  if (def.content) spec.content = def.content;
  else spec.atom = true;
  if (def.code) {
    spec.code = true;
    spec.marks = '';
    spec.defining = true;
  }
  if (def.marker) {
    spec.selectable = false;
    spec.draggable = false;
  }
  if (name === 'table') {
    spec.isolating = true;
    spec.tableRole = 'table';
  }
  return spec;
}

function parseSpan(value: string | null): number {
  const parsed = value !== null && /^\s*\d+\s*$/.test(value) ? parseInt(value, 10) : 1;
  return Math.max(1, parsed);
}

/** A cell's column widths: only when every entry is a finite positive number. */
export function readColwidth(raw: string | null): number[] | null {
  if (raw === null || raw.trim() === '') return null;
  const widths = raw.split(',').map((part) => (part.trim() === '' ? NaN : Number(part)));
  return widths.every((width) => Number.isFinite(width) && width > 0) ? widths : null;
}

/** Cell attributes from HTML: spans as decimal integers of at least 1, capped at the table limits. */
export function readCellAttrs(get: GetAttribute): Record<string, unknown> {
  return {
    colspan: Math.min(MAX_TABLE_COLUMNS, parseSpan(get('colspan'))),
    rowspan: Math.min(MAX_TABLE_ROWS, parseSpan(get('rowspan'))),
    colwidth: readColwidth(get('data-colwidth')),
    ...readAttrs(TABLE_CELL_DATA_ATTRS, get),
  };
}

export function writeCellAttrs(attrs: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  if (typeof attrs.colspan === 'number' && attrs.colspan > 1) out.colspan = String(attrs.colspan);
  if (typeof attrs.rowspan === 'number' && attrs.rowspan > 1) out.rowspan = String(attrs.rowspan);
  if (Array.isArray(attrs.colwidth) && attrs.colwidth.length > 0) out['data-colwidth'] = attrs.colwidth.join(',');
  return { ...out, ...writeAttrs(TABLE_CELL_DATA_ATTRS, attrs) };
}

function inlineAtom(name: string, attr: string, fromText: boolean): NodeSpec {
  const htmlName = 'data-' + attr.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
  return {
    group: 'inline',
    inline: true,
    atom: true,
    attrs: { [attr]: { default: '' } },
    parseDOM: [
      {
        tag: `span[data-node-type="${name}"]`,
        getAttrs: (dom) => ({ [attr]: (fromText ? dom.textContent : dom.getAttribute(htmlName)) ?? '' }),
      },
    ],
    toDOM: (node): DOMOutputSpec =>
      fromText
        ? ['span', { 'data-node-type': name }, String(node.attrs[attr])]
        : ['span', { 'data-node-type': name, [htmlName]: String(node.attrs[attr]) }],
  };
}

function buildNodes(): Record<string, NodeSpec> {
  const nodes: Record<string, NodeSpec> = {
    doc: { content: 'blockGroup+' },
    blockGroup: {
      content: 'blockContainer+',
      parseDOM: [{ tag: 'div[data-node-type="blockGroup"]' }],
      toDOM: () => ['div', { 'data-node-type': 'blockGroup' }, 0],
    },
    blockContainer: {
      content: 'blockContent blockGroup?',
      defining: true,
      attrs: attrDefaults(CONTAINER_ATTRS),
      parseDOM: [
        { tag: 'div[data-node-type="blockContainer"]', getAttrs: (dom) => readAttrs(CONTAINER_ATTRS, fromElement(dom)) },
      ],
      toDOM: (node) => ['div', { 'data-node-type': 'blockContainer', ...writeAttrs(CONTAINER_ATTRS, node.attrs) }, 0],
    },
  };
  for (const [name, def] of Object.entries(BLOCK_TYPES)) nodes[name] = blockSpec(name, def);
  nodes.tableRow = {
    content: 'tableCell+',
    tableRole: 'row',
    attrs: attrDefaults(TABLE_ROW_ATTRS),
    parseDOM: [{ tag: 'tr', getAttrs: (dom) => readAttrs(TABLE_ROW_ATTRS, fromElement(dom)) }],
    toDOM: (node) => ['tr', writeAttrs(TABLE_ROW_ATTRS, node.attrs), 0],
  };
  nodes.tableCell = {
    content: 'inline*',
    isolating: true,
    tableRole: 'cell',
    attrs: {
      colspan: { default: 1 },
      rowspan: { default: 1 },
      colwidth: { default: null },
      ...attrDefaults(TABLE_CELL_DATA_ATTRS),
    },
    parseDOM: ['td', 'th'].map(
      (tag): TagParseRule => ({ tag, getAttrs: (dom) => readCellAttrs(fromElement(dom)) }),
    ),
    toDOM: (node) => ['td', writeCellAttrs(node.attrs), 0],
  };
  nodes.text = { group: 'inline' };
  nodes.hardBreak = {
    group: 'inline',
    inline: true,
    selectable: false,
    parseDOM: [{ tag: 'br' }],
    toDOM: () => ['br'],
  };
  nodes.inlineEquation = inlineAtom('inlineEquation', 'latex', true);
  nodes.pageMention = inlineAtom('pageMention', 'pageId', false);
  nodes.dateMention = inlineAtom('dateMention', 'date', true);
  return nodes;
}

const HIGHLIGHT_ATTRS: AttrDefs = { highlightColor: markColor('yellow') };
const TEXT_COLOR_ATTRS: AttrDefs = { textColor: markColor('default') };

function buildMarks(): Record<MarkName, MarkSpec> {
  return {
    link: {
      attrs: { href: { default: '' } },
      inclusive: false,
      parseDOM: [
        {
          tag: 'a[href]',
          getAttrs: (dom) => {
            const href = safeLink(dom.getAttribute('href'));
            return href === null ? false : { href };
          },
        },
      ],
      toDOM: (mark) => {
        const href = safeLink(mark.attrs.href);
        return ['a', href === null ? {} : { href }, 0];
      },
    },
    bold: { parseDOM: [{ tag: 'strong' }, { tag: 'b' }], toDOM: () => ['strong', 0] },
    italic: { parseDOM: [{ tag: 'em' }, { tag: 'i' }], toDOM: () => ['em', 0] },
    strike: { parseDOM: [{ tag: 's' }, { tag: 'del' }, { tag: 'strike' }], toDOM: () => ['s', 0] },
    underline: { parseDOM: [{ tag: 'u' }], toDOM: () => ['u', 0] },
    highlight: {
      attrs: { color: { default: 'yellow' } },
      parseDOM: [
        {
          tag: 'mark',
          getAttrs: (dom) => ({ color: readAttrs(HIGHLIGHT_ATTRS, fromElement(dom)).highlightColor }),
        },
      ],
      toDOM: (mark) => ['mark', writeAttrs(HIGHLIGHT_ATTRS, { highlightColor: mark.attrs.color }), 0],
    },
    textColor: {
      attrs: { color: { default: 'default' } },
      parseDOM: [
        {
          tag: 'span[data-text-color]',
          getAttrs: (dom) => ({ color: readAttrs(TEXT_COLOR_ATTRS, fromElement(dom)).textColor }),
        },
      ],
      toDOM: (mark) => ['span', writeAttrs(TEXT_COLOR_ATTRS, { textColor: mark.attrs.color }), 0],
    },
    code: { code: true, parseDOM: [{ tag: 'code' }], toDOM: () => ['code', 0] },
  };
}

/** The node specs and mark specs, for the editor layer to build its extensions from. */
export const pageNodeSpecs: Record<string, NodeSpec> = buildNodes();
export const pageMarkSpecs: Record<MarkName, MarkSpec> = buildMarks();

export const pageSchema = new Schema({ nodes: pageNodeSpecs, marks: pageMarkSpecs, topNode: 'doc' });

export function isMarkerType(name: string): boolean {
  return name === 'columnList' || name === 'column';
}
