// What the legend lists: the groups present, in legend order, and the folders that give nodes their colour.
import type { ColorName } from '../editor/schema/colors';
import { GRAPH_GROUPS, type GraphGroup, type GraphNode } from './graph-data';

export const LEGEND_FOLDER_LIMIT = 8;

export interface GraphLegend {
  groups: GraphGroup[];
  folders: { id: string; title: string; color: ColorName }[];
  /** Colour-source folders beyond the limit. */
  more: number;
}

export function graphLegend(nodes: readonly GraphNode[]): GraphLegend {
  const present = new Set(nodes.map((node) => node.group));
  const folders = new Map<string, { id: string; title: string; color: ColorName }>();
  for (const node of nodes) {
    if (node.colorFrom && node.color && !folders.has(node.colorFrom.id)) {
      folders.set(node.colorFrom.id, { id: node.colorFrom.id, title: node.colorFrom.title, color: node.color });
    }
  }
  const all = [...folders.values()];
  return {
    groups: GRAPH_GROUPS.filter((group) => present.has(group)),
    folders: all.slice(0, LEGEND_FOLDER_LIMIT),
    more: Math.max(0, all.length - LEGEND_FOLDER_LIMIT),
  };
}
