// A small notation for page documents in tests and benchmarks, written into Yjs the way the editor binding stores
// them: page(p('see ', mention('A'))) is one paragraph holding a text and a page mention.
import * as Y from 'yjs';

export type InlineSpec = string | { text: string; href: string } | { node: string; attrs: Record<string, unknown> };

export interface BlockSpec {
  type: string;
  id?: string | null;
  attrs?: Record<string, unknown>;
  inline?: InlineSpec[];
  /** Element children that are not inline (table rows). */
  parts?: { type: string; attrs?: Record<string, unknown>; inline?: InlineSpec[]; parts?: BlockSpec['parts'] }[];
  children?: BlockSpec[];
}

export const block = (type: string, attrs: Record<string, unknown> = {}, ...inline: InlineSpec[]): BlockSpec => ({
  type,
  attrs,
  inline,
});
export const p = (...inline: InlineSpec[]): BlockSpec => block('paragraph', {}, ...inline);
export const heading = (...inline: InlineSpec[]): BlockSpec => block('heading', { level: 1 }, ...inline);
export const link = (text: string, href: string): InlineSpec => ({ text, href });
export const mention = (pageId: string): InlineSpec => ({ node: 'pageMention', attrs: { pageId } });
export const dateMention = (date: string): InlineSpec => ({ node: 'dateMention', attrs: { date } });
export const hardBreak = (): InlineSpec => ({ node: 'hardBreak', attrs: {} });
export const inlineEquation = (latex: string): InlineSpec => ({ node: 'inlineEquation', attrs: { latex } });
export const table = (...rows: InlineSpec[][][]): BlockSpec => ({
  type: 'table',
  parts: rows.map((cells) => ({
    type: 'tableRow',
    parts: cells.map((inline) => ({ type: 'tableCell', inline })),
  })),
});
export const withId = (id: string | null, spec: BlockSpec): BlockSpec => ({ ...spec, id });
export const nested = (spec: BlockSpec, ...children: BlockSpec[]): BlockSpec => ({ ...spec, children });

export interface CanvasSpec {
  [elementId: string]: { type: string; fields?: Record<string, unknown>; note?: BlockSpec[] };
}

function writeInline(parent: Y.XmlElement, inline: InlineSpec[] = []): void {
  const items: (Y.XmlText | Y.XmlElement)[] = [];
  let text: Y.XmlText | null = null;
  // A text not yet in a document reports length 0, so the insert position is counted here.
  let at = 0;
  for (const spec of inline) {
    if (typeof spec === 'string' || 'text' in spec) {
      // Consecutive runs share one XML text, as the binding stores a paragraph's text between inline nodes.
      if (!text) {
        items.push((text = new Y.XmlText()));
        at = 0;
      }
      const [chunk, attributes] = typeof spec === 'string' ? [spec, {}] : [spec.text, { link: { href: spec.href } }];
      text.insert(at, chunk, attributes);
      at += chunk.length;
    } else {
      text = null;
      const element = new Y.XmlElement(spec.node);
      for (const [key, value] of Object.entries(spec.attrs)) element.setAttribute(key, value as string);
      items.push(element);
    }
  }
  parent.insert(0, items);
}

function writeElement(spec: { type: string; attrs?: Record<string, unknown>; inline?: InlineSpec[]; parts?: BlockSpec['parts'] }): Y.XmlElement {
  const element = new Y.XmlElement(spec.type);
  for (const [key, value] of Object.entries(spec.attrs ?? {})) {
    if (value !== null && value !== undefined) element.setAttribute(key, value as string);
  }
  if (spec.parts) element.insert(0, spec.parts.map((part) => writeElement(part)));
  else writeInline(element, spec.inline);
  return element;
}

let generatedIds = 0;

function writeGroup(blocks: BlockSpec[]): Y.XmlElement {
  const group = new Y.XmlElement('blockGroup');
  group.insert(
    0,
    blocks.map((spec) => {
      const container = new Y.XmlElement('blockContainer');
      const id = spec.id === undefined ? `blk-${++generatedIds}` : spec.id;
      if (id !== null) container.setAttribute('id', id);
      const children: Y.XmlElement[] = [writeElement(spec)];
      if (spec.children?.length) children.push(writeGroup(spec.children));
      container.insert(0, children);
      return container;
    }),
  );
  return group;
}

/** Writes blocks into a fragment of the document (default "content"). */
export function writeBlocks(doc: Y.Doc, blocks: BlockSpec[], fragmentName = 'content'): void {
  const fragment = doc.getXmlFragment(fragmentName);
  doc.transact(() => fragment.insert(fragment.length, [writeGroup(blocks)]));
}

export function writeCanvas(doc: Y.Doc, canvas: CanvasSpec): void {
  const surface = doc.getMap<Y.Map<unknown>>('surface');
  doc.transact(() => {
    for (const [id, element] of Object.entries(canvas)) {
      const map = new Y.Map<unknown>();
      surface.set(id, map);
      map.set('type', element.type);
      for (const [key, value] of Object.entries(element.fields ?? {})) map.set(key, value);
      if (element.note) writeBlocks(doc, element.note, `note:${id}`);
    }
  });
}

/** The stored state of a page holding these blocks (and, optionally, canvas elements). */
export function page(...blocks: BlockSpec[]): Uint8Array {
  return pageWithCanvas(blocks, {});
}

export function pageWithCanvas(blocks: BlockSpec[], canvas: CanvasSpec): Uint8Array {
  const doc = new Y.Doc();
  if (blocks.length) writeBlocks(doc, blocks);
  writeCanvas(doc, canvas);
  const state = Y.encodeStateAsUpdate(doc);
  doc.destroy();
  return state;
}
