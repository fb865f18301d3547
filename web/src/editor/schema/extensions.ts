// The page schema as tiptap extensions, for the editor. Built from the same specs as `pageSchema`, so that
// `getSchema(pageExtensions())` accepts exactly the same names and attributes as the worker's copy.
// Imported by the editor only: tiptap's core is not needed to read pages.

import { Extension, Mark, Node, type AnyExtension } from '@tiptap/core';
import type { AttributeSpec, MarkSpec, NodeSpec, TagParseRule } from '@tiptap/pm/model';
import { pageMarkSpecs, pageNodeSpecs } from './schema';

// Attributes are read and written by the specs' own parse rules and toDOM; tiptap's per-attribute HTML handling
// would read plain HTML attributes such as colspan="500" past our limits, so it is turned off.
function attributesOf(attrs: Record<string, AttributeSpec> | undefined) {
  const out: Record<string, { default: unknown; rendered: false; keepOnSplit: boolean; parseHTML: () => undefined }> = {};
  for (const [name, spec] of Object.entries(attrs ?? {})) {
    out[name] = { default: spec.default, rendered: false, keepOnSplit: name !== 'id', parseHTML: () => undefined };
  }
  return out;
}

const NODE_FIELDS = ['content', 'marks', 'group', 'inline', 'atom', 'selectable', 'draggable', 'code', 'defining', 'isolating'] as const;

function nodeExtension(name: string, spec: NodeSpec): AnyExtension {
  const config: Record<string, unknown> = { name, topNode: name === 'doc' };
  for (const field of NODE_FIELDS) if (spec[field] !== undefined) config[field] = spec[field];
  if (spec.code) config.whitespace = 'pre';
  config.addAttributes = () => attributesOf(spec.attrs);
  if (spec.parseDOM) config.parseHTML = () => spec.parseDOM as TagParseRule[];
  if (spec.toDOM) config.renderHTML = ({ node }: { node: Parameters<NonNullable<NodeSpec['toDOM']>>[0] }) => spec.toDOM!(node);
  return Node.create(config);
}

function markExtension(name: string, spec: MarkSpec): AnyExtension {
  const config: Record<string, unknown> = { name };
  if (spec.inclusive !== undefined) config.inclusive = spec.inclusive;
  if (spec.excludes !== undefined) config.excludes = spec.excludes;
  if (spec.code) config.code = true;
  config.addAttributes = () => attributesOf(spec.attrs);
  if (spec.parseDOM) config.parseHTML = () => spec.parseDOM;
  if (spec.toDOM) config.renderHTML = ({ mark }: { mark: Parameters<NonNullable<MarkSpec['toDOM']>>[0] }) => spec.toDOM!(mark, true);
  return Mark.create(config);
}

/**
 * Gives `table`, `tableRow` and `tableCell` the table roles that the table editing commands look for. tiptap
 * calls an extension's `extendNodeSchema` for every node, so the role is looked up by the node's name.
 */
export const tableRoles = Extension.create({
  name: 'tableRoles',
  extendNodeSchema(extension) {
    const role = pageNodeSpecs[extension.name]?.tableRole;
    return role ? { tableRole: role } : {};
  },
});

/** Every node and mark of the page schema, in schema order. */
export function pageExtensions(): AnyExtension[] {
  return [
    ...Object.entries(pageNodeSpecs).map(([name, spec]) => nodeExtension(name, spec)),
    ...Object.entries(pageMarkSpecs).map(([name, spec]) => markExtension(name, spec)),
    tableRoles,
  ];
}
