// Finding a node by title in the graph's find box.
import type { GraphNode } from './graph-data';

/** Accents and case removed, so "Café" finds "cafe". */
export function fold(text: string): string {
  return text.normalize('NFD').replace(/\p{M}+/gu, '').toLowerCase();
}

export function queryWords(query: string): string[] {
  return fold(query).split(/\s+/).filter((word) => word !== '');
}

export const FIND_LIMIT = 6;

/** Nodes whose folded title holds every word; titles that begin with the first word first, then by degree, then id. */
export function findGraphNodes(nodes: readonly GraphNode[], query: string, limit = FIND_LIMIT): GraphNode[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const hits: { node: GraphNode; starts: boolean }[] = [];
  for (const node of nodes) {
    const title = fold(node.title);
    if (words.every((word) => title.includes(word))) hits.push({ node, starts: title.startsWith(words[0]) });
  }
  hits.sort(
    (a, b) =>
      Number(b.starts) - Number(a.starts) ||
      b.node.degree - a.node.degree ||
      (a.node.id < b.node.id ? -1 : a.node.id > b.node.id ? 1 : 0),
  );
  return hits.slice(0, limit).map((hit) => hit.node);
}
