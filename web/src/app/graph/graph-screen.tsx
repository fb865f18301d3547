// "/w/$workspaceId/graph": the workspace's pages and their links, drawn as a graph where WebGL is at hand and as a
// sortable list otherwise or by choice, with a find box, filters and a legend.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useRouter, useSearch } from '@tanstack/react-router';
import { toast } from 'sonner';
import { buildGraphData, DEFAULT_FILTERS, GROUP_LABELS, toggleFolderFilter, type GraphFilters, type GraphNode } from '../../graph/graph-data';
import { findGraphNodes } from '../../graph/graph-find';
import { graphLegend } from '../../graph/graph-legend';
import { createLayoutSaver, loadLayout } from '../../graph/layout-saver';
import type { Positions } from '../../graph/seed-positions';
import { webglAvailable } from '../../graph/graph-renderer';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { Button } from '../../ui/button';
import { Popover, PopoverContent, PopoverTrigger } from '../../ui/popover';
import { TextInput } from '../../ui/text-input';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { TopBar } from '../shell/top-bar';
import { GraphCanvas, type GraphCanvasHandle } from './graph-canvas';
import { GraphListView } from './graph-list-view';
import { useGraphColors, type readGraphColors } from './graph-theme';
import { useIndexSnapshot, useLinkGraph } from './use-graph-source';

export const NEEDS_WEBGL = 'Graph needs WebGL';
export const NO_LINKS = 'No links yet. Type [[ in a page to link another page.';

type View = 'graph' | 'list';

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const coarsePointer = () => window.matchMedia?.('(pointer: coarse)').matches ?? false;

export function GraphScreen() {
  const { workspaceId, indexDoc } = useWorkspace();
  const { ctx } = useStore();
  const store = ctx.store;
  const router = useRouter();
  const search = useSearch({ strict: false }) as { focus?: string };
  const focus = search.focus ?? null;
  const { nodes: index, settings } = useIndexSnapshot(indexDoc);
  const links = useLinkGraph(store, ctx, workspaceId);
  const colors = useGraphColors();
  const [hasWebgl] = useState(() => webglAvailable());
  const [view, setView] = useState<View>(hasWebgl ? 'graph' : 'list');
  const [filters, setFilters] = useState<GraphFilters>(DEFAULT_FILTERS);
  const [selected, setSelected] = useState<string | null>(null);
  const [relayoutBusy, setRelayoutBusy] = useState(false);
  const [saved, setSaved] = useState<Positions | null>(null);
  const canvas = useRef<GraphCanvasHandle | null>(null);
  const saver = useMemo(() => createLayoutSaver(store, workspaceId), [store, workspaceId]);

  useEffect(() => {
    let live = true;
    void loadLayout(store, workspaceId).then((positions) => live && setSaved(positions));
    return () => {
      live = false;
    };
  }, [store, workspaceId]);
  useEffect(() => () => saver.flush(), [saver]);

  const data = useMemo(
    () =>
      buildGraphData(index, links.edges, {
        filters,
        inboxFolderId: settings.inboxFolderId,
        archiveFolderId: settings.archiveFolderId,
        titleOf: (node) => displayTitle(node),
      }),
    [index, links.edges, filters, settings.inboxFolderId, settings.archiveFolderId],
  );
  const byId = useMemo(() => new Map(data.nodes.map((node) => [node.id, node])), [data]);
  const linkCount = data.edges.filter((edge) => !edge.hierarchy).length;
  const topFolders = useMemo(() => index.filter((node) => node.kind === 'folder' && node.parentId === null && node.trashedAt === undefined), [index]);

  const hrefOf = useCallback((node: Pick<GraphNode, 'id' | 'kind'>) => pagePath(workspaceId, node), [workspaceId]);
  const open = useCallback(
    (id: string, newTab: boolean) => {
      const node = byId.get(id);
      if (!node) return;
      const path = hrefOf(node);
      if (newTab) window.open(path, '_blank', 'noopener');
      else router.history.push(path);
    },
    [byId, hrefOf, router],
  );
  const setFocus = useCallback(
    (id: string) => router.history.replace('/w/' + encodeURIComponent(workspaceId) + '/graph?focus=' + encodeURIComponent(id)),
    [router, workspaceId],
  );

  const chooseView = (next: View) => {
    if (next === 'graph' && !hasWebgl) {
      toast(NEEDS_WEBGL);
      setView('list');
      return;
    }
    setView(next);
  };
  const rendererFailed = useCallback(() => {
    toast(NEEDS_WEBGL);
    setView('list');
  }, []);

  const onClick = useCallback(
    (id: string, newTab: boolean) => {
      if (coarsePointer() && selected !== id) {
        setSelected(id);
        return;
      }
      open(id, newTab);
    },
    [open, selected],
  );

  const focusRef = useRef(focus);
  focusRef.current = focus;
  const onSettled = useCallback(
    (positions: Positions) => {
      saver.save(positions);
      setRelayoutBusy(false);
      const current = focusRef.current;
      if (current) canvas.current?.centerOn(current);
      else canvas.current?.fit();
    },
    [saver],
  );
  useEffect(() => {
    if (focus) canvas.current?.centerOn(focus);
  }, [focus]);

  const relayout = () => {
    saver.clear();
    setRelayoutBusy(true);
    canvas.current?.relayout();
  };

  const status = `${plural(data.nodes.length, 'page', 'pages')}, ${plural(linkCount, 'link', 'links')}`;
  const selectedNode = selected ? byId.get(selected) : undefined;

  return (
    <div data-screen="graph" className="flex h-full flex-col">
      <TopBar title="Graph" />
      <div className="flex flex-wrap items-center gap-2 border-b border-black/10 px-4 py-2 dark:border-white/10">
        <FindBox nodes={data.nodes} onPick={(node) => setFocus(node.id)} />
        <div role="group" aria-label="View" className="flex gap-1">
          <Button size="sm" variant={view === 'graph' ? 'outline' : 'ghost'} aria-pressed={view === 'graph'} onClick={() => chooseView('graph')}>
            Graph view
          </Button>
          <Button size="sm" variant={view === 'list' ? 'outline' : 'ghost'} aria-pressed={view === 'list'} onClick={() => chooseView('list')}>
            List view
          </Button>
        </div>
        {view === 'graph' && (
          <>
            <Button size="sm" variant="ghost" onClick={() => canvas.current?.fit()}>
              Fit
            </Button>
            <Button size="sm" variant="ghost" aria-busy={relayoutBusy} disabled={relayoutBusy} onClick={relayout}>
              Re-layout
            </Button>
          </>
        )}
        <FiltersPopover filters={filters} onChange={setFilters} folders={topFolders} />
      </div>
      <p role="status" className="sr-only">
        {status}
      </p>
      <div className="relative min-h-0 flex-1">
        {links.loaded && links.edges.length === 0 && <p className="absolute inset-x-0 top-4 z-10 text-center text-sm opacity-70">{NO_LINKS}</p>}
        {view === 'graph' && saved !== null && (
          <GraphCanvas
            ref={canvas}
            data={data}
            saved={saved}
            colors={colors}
            highlight={selected ?? focus}
            label={status}
            onClick={onClick}
            onDragEnd={(positions) => saver.save(positions)}
            onSettled={onSettled}
            onFailed={rendererFailed}
          />
        )}
        {view === 'list' && <GraphListView nodes={data.nodes} linkCount={linkCount} focus={focus} hrefOf={hrefOf} onOpen={(node, newTab) => open(node.id, newTab)} />}
        {view === 'graph' && <Legend nodes={data.nodes} colors={colors} />}
        {view === 'graph' && selectedNode && (
          <div className="absolute inset-x-4 bottom-4 z-10 rounded-lg border border-black/10 bg-white p-3 shadow dark:border-white/10 dark:bg-neutral-900">
            <p className="font-medium">{selectedNode.title}</p>
            <p className="text-xs opacity-70">{`${selectedNode.linksIn} in, ${selectedNode.linksOut} out`}</p>
            <Button size="sm" className="mt-2" onClick={() => open(selectedNode.id, false)}>
              Open
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}

function FindBox({ nodes, onPick }: { nodes: readonly GraphNode[]; onPick: (node: GraphNode) => void }) {
  const [query, setQuery] = useState('');
  const hits = useMemo(() => findGraphNodes(nodes, query), [nodes, query]);
  const pick = (node: GraphNode) => {
    onPick(node);
    setQuery('');
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && hits.length > 0) {
      event.preventDefault();
      pick(hits[0]);
    } else if (event.key === 'Escape') {
      setQuery('');
    }
  };
  return (
    <div className="relative">
      <TextInput label="Find a page in the graph" placeholder="Find a page" value={query} onChange={(event) => setQuery(event.target.value)} onKeyDown={onKeyDown} />
      {hits.length > 0 && (
        <ul role="listbox" aria-label="Pages found" className="absolute z-20 mt-1 w-64 rounded-md border border-black/10 bg-white py-1 shadow dark:border-white/10 dark:bg-neutral-900">
          {hits.map((node) => (
            <li key={node.id} role="option" aria-selected={false}>
              <button type="button" className="w-full truncate px-2 py-1 text-left text-sm hover:bg-black/5 dark:hover:bg-white/10" onClick={() => pick(node)}>
                {node.title}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const SWITCHES: { key: 'journals' | 'rows' | 'orphans' | 'hierarchy'; label: string }[] = [
  { key: 'journals', label: 'Journals' },
  { key: 'rows', label: 'Database rows' },
  { key: 'orphans', label: 'Orphans (no links)' },
  { key: 'hierarchy', label: 'Hierarchy lines' },
];

function FiltersPopover({ filters, onChange, folders }: { filters: GraphFilters; onChange: (filters: GraphFilters) => void; folders: { id: string; title: string }[] }) {
  const ticked = (id: string) => !filters.folders || filters.folders.has(id);
  const toggleFolder = (id: string) => onChange(toggleFolderFilter(filters, folders.map((folder) => folder.id), id));
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button size="sm" variant="ghost">
          Filters
          {filters.folders && <span aria-label="Folder filter on" className="ml-1 inline-block h-1.5 w-1.5 rounded-full bg-blue-500" />}
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-64 p-3">
        <div className="flex flex-col gap-2 text-sm">
          {SWITCHES.map(({ key, label }) => (
            <label key={key} className="flex items-center justify-between gap-2">
              {label}
              <input type="checkbox" role="switch" checked={filters[key]} onChange={(event) => onChange({ ...filters, [key]: event.target.checked })} />
            </label>
          ))}
          {folders.length > 0 && (
            <fieldset className="mt-2 flex flex-col gap-1">
              <legend className="text-xs font-medium opacity-70">Folders</legend>
              {folders.map((folder) => (
                <label key={folder.id} className="flex items-center gap-2">
                  <input type="checkbox" checked={ticked(folder.id)} onChange={() => toggleFolder(folder.id)} />
                  {folder.title || 'Untitled'}
                </label>
              ))}
            </fieldset>
          )}
        </div>
      </PopoverContent>
    </Popover>
  );
}

function Legend({ nodes, colors }: { nodes: readonly GraphNode[]; colors: ReturnType<typeof readGraphColors> }) {
  const legend = useMemo(() => graphLegend(nodes), [nodes]);
  if (legend.groups.length === 0) return null;
  return (
    <ul aria-label="Legend" className="absolute bottom-4 left-4 z-10 flex max-w-xs flex-col gap-0.5 rounded-md bg-white/80 p-2 text-xs dark:bg-neutral-900/80">
      {legend.groups.map((group) => (
        <li key={group} className="flex items-center gap-1.5">
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: colors.groups[group] }} />
          {GROUP_LABELS[group]}
        </li>
      ))}
      {legend.folders.map((folder) => (
        <li key={folder.id} className="flex items-center gap-1.5">
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: colors.palette[folder.color] }} />
          {folder.title}
        </li>
      ))}
      {legend.more > 0 && <li className="opacity-70">{`+${legend.more} more`}</li>}
    </ul>
  );
}
