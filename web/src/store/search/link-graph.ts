// The workspace's links as one edge per (source, target) pair, for the graph view.
import type { LinkEdge } from '../protocol';
import type { DbHandle } from '../worker/db-handle';

const LINK_GRAPH_SQL = `SELECT l.source_id, l.target_id, l.kind
       FROM page_link l
       JOIN search_state s ON s.workspace_id = l.workspace_id AND s.page_id = l.source_id
      WHERE l.workspace_id = ?1 AND s.trashed = 0
      ORDER BY l.source_id`;

/** Edges in first-seen order; count is the number of links of the pair and kind the smallest among them. */
export function linkEdges(db: DbHandle, workspaceId: string): LinkEdge[] {
  return mergeLinks(
    (function* () {
      for (const [source, target, kind] of db.rows(LINK_GRAPH_SQL, [workspaceId])) {
        yield [String(source), String(target), Number(kind)] as const;
      }
    })(),
  );
}

/** One edge per (source, target) pair of `links`, in first-seen order, with its link count and smallest kind. */
export function mergeLinks(links: Iterable<readonly [source: string, target: string, kind: number]>): LinkEdge[] {
  const edges = new Map<string, LinkEdge>();
  for (const [source, target, kind] of links) {
    // A NUL never occurs in node ids, so it keeps the pair key unambiguous.
    const key = `${source}\u0000${target}`;
    const edge = edges.get(key);
    if (edge) {
      edge.count += 1;
      edge.kind = Math.min(edge.kind, kind);
    } else {
      edges.set(key, { source, target, kind, count: 1 });
    }
  }
  return [...edges.values()];
}
