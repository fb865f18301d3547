// What the index needs to know of a page from the workspace's index document: its title and whether it (or a node
// above it) is in the trash or in the archive folder. Database rows are page nodes too and count the same way.
import * as Y from 'yjs';
import { nodesMap, readKind, settingsMap } from '../../model/node-record';

export interface PageInfo {
  title: string;
  trashed: boolean;
  archived: boolean;
  updatedAt: number;
}

type NodeMap = Y.Map<unknown>;

export function nodesOf(doc: Y.Doc): Y.Map<NodeMap> {
  return nodesMap(doc);
}

export function archiveFolderId(doc: Y.Doc): string | null {
  const value = settingsMap(doc).get('archiveFolderId');
  return typeof value === 'string' ? value : null;
}

// Fields are read as the tree reads them (model/node-record.ts), only the few the index needs.
function isPageNode(node: NodeMap): boolean {
  return readKind(node.get('kind')) === 'page';
}

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function parentOf(node: NodeMap): string | null {
  const parent = node.get('parentId');
  return typeof parent === 'string' ? parent : null;
}

function ownFlags(node: NodeMap, archiveId: string | null): { trashed: boolean; archived: boolean } {
  return {
    trashed: finite(node.get('trashedAt')) !== undefined,
    archived: archiveId !== null && parentOf(node) === archiveId,
  };
}

function infoFrom(node: NodeMap, flags: { trashed: boolean; archived: boolean }): PageInfo {
  const title = node.get('title');
  const updatedAt = node.get('updatedAt');
  return {
    title: typeof title === 'string' ? title : '',
    trashed: flags.trashed,
    archived: flags.archived,
    updatedAt: finite(updatedAt) ?? 0,
  };
}

/** One page's info, walking up its ancestors; the walk stops at a node already seen, so a cycle ends it. */
export function pageInfoOf(doc: Y.Doc, id: string, archiveId = archiveFolderId(doc)): PageInfo | undefined {
  const nodes = nodesOf(doc);
  const node = nodes.get(id);
  if (!(node instanceof Y.Map) || !isPageNode(node)) return undefined;
  const flags = { trashed: false, archived: false };
  const seen = new Set<string>();
  let current: NodeMap | undefined = node;
  let currentId: string | null = id;
  while (current instanceof Y.Map && currentId !== null && !seen.has(currentId)) {
    seen.add(currentId);
    const own = ownFlags(current, archiveId);
    flags.trashed ||= own.trashed;
    flags.archived ||= own.archived;
    currentId = parentOf(current);
    current = currentId === null ? undefined : nodes.get(currentId);
  }
  return infoFrom(node, flags);
}

/**
 * Every page's info. Each node's flags are worked out once and shared by the nodes below it; the members of a cycle
 * all see the whole cycle, as a walk from any of them would.
 */
export function allPageInfos(doc: Y.Doc): Map<string, PageInfo> {
  const nodes = nodesOf(doc);
  const archiveId = archiveFolderId(doc);
  const memo = new Map<string, { trashed: boolean; archived: boolean }>();
  const resolve = (startId: string) => {
    const path: string[] = [];
    const onPath = new Map<string, number>();
    let id: string | null = startId;
    let above = { trashed: false, archived: false };
    while (id !== null) {
      const known = memo.get(id);
      if (known) {
        above = known;
        break;
      }
      const node = nodes.get(id);
      if (!(node instanceof Y.Map)) break;
      const cycleStart = onPath.get(id);
      if (cycleStart !== undefined) {
        const cycle = { trashed: false, archived: false };
        for (const member of path.slice(cycleStart)) {
          const own = ownFlags(nodes.get(member)!, archiveId);
          cycle.trashed ||= own.trashed;
          cycle.archived ||= own.archived;
        }
        for (const member of path.slice(cycleStart)) memo.set(member, cycle);
        path.length = cycleStart;
        above = cycle;
        break;
      }
      onPath.set(id, path.length);
      path.push(id);
      id = parentOf(node);
    }
    for (let i = path.length - 1; i >= 0; i--) {
      const own = ownFlags(nodes.get(path[i])!, archiveId);
      above = { trashed: own.trashed || above.trashed, archived: own.archived || above.archived };
      memo.set(path[i], above);
    }
  };
  const infos = new Map<string, PageInfo>();
  for (const [id, node] of nodes.entries()) {
    if (!(node instanceof Y.Map) || !isPageNode(node)) continue;
    if (!memo.has(id)) resolve(id);
    infos.set(id, infoFrom(node, memo.get(id)!));
  }
  return infos;
}

/** Ids of every node below the given ones (by parentId), the given ones excluded unless reached again. */
export function descendantsOf(doc: Y.Doc, roots: Iterable<string>): Set<string> {
  const children = new Map<string, string[]>();
  for (const [id, node] of nodesOf(doc).entries()) {
    if (!(node instanceof Y.Map)) continue;
    const parent = parentOf(node);
    if (parent === null) continue;
    const list = children.get(parent);
    if (list) list.push(id);
    else children.set(parent, [id]);
  }
  const found = new Set<string>();
  const queue = [...roots];
  while (queue.length > 0) {
    for (const child of children.get(queue.pop()!) ?? []) {
      if (found.has(child)) continue;
      found.add(child);
      queue.push(child);
    }
  }
  return found;
}
