// The graph as a table of pages and their link counts, sortable by any column.
import { useMemo, useState } from 'react';
import type { GraphNode } from '../../graph/graph-data';
import { DEFAULT_LIST_SORT, LIST_ROW_LIMIT, nextListSort, sortGraphList, type ListColumn, type ListSort } from '../../graph/graph-list';

const COLUMNS: { column: ListColumn; label: string; numeric: boolean }[] = [
  { column: 'title', label: 'Title', numeric: false },
  { column: 'folder', label: 'Folder', numeric: false },
  { column: 'linksIn', label: 'Links in', numeric: true },
  { column: 'linksOut', label: 'Links out', numeric: true },
];

export function GraphListView({ nodes, linkCount, focus, hrefOf, onOpen }: {
  nodes: readonly GraphNode[];
  linkCount: number;
  focus: string | null;
  hrefOf: (node: GraphNode) => string;
  onOpen: (node: GraphNode, newTab: boolean) => void;
}) {
  const [sort, setSort] = useState<ListSort>(DEFAULT_LIST_SORT);
  const rows = useMemo(() => sortGraphList(nodes, sort).slice(0, LIST_ROW_LIMIT), [nodes, sort]);
  const caption = `Pages and their links: ${nodes.length} pages, ${linkCount} links`;
  return (
    <div className="h-full overflow-auto px-4 pb-8" data-graph-list>
      <table className="w-full border-collapse text-sm">
        <caption className="py-2 text-left text-xs opacity-70">{caption}</caption>
        <thead>
          <tr>
            {COLUMNS.map(({ column, label, numeric }) => (
              <th
                key={column}
                scope="col"
                aria-sort={sort.column === column ? (sort.descending ? 'descending' : 'ascending') : 'none'}
                className={`border-b border-black/10 py-1 font-medium dark:border-white/10 ${numeric ? 'text-right' : 'text-left'}`}
              >
                <button type="button" className="rounded px-1 hover:bg-black/5 dark:hover:bg-white/10" onClick={() => setSort((current) => nextListSort(current, column))}>
                  {label}
                  {sort.column === column ? (sort.descending ? ' ↓' : ' ↑') : ''}
                </button>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((node) => (
            <tr key={node.id} data-node-id={node.id} aria-current={node.id === focus ? 'true' : undefined} className={node.id === focus ? 'bg-blue-500/10' : ''}>
              <td className="py-1 pr-2">
                {node.kind === 'folder' ? (
                  node.title
                ) : (
                  <a
                    href={hrefOf(node)}
                    className="hover:underline"
                    onClick={(event) => {
                      if (event.button !== 0 || event.shiftKey || event.altKey) return;
                      event.preventDefault();
                      onOpen(node, event.metaKey || event.ctrlKey);
                    }}
                  >
                    {node.title}
                  </a>
                )}
              </td>
              <td className="py-1 pr-2 opacity-70">{node.folder}</td>
              <td className="py-1 text-right tabular-nums">{node.linksIn}</td>
              <td className="py-1 text-right tabular-nums">{node.linksOut}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {nodes.length > LIST_ROW_LIMIT && (
        <p className="mt-2 text-xs opacity-70">{`Showing the first ${LIST_ROW_LIMIT} of ${nodes.length}. Use search or the filters to narrow it.`}</p>
      )}
    </div>
  );
}
