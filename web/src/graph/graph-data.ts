// The graph's nodes and lines, built from the index document's nodes and the store's link index. Everything here
// is pure, so the screen, the local graph and the tests build the same graph from the same inputs.
import type { ColorName } from '../editor/schema/colors';
import { isColorName } from '../editor/schema/colors';
import { isJournalDate } from '../model/journal-date';
import { readIcon } from '../model/icon-value';
import type { NodeKind, NodeRecord } from '../model/node-record';
import type { LinkEdge } from '../store/protocol';

export type GraphGroup = 'inbox' | 'projects' | 'areas' | 'resources' | 'archive' | 'folder' | 'journals' | 'none';

/** Legend order. */
export const GRAPH_GROUPS: readonly GraphGroup[] = ['inbox', 'projects', 'areas', 'resources', 'archive', 'folder', 'journals', 'none'];

export const GROUP_LABELS: Record<GraphGroup, string> = {
  inbox: 'Inbox',
  projects: 'Projects',
  areas: 'Areas',
  resources: 'Resources',
  archive: 'Archive',
  folder: 'Other folders',
  journals: 'Journals',
  none: 'No folder',
};

/** The block-text colour of each group; "none" takes the muted foreground instead. */
export const GROUP_COLORS: Record<GraphGroup, ColorName | 'muted'> = {
  inbox: 'blue',
  projects: 'green',
  areas: 'orange',
  resources: 'purple',
  archive: 'gray',
  folder: 'pink',
  journals: 'yellow',
  none: 'muted',
};

export interface GraphFilters {
  journals: boolean;
  rows: boolean;
  orphans: boolean;
  hierarchy: boolean;
  /** Top-level folder ids to keep; absent keeps all. */
  folders?: ReadonlySet<string>;
}

export const DEFAULT_FILTERS: GraphFilters = { journals: true, rows: true, orphans: true, hierarchy: true };

export interface GraphNode {
  id: string;
  title: string;
  kind: NodeKind;
  group: GraphGroup;
  color?: ColorName;
  colorFrom?: { id: string; title: string };
  /** Title of the node's top-level folder, or "". */
  folder: string;
  degree: number;
  size: number;
  linksIn: number;
  linksOut: number;
}

export interface GraphEdge {
  source: string;
  target: string;
  count: number;
  hierarchy: boolean;
}

export interface GraphData {
  nodes: GraphNode[];
  edges: GraphEdge[];
}

export interface BuildOptions {
  filters: GraphFilters;
  inboxFolderId?: string;
  archiveFolderId?: string;
  /** How a node is named on screen (journal dates in the reader's locale); the stored title when absent. */
  titleOf?: (node: NodeRecord) => string;
}

export const MAX_EDGE_COUNT = 5;
const GROUP_TITLES: Record<string, GraphGroup> = { projects: 'projects', areas: 'areas', resources: 'resources' };

export function nodeSize(degree: number): number {
  return Math.min(18, 4 + 2 * Math.sqrt(degree));
}

interface Placement {
  trashed: boolean;
  /** The root folder above the node (itself when it is one), or null. */
  top: NodeRecord | null;
  colorFrom: NodeRecord | null;
  color: ColorName | null;
}

function iconColor(node: NodeRecord): ColorName | null {
  if (node.kind !== 'folder') return null;
  const icon = readIcon(node.icon);
  if (icon?.kind !== 'lucide' || !isColorName(icon.color) || icon.color === 'default') return null;
  return icon.color;
}

/** Where each node sits in the tree: trashed or not, its top-level folder and its colour source. */
function placeAll(byId: ReadonlyMap<string, NodeRecord>): Map<string, Placement> {
  const placements = new Map<string, Placement>();
  const place = (start: NodeRecord): Placement => {
    // Walk up to the first node already placed (or the root), then fill the chain in from the top down.
    const chain: NodeRecord[] = [];
    const seen = new Set<string>();
    let above: Placement | null = null;
    for (let node: NodeRecord | undefined = start; node; node = node.parentId === null ? undefined : byId.get(node.parentId)) {
      const known = placements.get(node.id);
      if (known) {
        above = known;
        break;
      }
      if (seen.has(node.id)) break; // a damaged tree with a cycle: treat the repeat as the root
      seen.add(node.id);
      chain.push(node);
    }
    for (let i = chain.length - 1; i >= 0; i--) {
      const node = chain[i];
      const color = iconColor(node);
      const isRoot = above === null;
      const placement: Placement = {
        trashed: node.trashedAt !== undefined || (above?.trashed ?? false),
        top: isRoot ? (node.kind === 'folder' ? node : null) : above!.top,
        colorFrom: color ? node : (above?.colorFrom ?? null),
        color: color ?? above?.color ?? null,
      };
      placements.set(node.id, placement);
      above = placement;
    }
    return placements.get(start.id)!;
  };
  for (const node of byId.values()) if (!placements.has(node.id)) place(node);
  return placements;
}

function groupOf(node: NodeRecord, top: NodeRecord | null, options: BuildOptions): GraphGroup {
  if (isJournalDate(node.journalDate)) return 'journals';
  if (!top) return 'none';
  if (top.id === options.inboxFolderId) return 'inbox';
  if (top.id === options.archiveFolderId) return 'archive';
  return GROUP_TITLES[top.title.trim().toLowerCase()] ?? 'folder';
}

const pairKey = (a: string, b: string) => (a < b ? a + '\u0000' + b : b + '\u0000' + a);

export function buildGraphData(index: readonly NodeRecord[], links: readonly LinkEdge[], options: BuildOptions): GraphData {
  const { filters } = options;
  const titleOf = options.titleOf ?? ((node: NodeRecord) => node.title);
  const byId = new Map(index.map((node) => [node.id, node]));
  const placements = placeAll(byId);
  const isRow = (node: NodeRecord) => node.kind === 'page' && node.parentId !== null && byId.get(node.parentId)?.kind === 'database';

  const kept = new Map<string, NodeRecord>();
  for (const node of index) {
    const placement = placements.get(node.id)!;
    if (placement.trashed) continue;
    if (node.kind === 'folder' && !filters.hierarchy) continue;
    if (isJournalDate(node.journalDate) && !filters.journals) continue;
    if (!filters.rows && isRow(node)) continue;
    if (filters.folders && !(placement.top && filters.folders.has(placement.top.id))) continue;
    kept.set(node.id, node);
  }

  const mapEnd = (id: string): string | null => {
    if (kept.has(id)) return id;
    const node = byId.get(id);
    if (!filters.rows && node && isRow(node) && kept.has(node.parentId!)) return node.parentId;
    return null;
  };

  const linksIn = new Map<string, number>();
  const linksOut = new Map<string, number>();
  const lines = new Map<string, GraphEdge>();
  for (const link of links) {
    const source = mapEnd(link.source);
    const target = mapEnd(link.target);
    if (source === null || target === null || source === target) continue;
    linksOut.set(source, (linksOut.get(source) ?? 0) + 1);
    linksIn.set(target, (linksIn.get(target) ?? 0) + 1);
    const key = pairKey(source, target);
    const line = lines.get(key);
    if (line) line.count += link.count;
    else lines.set(key, { source, target, count: link.count, hierarchy: false });
  }
  if (filters.hierarchy) {
    for (const node of kept.values()) {
      if (node.parentId === null || !kept.has(node.parentId)) continue;
      const key = pairKey(node.parentId, node.id);
      if (!lines.has(key)) lines.set(key, { source: node.parentId, target: node.id, count: 1, hierarchy: true });
    }
  }

  const degree = new Map<string, number>();
  for (const line of lines.values()) {
    degree.set(line.source, (degree.get(line.source) ?? 0) + 1);
    degree.set(line.target, (degree.get(line.target) ?? 0) + 1);
  }

  const nodes: GraphNode[] = [];
  for (const node of kept.values()) {
    const d = degree.get(node.id) ?? 0;
    if (d === 0 && !filters.orphans) continue;
    const placement = placements.get(node.id)!;
    const graphNode: GraphNode = {
      id: node.id,
      title: titleOf(node),
      kind: node.kind,
      group: groupOf(node, placement.top, options),
      folder: placement.top?.title ?? '',
      degree: d,
      size: nodeSize(d),
      linksIn: linksIn.get(node.id) ?? 0,
      linksOut: linksOut.get(node.id) ?? 0,
    };
    if (placement.color && placement.colorFrom) {
      graphNode.color = placement.color;
      graphNode.colorFrom = { id: placement.colorFrom.id, title: titleOf(placement.colorFrom) };
    }
    nodes.push(graphNode);
  }
  const remaining = new Set(nodes.map((node) => node.id));
  const edges = [...lines.values()]
    .filter((line) => remaining.has(line.source) && remaining.has(line.target))
    .map((line) => ({ ...line, count: Math.min(MAX_EDGE_COUNT, line.count) }));
  return { nodes, edges };
}

export const LOCAL_GRAPH_LIMIT = 500;

/** The node and what lies within `depth` lines of it, breadth first, at most `limit` nodes. */
export function localNeighbourhood(data: GraphData, id: string, depth: number, limit = LOCAL_GRAPH_LIMIT): GraphData {
  const byId = new Map(data.nodes.map((node) => [node.id, node]));
  if (!byId.has(id) || limit < 1) return { nodes: [], edges: [] };
  const neighbours = adjacency(data.edges);
  const reached = new Set([id]);
  let frontier = [id];
  for (let level = 0; level < depth && frontier.length > 0 && reached.size < limit; level++) {
    const next: string[] = [];
    for (const current of frontier) {
      for (const other of neighbours.get(current) ?? []) {
        if (reached.has(other) || !byId.has(other)) continue;
        if (reached.size >= limit) break;
        reached.add(other);
        next.push(other);
      }
    }
    frontier = next;
  }
  return {
    nodes: data.nodes.filter((node) => reached.has(node.id)),
    edges: data.edges.filter((edge) => reached.has(edge.source) && reached.has(edge.target)),
  };
}

/** What the local graph beside a page shows: every kind of node with rows kept apart, no parent–child lines. */
export const LOCAL_GRAPH_FILTERS: GraphFilters = { ...DEFAULT_FILTERS, rows: true, hierarchy: false };

/** The page and its neighbours within `depth` links, out of the whole workspace's nodes and links. */
export function localGraphData(nodes: readonly NodeRecord[], links: readonly LinkEdge[], pageId: string, depth: number, options: Omit<BuildOptions, 'filters'> = {}): GraphData {
  return localNeighbourhood(buildGraphData(nodes, links, { ...options, filters: LOCAL_GRAPH_FILTERS }), pageId, depth);
}

/** Each node's neighbours in the order of the lines. */
export function adjacency(edges: readonly GraphEdge[]): Map<string, string[]> {
  const neighbours = new Map<string, string[]>();
  const add = (from: string, to: string) => {
    const list = neighbours.get(from);
    if (list) list.push(to);
    else neighbours.set(from, [to]);
  };
  for (const edge of edges) {
    add(edge.source, edge.target);
    add(edge.target, edge.source);
  }
  return neighbours;
}

/** Ticks or unticks one top-level folder; every folder ticked is no folder filter at all, so new folders show too. */
export function toggleFolderFilter(filters: GraphFilters, folderIds: readonly string[], id: string): GraphFilters {
  const ticked = new Set(folderIds.filter((folder) => !filters.folders || filters.folders.has(folder)));
  if (ticked.has(id)) ticked.delete(id);
  else ticked.add(id);
  const { folders: _, ...rest } = filters;
  return ticked.size === folderIds.length ? rest : { ...rest, folders: ticked };
}
