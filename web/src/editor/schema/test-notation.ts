// A small notation for page documents in tests:
//   doc(p('on', b('e')), h(2, 'Title'), li('item', kids(p('child'))))
// Blocks take inline content (strings, marked runs, inline atoms), an optional `kids(...)` child group and an
// optional `attrs({...})` for the container. Ids are fresh; compare documents with `shape` which leaves them out.

import type { Mark, Node as PMNode } from '@tiptap/pm/model';
import { container, pageDoc } from './builders';
import { pageSchema } from './schema';

type Inline = string | PMNode | Inline[];
interface Kids {
  kids: PMNode[];
}
interface ContainerAttrs {
  containerAttrs: Record<string, unknown>;
}
type Part = Inline | Kids | ContainerAttrs;

export const kids = (...containers: PMNode[]): Kids => ({ kids: containers });
export const attrs = (containerAttrs: Record<string, unknown>): ContainerAttrs => ({ containerAttrs });

function flatInline(parts: Inline[], out: PMNode[] = []): PMNode[] {
  for (const part of parts) {
    if (Array.isArray(part)) flatInline(part, out);
    else if (typeof part === 'string') {
      if (part !== '') out.push(pageSchema.text(part));
    } else out.push(part);
  }
  return out;
}

/** A container around a block of `type` with the given block attributes and parts. */
export function blk(type: string, blockAttrs: Record<string, unknown>, ...parts: Part[]): PMNode {
  const inline: Inline[] = [];
  let children: PMNode[] = [];
  let containerAttrs: Record<string, unknown> = {};
  for (const part of parts) {
    if (part && typeof part === 'object' && 'kids' in part) children = part.kids;
    else if (part && typeof part === 'object' && 'containerAttrs' in part) containerAttrs = part.containerAttrs;
    else inline.push(part as Inline);
  }
  const nodeType = pageSchema.nodes[type];
  return container(nodeType.create(blockAttrs, flatInline(inline)), children, containerAttrs);
}

export const doc = (...containers: PMNode[]): PMNode => pageDoc(containers);
export const p = (...parts: Part[]) => blk('paragraph', {}, ...parts);
export const h = (level: number, ...parts: Part[]) => blk('heading', { level }, ...parts);
export const li = (...parts: Part[]) => blk('bulletListItem', {}, ...parts);
export const ol = (start: number | null, ...parts: Part[]) => blk('numberedListItem', { start }, ...parts);
export const todo = (checked: boolean, ...parts: Part[]) => blk('checkListItem', { checked }, ...parts);
export const toggle = (...parts: Part[]) => blk('toggleListItem', {}, ...parts);
export const quote = (...parts: Part[]) => blk('quote', {}, ...parts);
export const callout = (icon: string, color: string, ...parts: Part[]) => blk('callout', { icon, color }, ...parts);
export const code = (language: string | null, text: string) => blk('codeBlock', { language }, text);
export const hr = () => blk('divider', {});
export const equation = (latex: string) => blk('equation', { latex });
export const img = (a: Record<string, unknown>) => blk('image', a);
export const file = (a: Record<string, unknown>) => blk('attachment', a);
export const bookmark = (url: string, a: Record<string, unknown> = {}) => blk('bookmark', { url, ...a });
export const pageLink = (pageId: string) => blk('pageLink', { pageId });
export const database = (databaseId: string) => blk('database', { databaseId });

/** A column layout; each column is a list of containers, with an optional width. */
export function columns(...cols: (PMNode[] | { width: number | null; blocks: PMNode[] })[]): PMNode {
  const columnContainers = cols.map((col) => {
    const { width, blocks } = Array.isArray(col) ? { width: null, blocks: col } : col;
    return container(pageSchema.nodes.column.create({ width }), blocks);
  });
  return container(pageSchema.nodes.columnList.create(), columnContainers);
}

export interface CellSpec {
  text?: Inline;
  attrs?: Record<string, unknown>;
}

/** A table from rows of cells; a cell is inline content or {text, attrs}. */
export function table(tableAttrs: Record<string, unknown>, rows: (Inline | CellSpec)[][]): PMNode {
  const rowNodes = rows.map((cells) =>
    pageSchema.nodes.tableRow.create(
      null,
      cells.map((cell) => {
        const spec: CellSpec =
          cell && typeof cell === 'object' && !Array.isArray(cell) && !('type' in cell) ? (cell as CellSpec) : { text: cell as Inline };
        return pageSchema.nodes.tableCell.create(spec.attrs ?? {}, flatInline([spec.text ?? '']));
      }),
    ),
  );
  return container(pageSchema.nodes.table.create({ headerRow: true, ...tableAttrs }, rowNodes));
}

function marked(mark: Mark, parts: Inline[]): PMNode[] {
  return flatInline(parts).map((node) => node.mark(mark.addToSet(node.marks)));
}

const markFn =
  (name: string) =>
  (...parts: Inline[]): PMNode[] =>
    marked(pageSchema.marks[name].create(), parts);
export const b = markFn('bold');
export const i = markFn('italic');
export const s = markFn('strike');
export const u = markFn('underline');
export const c = markFn('code');
export const a = (href: string, ...parts: Inline[]) => marked(pageSchema.marks.link.create({ href }), parts);
export const hl = (color: string, ...parts: Inline[]) => marked(pageSchema.marks.highlight.create({ color }), parts);
export const fg = (color: string, ...parts: Inline[]) => marked(pageSchema.marks.textColor.create({ color }), parts);
export const br = () => pageSchema.nodes.hardBreak.create();
export const math = (latex: string) => pageSchema.nodes.inlineEquation.create({ latex });
export const mention = (pageId: string) => pageSchema.nodes.pageMention.create({ pageId });
export const date = (day: string) => pageSchema.nodes.dateMention.create({ date: day });

/** The document as JSON without container ids, for comparing documents built at different times. */
export function shape(node: PMNode): unknown {
  const strip = (json: Record<string, unknown>): unknown => {
    const out: Record<string, unknown> = { ...json };
    if (out.type === 'blockContainer' && out.attrs) {
      const { id: _id, ...rest } = out.attrs as Record<string, unknown>;
      out.attrs = rest;
    }
    if (Array.isArray(out.content)) out.content = out.content.map((child) => strip(child as Record<string, unknown>));
    return out;
  };
  return strip(node.toJSON() as Record<string, unknown>);
}
