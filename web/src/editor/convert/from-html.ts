// HTML to blocks, for pasting from browsers and office documents and for imports. No DOM is needed, so the
// data worker can run it: the fragment is parsed to a hast tree, cleaned, rewritten, turned into a Markdown tree
// and then read like Markdown.

import type { Element, Parents } from 'hast';
import { fromHtml } from 'hast-util-from-html';
import { toMdast, type Handle, type State } from 'hast-util-to-mdast';
import type { Node as PMNode } from '@tiptap/pm/model';
import { attrDefsOf, isColorName } from '../schema';
import { finish } from './from-markdown';
import { cleanHtml, classesOf } from './html-clean';
import { rewriteHtml, textOf } from './html-rewrite';
import { blocksFromMdast, isPhrasingNode, newContext, type MdNode } from './mdast-to-blocks';
import type { ImportOptions } from './options';

/** A page document from an HTML fragment. */
export function htmlToBlocks(html: string, options: ImportOptions = {}): PMNode {
  const tree = rewriteHtml(cleanHtml(fromHtml(html, { fragment: true })));
  const mdast = toMdast(tree, { handlers: HANDLERS }) as unknown as MdNode;
  const ctx = newContext(options);
  return finish(blocksFromMdast(mdast.children ?? [], ctx), ctx);
}

// Marks that Markdown has no node for ride on a link node: the toolkit's wrapping treats it as phrasing and, unlike
// emphasis, never merges neighbours. The reader looks at `data.pageMark` before the node type.
const pageMark = (mark: Record<string, unknown>, children: MdNode[]): MdNode => ({ type: 'link', url: '', title: null, data: { pageMark: mark }, children });

function all(state: State, node: Element): MdNode[] {
  return state.all(node) as unknown as MdNode[];
}

function flow(state: State, nodes: MdNode[]): MdNode[] {
  return state.toFlow(nodes as never) as unknown as MdNode[];
}

function colourOf(node: Element, names: string[]): string | null {
  for (const name of names) {
    const value = node.properties?.[name];
    if (isColorName(value)) return value as string;
  }
  return null;
}

/** Flow content as phrasing, blocks separated by line breaks (table cells hold one line of inline content). */
function flatten(nodes: MdNode[]): MdNode[] {
  const out: MdNode[] = [];
  let afterBlock = false;
  for (const node of nodes) {
    if (isPhrasingNode(node)) {
      if (afterBlock) out.push({ type: 'break' });
      afterBlock = false;
      out.push(node);
      continue;
    }
    const inner = node.type === 'code' ? [{ type: 'text', value: node.value ?? '' }] : flatten(node.children ?? []);
    if (inner.length === 0) continue;
    if (out.length > 0) out.push({ type: 'break' });
    out.push(...inner);
    afterBlock = true;
  }
  return out;
}

function rowsOf(node: Element): Element[] {
  const rows: Element[] = [];
  for (const child of node.children) {
    if (child.type !== 'element' || child.tagName === 'table') continue;
    if (child.tagName === 'tr') rows.push(child);
    else rows.push(...rowsOf(child));
  }
  return rows;
}

const span = (value: unknown): number => {
  const parsed = typeof value === 'number' ? value : parseInt(String(value ?? ''), 10);
  return Number.isFinite(parsed) && parsed >= 1 ? Math.floor(parsed) : 1;
};

const table: Handle = (state, node) => {
  if (state.inTable) return { type: 'text', value: textOf(node) };
  state.inTable = true;
  const rows = rowsOf(node).map((row) => ({
    cells: row.children
      .filter((cell): cell is Element => cell.type === 'element' && (cell.tagName === 'td' || cell.tagName === 'th'))
      .map((cell) => ({
        header: cell.tagName === 'th',
        colspan: span(cell.properties?.colSpan),
        rowspan: span(cell.properties?.rowSpan),
        children: flatten(all(state, cell)),
      })),
  }));
  state.inTable = false;
  const nonEmpty = rows.filter((row) => row.cells.length > 0);
  if (nonEmpty.length === 0) return undefined;
  const headerRow = nonEmpty[0].cells.every((cell) => cell.header);
  const headerColumn = nonEmpty.length > 1 && nonEmpty.slice(1).every((row) => row.cells[0]?.header === true);
  return { type: 'htmlTable', rows: nonEmpty, headerRow, headerColumn } as never;
};

const CODE_PREFIXES = ['language-', 'lang-', 'highlight-source-', 'highlight-text-'];

function languageOf(elements: (Element | undefined)[]): string | null {
  for (const candidate of elements) {
    if (!candidate) continue;
    for (const name of classesOf(candidate)) {
      const prefix = CODE_PREFIXES.find((p) => name.startsWith(p));
      if (prefix && name.length > prefix.length) return name.slice(prefix.length);
    }
  }
  return null;
}

const pre: Handle = (_state, node, parent?: Parents) => {
  const code = node.children.find((child): child is Element => child.type === 'element' && child.tagName === 'code');
  const parentElement = parent && parent.type === 'element' ? parent : undefined;
  return { type: 'code', lang: languageOf([node, code, parentElement]), meta: null, value: textOf(node).replace(/\n$/, '') };
};

const HANDLERS: Record<string, Handle> = {
  details: (state, node) => {
    const summary = node.children.find((child): child is Element => child.type === 'element' && child.tagName === 'summary');
    const rest = { ...node, children: node.children.filter((child) => child !== summary) };
    return { type: 'toggle', children: summary ? all(state, summary) : [], body: flow(state, all(state, rest)) } as never;
  },
  'qb-callout': (state, node) => {
    const content = flow(state, all(state, node));
    const first = content[0]?.type === 'paragraph' ? content[0] : null;
    // Pasted HTML may carry this element itself: its attributes pass the schema's own checks.
    const defs = attrDefsOf('callout')!;
    const raw = (value: unknown) => (value === undefined || value === null ? null : String(value));
    return {
      type: 'callout',
      icon: defs.icon.read(raw(node.properties?.icon)),
      color: defs.color.read(raw(node.properties?.color ?? 'gray')),
      children: first ? (first.children ?? []) : [],
      body: first ? content.slice(1) : content,
    } as never;
  },
  'qb-columns': (state, node) => ({
    type: 'columns',
    columns: node.children
      .filter((child): child is Element => child.type === 'element')
      .map((column) => {
        const width = Number(column.properties?.width);
        return { width: Number.isFinite(width) && width > 0 ? width : null, body: flow(state, all(state, column)) };
      }),
  }) as never,
  'qb-checkbox': (state, node) => ({ type: 'checkbox', checked: node.properties?.checked === true, children: flatten(all(state, node)) }) as never,
  table,
  pre,
  u: (state, node) => pageMark({ name: 'underline' }, all(state, node)) as never,
  ins: (state, node) => pageMark({ name: 'underline' }, all(state, node)) as never,
  mark: (state, node) => {
    const color = colourOf(node, ['dataHighlightColor', 'dataColor']) ?? 'yellow';
    return pageMark({ name: 'highlight', color }, all(state, node)) as never;
  },
  span: (state, node) => {
    const color = colourOf(node, ['dataTextColor', 'dataColor']);
    const inner = all(state, node);
    return (color ? pageMark({ name: 'textColor', color }, inner) : inner) as never;
  },
};
