// A small outline notation for page trees in tests. One node per line, two spaces of indent per level:
//
//   folder Inbox
//     page Welcome
//     page Old !trashed
//   database Tasks
//     page Row
//
// The word after the kind is both the id and the title. "!trashed" creates the node in the trash.
import * as Y from 'yjs';
import type { NodeKind } from '../../model/node-record';
import { createNode } from '../tree-changes';
import { listChildren } from '../tree-queries';

export function buildTree(text: string, doc = new Y.Doc()): Y.Doc {
  const parents: string[] = [];
  for (const line of outline(text).split('\n')) {
    if (!line.trim()) continue;
    const depth = (line.length - line.trimStart().length) / 2;
    const [kind, id, ...flags] = line.trim().split(/\s+/);
    parents.length = depth;
    const parentId = depth === 0 ? null : parents[depth - 1];
    createNode(doc, {
      id,
      kind: kind as NodeKind,
      title: id,
      parentId,
      userId: 'u1',
      ...(flags.includes('!trashed') ? { trashedAt: 1 } : {}),
    });
    parents.push(id);
  }
  return doc;
}

/** The visible tree (no trashed nodes, no journal pages at the root) in the same notation. */
export function renderTree(doc: Y.Doc, parentId: string | null = null, depth = 0): string {
  return listChildren(doc, parentId)
    .map((record) => '  '.repeat(depth) + record.kind + ' ' + record.id + '\n' + renderTree(doc, record.id, depth + 1))
    .join('');
}

/** Trims the common indent of a template outline so it compares with renderTree. */
export function outline(text: string): string {
  const lines = text.split('\n').filter((line) => line.trim());
  const indent = Math.min(...lines.map((line) => line.length - line.trimStart().length));
  return lines.map((line) => line.slice(indent)).join('\n') + '\n';
}
