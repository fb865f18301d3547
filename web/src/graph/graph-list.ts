// The sortable list that stands in for the drawing where WebGL is missing or by choice.
import type { GraphNode } from './graph-data';

export type ListColumn = 'title' | 'folder' | 'linksIn' | 'linksOut';

export interface ListSort {
  column: ListColumn;
  descending: boolean;
}

export const DEFAULT_LIST_SORT: ListSort = { column: 'linksIn', descending: true };
export const LIST_ROW_LIMIT = 1000;

const compareText = (a: string, b: string) => a.localeCompare(b, undefined, { sensitivity: 'base' });
const compareId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Sorted by the column, ties by title and then id (both ascending whatever the direction). */
export function sortGraphList(nodes: readonly GraphNode[], sort: ListSort): GraphNode[] {
  const sign = sort.descending ? -1 : 1;
  const byColumn = (a: GraphNode, b: GraphNode): number => {
    switch (sort.column) {
      case 'title':
        return 0;
      case 'folder':
        return compareText(a.folder, b.folder);
      case 'linksIn':
        return a.linksIn - b.linksIn;
      case 'linksOut':
        return a.linksOut - b.linksOut;
    }
  };
  return [...nodes].sort(
    (a, b) =>
      sign * byColumn(a, b) ||
      (sort.column === 'title' ? sign : 1) * compareText(a.title, b.title) ||
      compareId(a.id, b.id),
  );
}

/** A click on a column: the same column turns round, a new one starts descending for counts and ascending for text. */
export function nextListSort(current: ListSort, column: ListColumn): ListSort {
  if (current.column === column) return { column, descending: !current.descending };
  return { column, descending: column === 'linksIn' || column === 'linksOut' };
}
