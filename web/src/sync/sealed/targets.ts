// Which documents an encryption or decryption of a node covers: the node when it is in the state to change from,
// and its descendant pages and databases outside the trash in that state. Rows (direct children of a database)
// always go with their database; other descendants only when asked for.
import * as Y from 'yjs';
import { nodesMap, readNode, type NodeRecord } from '../../model/node-record';
import { formatDocName } from '../../model/doc-name';

export interface Target {
  id: string;
  kind: 'page' | 'db';
}

export interface CollectedTargets {
  targets: Target[];
  ids: string[];
  subPages: number;
  rows: number;
  databases: number;
}

const targetOf = (node: NodeRecord): Target => ({ id: node.id, kind: node.kind === 'database' ? 'db' : 'page' });

export const innerName = (workspaceId: string, target: Target) => formatDocName({ kind: target.kind, workspaceId, id: target.id });

export function collectTargets(index: Y.Doc, nodeId: string, options: { encrypted: boolean; withChildren: boolean }): CollectedTargets {
  const empty: CollectedTargets = { targets: [], ids: [], subPages: 0, rows: 0, databases: 0 };
  const nodes = new Map<string, NodeRecord>();
  const children = new Map<string, NodeRecord[]>();
  nodesMap(index).forEach((map, id) => {
    if (!(map instanceof Y.Map)) return;
    const node = readNode(id, map);
    nodes.set(id, node);
    if (node.parentId !== null) children.set(node.parentId, [...(children.get(node.parentId) ?? []), node]);
  });
  const root = nodes.get(nodeId);
  if (!root || root.kind === 'folder') return empty;
  const inState = (node: NodeRecord) => (node.encrypted === true) === options.encrypted;
  const result = empty;
  if (inState(root)) result.targets.push(targetOf(root));
  const follow = options.withChildren || root.kind === 'database';
  const seen = new Set([root.id]);
  const walk = (parent: NodeRecord) => {
    for (const child of children.get(parent.id) ?? []) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      if (child.trashedAt === undefined && child.kind !== 'folder' && inState(child)) {
        if (parent.kind === 'database') result.rows++;
        else result.subPages++;
        if (child.kind === 'database') result.databases++;
        if (follow) result.targets.push(targetOf(child));
      }
      walk(child);
    }
  };
  walk(root);
  result.ids = result.targets.map((target) => target.id);
  return result;
}
