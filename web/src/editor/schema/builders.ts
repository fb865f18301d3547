// Block builders shared by the converters, templates and operations: containers with fresh ids, colours null.

import type { Node as PMNode } from '@tiptap/pm/model';
import { newId } from '../../model/new-id';
import { pageSchema } from './schema';

export type Attrs = Record<string, unknown>;

/** A container with a fresh id around one block, with an optional child group. */
export function container(block: PMNode, children: readonly PMNode[] = [], attrs: Attrs = {}): PMNode {
  const content = [block];
  if (children.length > 0) content.push(group(children));
  return pageSchema.nodes.blockContainer.create({ id: newId(), textColor: null, backgroundColor: null, ...attrs }, content);
}

export function group(containers: readonly PMNode[]): PMNode {
  return pageSchema.nodes.blockGroup.create(null, containers);
}

export function emptyParagraph(): PMNode {
  return pageSchema.nodes.paragraph.create({ textAlign: 'left' });
}

/** A page document of one group; no containers give one empty paragraph. */
export function pageDoc(containers: readonly PMNode[]): PMNode {
  const content = containers.length > 0 ? containers : [container(emptyParagraph())];
  return pageSchema.nodes.doc.create(null, group(content));
}

/** A block of the given type; `content` is inline nodes, text for a code block, or nothing. */
export function block(type: string, attrs: Attrs = {}, content: readonly PMNode[] = []): PMNode {
  const nodeType = pageSchema.nodes[type];
  if (!nodeType) throw new RangeError(`Unknown block type ${type}.`);
  return nodeType.create(attrs, content);
}

/** A column layout with one column per list of containers; an empty column gets one empty paragraph. */
export function columnLayout(columns: readonly (readonly PMNode[])[], widths: readonly (number | null)[] = []): PMNode {
  const columnContainers = columns.map((blocks, index) =>
    container(block('column', { width: widths[index] ?? null }), blocks.length > 0 ? blocks : [container(emptyParagraph())]),
  );
  return container(block('columnList'), columnContainers);
}
