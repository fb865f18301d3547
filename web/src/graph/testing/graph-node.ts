// A graph node for tests: a page titled by its id with no links, with the fields a case cares about laid over it.
import type { GraphNode } from '../graph-data';

export function graphNode(id: string, fields: Partial<GraphNode> = {}): GraphNode {
  return { id, title: id, kind: 'page', group: 'none', folder: '', degree: 0, size: 4, linksIn: 0, linksOut: 0, ...fields };
}
