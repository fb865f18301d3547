// The local graph beside a page: the page and its neighbours one or two links away, drawn with the graph screen's
// renderer (or listed without WebGL), and the pages linking here. Docked at the right on wide screens, a sheet on
// narrow ones.
import { useCallback, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import type * as Y from 'yjs';
import { localGraphData, type GraphNode } from '../../graph/graph-data';
import { webglAvailable } from '../../graph/graph-renderer';
import type { Positions } from '../../graph/seed-positions';
import { getNode, isInTrash } from '../../documents/tree-queries';
import type { DocHandle } from '../../documents/doc-manager';
import type { LocalStore, LocalStoreHandle } from '../../store/client/local-store';
import { BacklinksPanel } from '../../navigation/page-screen/backlinks/backlinks-panel';
import { groupBacklinks, useBacklinks } from '../../navigation/page-screen/backlinks/backlink-data';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { Button } from '../../ui/button';
import { GraphCanvas, type GraphCanvasHandle } from './graph-canvas';
import { NO_LINKS } from './graph-screen';
import { useGraphColors } from './graph-theme';
import { useIndexSnapshot, useLinkGraph } from './use-graph-source';
import { clampWidth, keyedWidth, saveLocalGraphWidth, setLocalGraphOpen, WIDTH_MAX, WIDTH_MIN } from '../../navigation/page-screen/local-graph-open';

export const LOCAL_DEPTHS = [1, 2] as const;
const NO_SAVED: Positions = {};

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
const coarsePointer = () => window.matchMedia?.('(pointer: coarse)').matches ?? false;

export interface LocalGraphPanelProps {
  store: LocalStore;
  handle: Pick<LocalStoreHandle, 'onLinksChanged'>;
  workspaceId: string;
  pageId: string;
  index: Y.Doc;
  docked: boolean;
  width: number;
  onNavigate(path: string): void;
  openPage?(pageId: string): Promise<DocHandle>;
  readOnly?: boolean;
}

type Tab = 'graph' | 'linked';

export function LocalGraphPanel(props: LocalGraphPanelProps) {
  const { store, handle, workspaceId, pageId, index, docked, onNavigate } = props;
  const [tab, setTab] = useState<Tab>('graph');
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const backlinks = useBacklinks(store, handle, workspaceId, pageId);
  const isLive = (id: string) => getNode(index, id) !== undefined && !isInTrash(index, id);
  const backlinkCount = groupBacklinks(backlinks.value, pageId, isLive).reduce((sum, group) => sum + group.lines.length, 0);
  const close = () => setLocalGraphOpen(false);

  return (
    <aside
      aria-label="Local graph"
      data-local-graph={docked ? 'docked' : 'sheet'}
      className={
        docked
          ? 'relative flex h-full shrink-0 flex-col border-l border-border bg-background'
          : 'fixed inset-y-0 right-0 z-40 flex w-[min(90vw,360px)] flex-col border-l border-border bg-background shadow-lg'
      }
      style={docked ? { width: dragWidth ?? props.width } : undefined}
    >
      {docked && <ResizeEdge width={props.width} onDrag={setDragWidth} />}
      <div className="flex items-center gap-1 border-b border-border px-2 py-1.5">
        <div role="tablist" aria-label="Local graph" className="flex gap-1">
          <Button size="sm" role="tab" variant={tab === 'graph' ? 'outline' : 'ghost'} aria-selected={tab === 'graph'} onClick={() => setTab('graph')}>
            Graph
          </Button>
          <Button size="sm" role="tab" variant={tab === 'linked' ? 'outline' : 'ghost'} aria-selected={tab === 'linked'} onClick={() => setTab('linked')}>
            Linked from <span data-count="">{backlinkCount}</span>
          </Button>
        </div>
        <Button size="sm" variant="ghost" className="ml-auto" aria-label="Close local graph" onClick={close}>
          ×
        </Button>
      </div>
      <div role="tabpanel" className="relative min-h-0 flex-1 overflow-y-auto">
        {tab === 'graph' ? (
          <GraphTab {...props} />
        ) : (
          <div className="px-3">
            {backlinkCount === 0 && <p className="mt-4 text-sm text-muted-foreground">No page links here yet.</p>}
            <BacklinksPanel store={store} handle={handle} workspaceId={workspaceId} pageId={pageId} index={index} onNavigate={onNavigate} openPage={props.openPage} readOnly={props.readOnly} />
          </div>
        )}
      </div>
    </aside>
  );
}

function GraphTab({ store, handle, workspaceId, pageId, index, onNavigate }: LocalGraphPanelProps) {
  const { nodes, settings } = useIndexSnapshot(index);
  const links = useLinkGraph(store, handle, workspaceId);
  const colors = useGraphColors();
  const [hasWebgl, setHasWebgl] = useState(() => webglAvailable());
  const [depth, setDepth] = useState<number>(1);
  const [selected, setSelected] = useState<string | null>(null);
  const canvas = useRef<GraphCanvasHandle | null>(null);
  const data = useMemo(
    () =>
      localGraphData(nodes, links.edges, pageId, depth, {
        inboxFolderId: settings.inboxFolderId,
        archiveFolderId: settings.archiveFolderId,
        titleOf: (node) => displayTitle(node),
      }),
    [nodes, links.edges, pageId, depth, settings.inboxFolderId, settings.archiveFolderId],
  );
  const neighbours = useMemo(() => data.nodes.filter((node) => node.id !== pageId), [data, pageId]);
  const status = `${plural(data.nodes.length, 'page', 'pages')}, ${plural(data.edges.length, 'link', 'links')}`;
  const hrefOf = useCallback((node: Pick<GraphNode, 'id' | 'kind'>) => pagePath(workspaceId, node), [workspaceId]);
  const open = (node: GraphNode | undefined, newTab: boolean) => {
    if (!node) return;
    if (newTab) window.open(hrefOf(node), '_blank', 'noopener');
    else onNavigate(hrefOf(node));
  };
  const byId = useMemo(() => new Map(data.nodes.map((node) => [node.id, node])), [data]);
  const onClick = (id: string, newTab: boolean) => {
    if (coarsePointer() && selected !== id) {
      setSelected(id);
      return;
    }
    open(byId.get(id), newTab);
  };
  const fullGraph = '/w/' + encodeURIComponent(workspaceId) + '/graph?focus=' + encodeURIComponent(pageId);

  return (
    <div className="flex h-full flex-col">
      <div className="flex items-center gap-1 px-2 py-1.5">
        {LOCAL_DEPTHS.map((level) => (
          <Button key={level} size="sm" variant={depth === level ? 'outline' : 'ghost'} aria-pressed={depth === level} aria-label={'Depth ' + level} onClick={() => setDepth(level)}>
            {level}
          </Button>
        ))}
        <p role="status" data-local-count="" className="ml-2 text-xs text-muted-foreground">
          {status}
        </p>
      </div>
      {links.loaded && neighbours.length === 0 && <p className="px-3 py-2 text-sm text-muted-foreground">{NO_LINKS}</p>}
      {hasWebgl && (
        <div className="relative min-h-[240px] flex-1">
          <GraphCanvas
            ref={canvas}
            data={data}
            saved={NO_SAVED}
            colors={colors}
            highlight={selected ?? pageId}
            label={status}
            onClick={onClick}
            onDragEnd={() => {}}
            onSettled={() => canvas.current?.fit()}
            onFailed={() => setHasWebgl(false)}
          />
        </div>
      )}
      <ul aria-label="Neighbours" data-neighbours="" className={hasWebgl ? 'sr-only' : 'flex flex-col gap-0.5 px-3 py-2 text-sm'}>
        {neighbours.map((node) => {
          const href = hrefOf(node);
          return (
            <li key={node.id}>
              {node.kind === 'folder' ? (
                <span>{node.title}</span>
              ) : (
                <a
                  href={href}
                  className="hover:underline"
                  onClick={(event) => {
                    if (event.button !== 0 || event.altKey || event.shiftKey) return;
                    event.preventDefault();
                    open(node, event.metaKey || event.ctrlKey);
                  }}
                >
                  {node.title}
                </a>
              )}
            </li>
          );
        })}
      </ul>
      <div className="border-t border-border px-3 py-2">
        <a
          href={fullGraph}
          className="text-sm hover:underline"
          onClick={(event) => {
            event.preventDefault();
            onNavigate(fullGraph);
          }}
        >
          Open full graph
        </a>
      </div>
    </div>
  );
}

/** The docked panel's left edge: dragged with the pointer (saved on release) or moved with the arrow keys. */
function ResizeEdge({ width, onDrag }: { width: number; onDrag(width: number | null): void }) {
  const [dragging, setDraggingState] = useState<number | null>(null);
  const setDragging = (next: number | null) => {
    setDraggingState(next);
    onDrag(next);
  };
  const start = useRef({ x: 0, width });
  const shown = dragging ?? width;
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    start.current = { x: event.clientX, width };
    setDragging(width);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging === null) return;
    setDragging(clampWidth(start.current.width + start.current.x - event.clientX));
  };
  const onPointerUp = () => {
    if (dragging !== null) saveLocalGraphWidth(dragging);
    setDragging(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = keyedWidth(width, event.key, event.shiftKey);
    if (next === null) return;
    event.preventDefault();
    saveLocalGraphWidth(next);
  };
  return (
    <div
      role="separator"
      aria-label="Resize local graph"
      aria-orientation="vertical"
      aria-valuenow={shown}
      aria-valuemin={WIDTH_MIN}
      aria-valuemax={WIDTH_MAX}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onKeyDown={onKeyDown}
      className="absolute inset-y-0 -left-1 z-10 w-2 cursor-col-resize hover:bg-primary/20 focus-visible:bg-primary/30"
    />
  );
}
