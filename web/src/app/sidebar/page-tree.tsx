// The tree "Pages and folders": flattened rows at fixed 29-pixel offsets, one tab stop (roving tabindex), rename in
// place, pointer dragging with the drop projection, and only the visible rows rendered above 200 rows.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useParams, useRouter } from '@tanstack/react-router';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { ChevronDown, ChevronRight, Lock, MoreHorizontal, Plus } from 'lucide-react';
import type * as Y from 'yjs';
import { getNode } from '../../documents/tree-queries';
import { getSidebarMaxDepth, type SidebarDepth } from '../../documents/user-doc';
import { displayTitle, isUntitled } from '../../navigation/tree-actions/display-title';
import type { TreeActions } from '../../navigation/tree-actions/tree-actions';
import { useNodeMenu } from '../../navigation/node-menu/use-node-menu';
import { ContextMenu } from '../../ui/context-menu';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { MenuEntry } from '../../ui/menu-entries';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useValue } from '../../navigation/shell-state/value-store';
import { ancestorChain, markedAncestors } from './ancestor-marks';
import { isNoopDrop, projectDrop, ROW_HEIGHT, type DropProjection } from './drop-projection';
import { copyPosition, DragCopy, prefersReducedMotion, SettlingCopy } from './drag-copy';
import { siblingPlaces, subtreeEnd, type TreeRow } from './flatten';
import { LABEL_FADE } from './label-fade';
import { NodeIcon } from './node-icon';
import { useTreeRows } from './use-tree-rows';

export const VIRTUAL_ABOVE = 200;
const DRAG_START_PX = 4;
const HOVER_EXPAND_MS = 600;
const TOUCH_PRESS_MS = 250;
/** A touch press held still this long opens the row's menu instead of dragging it. */
const TOUCH_MENU_MS = 500;
const TOUCH_SLOP_PX = 5;

interface DragView {
  activeId: string;
  projection: DropProjection | null;
  x: number;
  y: number;
}

/** A dropped or cancelled drag's copy on its way back to a row. */
interface Settling {
  id: string;
  title: string;
  from: { x: number; y: number };
  /** The row to land on when the dragged row itself is not drawn (dropped into a closed row). */
  fallbackId: string | null;
}

/**
 * Where the copy lands on a row: over the row's title, left of it by the copy's own padding. The row may still be
 * gliding to its new place, so its top comes from where it is laid out, not from where it is drawn this frame.
 */
function landingOn(row: HTMLElement, tree: HTMLElement): { x: number; y: number } {
  const box = row.getBoundingClientRect();
  const indent = parseFloat(getComputedStyle(row).paddingLeft) || 0;
  return { x: box.left + indent + 16, y: tree.getBoundingClientRect().top + parseFloat(row.style.top) };
}

interface PageTreeProps {
  actions: TreeActions;
  /** The sidebar's scroll area, given once it is mounted so the list can measure it. */
  scroller: HTMLElement | null;
  topLevelOnly: boolean;
  labels: boolean;
  onNavigate?: () => void;
  onHold?: () => () => void;
}

function useSidebarMaxDepth(userDoc: Y.Doc): SidebarDepth | null {
  const read = () => getSidebarMaxDepth(userDoc);
  // A stable subscription: the tree redraws on every pointer move of a drag and must not observe anew each time.
  const subscribe = useCallback(
    (listener: () => void) => {
      const state = userDoc.getMap('state');
      state.observe(listener);
      return () => state.unobserve(listener);
    },
    [userDoc],
  );
  return useSyncExternalStore(subscribe, read, read);
}

function isTextField(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  return !!element && (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.isContentEditable);
}

function folderPath(workspaceId: string, id: string): string {
  return '/w/' + encodeURIComponent(workspaceId) + '/?folder=' + encodeURIComponent(id);
}

export function PageTree({ actions, scroller, topLevelOnly, labels, onNavigate, onHold }: PageTreeProps) {
  const { indexDoc, userDoc, workspaceId } = useWorkspace();
  const { readOnly } = useWorkspaceAccess();
  const { renaming } = useShell();
  const renamingId = useValue(renaming);
  const router = useRouter();
  const params = useParams({ strict: false }) as { pageId?: string; dbId?: string };
  const openId = params.pageId ?? params.dbId ?? null;
  const rows = useTreeRows(indexDoc, userDoc, topLevelOnly);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // The row whose "More actions" menu is open (from its button or the keyboard).
  const [menuId, setMenuId] = useState<string | null>(null);
  const { menuFor, dialog: menuDialog } = useNodeMenu(actions, { surface: 'sidebar', renames: true });
  const [drag, setDrag] = useState<DragView | null>(null);
  const [settling, setSettling] = useState<Settling | null>(null);
  const treeRef = useRef<HTMLDivElement | null>(null);
  const pendingFocus = useRef<string | null>(null);
  const suppressClick = useRef(false);
  const [scrollMargin, setScrollMargin] = useState(0);
  const scrollRef = useRef(scroller);
  scrollRef.current = scroller;

  const indexById = useMemo(() => new Map(rows.map((row, i) => [row.id, i])), [rows]);
  const places = useMemo(() => siblingPlaces(rows), [rows]);
  const tabId = (focusedId && indexById.has(focusedId) ? focusedId : null) ?? (openId && indexById.has(openId) ? openId : null) ?? rows[0]?.id ?? null;
  const virtual = rows.length > VIRTUAL_ABOVE;

  const maxDepth = useSidebarMaxDepth(userDoc);
  // Rows that hold the open page or database somewhere below them (`rows` changes whenever the structure does).
  const ancestorIds = useMemo(
    () => markedAncestors(rows, ancestorChain(openId, (id) => getNode(indexDoc, id)?.parentId), maxDepth),
    [indexDoc, openId, rows, maxDepth],
  );

  const keep = useRef<number[]>([]);
  keep.current = [focusedId, drag?.activeId].flatMap((id) => (id && indexById.has(id) ? [indexById.get(id)!] : []));
  const rangeExtractor = useCallback((range: Range) => {
    const indexes = new Set(defaultRangeExtractor(range));
    for (const index of keep.current) indexes.add(index);
    return [...indexes].sort((a, b) => a - b);
  }, []);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_HEIGHT,
    overscan: 12,
    scrollMargin,
    rangeExtractor,
    enabled: virtual,
  });

  useLayoutEffect(() => {
    const tree = treeRef.current;
    if (!scroller || !tree) return;
    const margin = tree.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    if (Math.abs(margin - scrollMargin) > 0.5) setScrollMargin(margin);
  });

  const visible: number[] = virtual ? virtualizer.getVirtualItems().map((item) => item.index) : rows.map((_, i) => i);

  const focusRow = useCallback(
    (id: string | undefined) => {
      if (!id) return;
      setFocusedId(id);
      pendingFocus.current = id;
      const index = indexById.get(id);
      if (virtual && index !== undefined) virtualizer.scrollToIndex(index, { align: 'auto' });
    },
    [indexById, virtual, virtualizer],
  );

  useEffect(() => {
    const id = pendingFocus.current;
    if (!id) return;
    const element = treeRef.current?.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(id)}"]`);
    if (!element) return;
    pendingFocus.current = null;
    element.focus({ preventScroll: virtual });
    if (!virtual) element.scrollIntoView({ block: 'nearest' });
  });

  const open = useCallback(
    (row: TreeRow) => {
      if (row.kind === 'folder') router.history.push(folderPath(workspaceId, row.id));
      else actions.openNode(row.id);
      onNavigate?.();
    },
    [actions, onNavigate, router, workspaceId],
  );

  const trashRow = (index: number) => {
    const end = subtreeEnd(rows, index);
    const next = rows[end + 1]?.id ?? rows[index - 1]?.id;
    if (next) focusRow(next);
    actions.trash(rows[index].id);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'z' && !isTextField(event.target) && treeRef.current?.contains(event.target as Node)) {
      event.preventDefault();
      actions.undoLast();
      return;
    }
    if (event.nativeEvent.isComposing || event.ctrlKey || event.metaKey || event.altKey || isTextField(event.target)) return;
    // Keys pressed in a row's menu reach here through its portal; they belong to the menu.
    if (!treeRef.current?.contains(event.target as Node)) return;
    if (rows.length === 0) return;
    const current = focusedId !== null ? indexById.get(focusedId) : undefined;
    const row = current !== undefined ? rows[current] : undefined;
    const go = (index: number) => focusRow(rows[Math.max(0, Math.min(rows.length - 1, index))]?.id);
    let handled = true;
    switch (event.key) {
      case 'ArrowDown':
        go(current === undefined ? 0 : current + 1);
        break;
      case 'ArrowUp':
        go(current === undefined ? 0 : current - 1);
        break;
      case 'Home':
        go(0);
        break;
      case 'End':
        go(rows.length - 1);
        break;
      case 'ArrowRight':
        if (row && row.hasChildren && !row.expanded) actions.setExpanded(row.id, true);
        else if (row && row.expanded) go(current! + 1);
        break;
      case 'ArrowLeft':
        if (row && row.expanded) actions.setExpanded(row.id, false);
        else if (row && current !== undefined) {
          for (let i = current - 1; i >= 0; i--) {
            if (rows[i].depth < row.depth) {
              go(i);
              break;
            }
          }
        }
        break;
      case 'Enter':
        if (row) open(row);
        break;
      case 'F2':
        if (row && !readOnly) renaming.set(row.id);
        break;
      case 'Delete':
      case 'Backspace':
        if (row && current !== undefined && !readOnly) trashRow(current);
        break;
      case 'ContextMenu':
        if (row) setMenuId(row.id);
        break;
      case 'F10':
        if (row && event.shiftKey) setMenuId(row.id);
        else handled = false;
        break;
      default:
        handled = false;
    }
    if (handled) event.preventDefault();
  };

  // --- dragging ---
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  const startPointer = (row: TreeRow, event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || renamingId !== null) return;
    if ((event.target as HTMLElement).closest('button,input')) return;
    const touch = event.pointerType === 'touch';
    // The menu's own long press would open it at a different time than the press below decides.
    if (touch) event.preventDefault();
    if (readOnly && !touch) return;
    const rowElement = event.currentTarget;
    const startX = event.clientX;
    const startY = event.clientY;
    let started = false;
    let moved = false;
    let last = { x: startX, y: startY };
    let release: (() => void) | null = null;
    let hoverTimer: ReturnType<typeof setTimeout> | null = null;
    let hoverTarget: string | null = null;

    const project = (): DropProjection | null => {
      const tree = treeRef.current;
      const scroller = scrollRef.current;
      if (!tree || !scroller) return null;
      const area = scroller.getBoundingClientRect();
      const outside = last.x < area.left || last.x > area.right || last.y < area.top || last.y > area.bottom;
      return projectDrop(rowsRef.current, row.id, { y: last.y - tree.getBoundingClientRect().top, offsetX: last.x - startX, outside });
    };
    const followHover = (projection: DropProjection | null) => {
      const target = projection?.insideId ?? null;
      if (target === hoverTarget) return;
      hoverTarget = target;
      if (hoverTimer) clearTimeout(hoverTimer);
      hoverTimer = null;
      const targetRow = rowsRef.current.find((r) => r.id === target);
      if (targetRow && targetRow.hasChildren && !targetRow.expanded) {
        hoverTimer = setTimeout(() => actions.setExpanded(targetRow.id, true), HOVER_EXPAND_MS);
      }
    };
    const update = () => {
      const projection = project();
      followHover(projection);
      setDrag({ activeId: row.id, projection, x: last.x, y: last.y });
    };
    const begin = () => {
      started = true;
      setSettling(null);
      release = onHold?.() ?? null;
      update();
    };
    // On touch a held press starts the drag (moving first is a scroll, which the browser keeps); a press still
    // held without moving when the menu's time comes gives up the drag and opens the row's menu where it was.
    let pressTimer: ReturnType<typeof setTimeout> | null = touch && !readOnly ? setTimeout(() => ((pressTimer = null), begin()), TOUCH_PRESS_MS) : null;
    const openMenu = () => {
      menuTimer = null;
      finish(false, true);
      // The finger lifts after the menu opened: that lift is no tap on the row.
      suppressClick.current = true;
      window.addEventListener('pointerup', () => setTimeout(() => (suppressClick.current = false), 0), { once: true, capture: true });
      rowElement.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: startX, clientY: startY }));
    };
    let menuTimer: ReturnType<typeof setTimeout> | null = touch ? setTimeout(openMenu, TOUCH_MENU_MS) : null;
    const holdScroll = (e: TouchEvent) => started && e.preventDefault();
    const move = (e: PointerEvent) => {
      last = { x: e.clientX, y: e.clientY };
      const travel = Math.hypot(e.clientX - startX, e.clientY - startY);
      if (touch && travel >= TOUCH_SLOP_PX && !moved) {
        moved = true;
        if (menuTimer) clearTimeout(menuTimer);
        menuTimer = null;
      }
      if (!started && touch) {
        if (moved) finish(false);
        return;
      }
      if (!started) {
        if (travel < DRAG_START_PX) return;
        begin();
        return;
      }
      update();
    };
    const finish = (drop: boolean, quiet = false) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      window.removeEventListener('keydown', escape, true);
      window.removeEventListener('touchmove', holdScroll);
      scrollRef.current?.removeEventListener('scroll', onScroll);
      if (hoverTimer) clearTimeout(hoverTimer);
      if (pressTimer) clearTimeout(pressTimer);
      if (menuTimer) clearTimeout(menuTimer);
      if (!started) return;
      suppressClick.current = true;
      if (!quiet) setTimeout(() => (suppressClick.current = false), 0);
      const projection = drop ? project() : null;
      setDrag(null);
      release?.();
      // A press that became the menu never left its row: nothing to glide back.
      if (!quiet && !prefersReducedMotion()) {
        const node = getNode(indexDoc, row.id);
        setSettling({ id: row.id, title: displayTitle(node), from: copyPosition(last), fallbackId: projection?.insideId ?? projection?.parentId ?? null });
      }
      if (!projection) return;
      const place = { parentId: projection.parentId, ...(projection.after ? { after: projection.after } : projection.before ? { before: projection.before } : {}) };
      if (!isNoopDrop(rowsRef.current, row.id, place)) actions.dropMove(row.id, place);
    };
    const up = () => finish(true);
    const cancel = () => finish(false);
    const escape = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape' && started) {
        e.preventDefault();
        finish(false);
      }
    };
    const onScroll = () => started && update();
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    window.addEventListener('keydown', escape, true);
    window.addEventListener('touchmove', holdScroll, { passive: false });
    scrollRef.current?.addEventListener('scroll', onScroll);
  };

  if (rows.length === 0) {
    return <p className="px-3 py-2 text-xs opacity-60">No folders yet. Use + to add one.</p>;
  }

  const projection = drag?.projection ?? null;
  const dragged = drag ? getNode(indexDoc, drag.activeId) : undefined;
  return (
    <div
      ref={treeRef}
      role="tree"
      aria-label="Pages and folders"
      className="relative"
      style={{ height: rows.length * ROW_HEIGHT }}
      onKeyDown={onKeyDown}
    >
      {visible.map((index) => {
        const row = rows[index];
        return (
          <TreeRowView
            key={row.id}
            row={row}
            index={index}
            position={places.position[index]}
            siblings={places.count[index]}
            tabbable={row.id === tabId}
            selected={row.id === openId}
            ancestor={ancestorIds.has(row.id)}
            glide={!virtual}
            renaming={renamingId === row.id}
            dimmed={drag?.activeId === row.id}
            target={projection?.insideId === row.id}
            labels={labels}
            readOnly={readOnly}
            actions={actions}
            menuOpen={menuId === row.id}
            onMenuOpenChange={(open) => setMenuId(open ? row.id : null)}
            menuEntries={menuFor}
            onFocusRow={() => setFocusedId(row.id)}
            onOpen={() => {
              if (suppressClick.current) return;
              open(row);
            }}
            onPointerDown={(event) => startPointer(row, event)}
            onStartRename={() => renaming.set(row.id)}
            onRenameDone={() => {
              renaming.set(null);
              focusRow(row.id);
            }}
          />
        );
      })}
      {projection && projection.lineIndex !== null && (
        <div
          data-drop-line=""
          className="pointer-events-none absolute right-1 h-0.5 rounded bg-blue-500"
          style={{ top: projection.lineIndex * ROW_HEIGHT - 1, left: 8 + projection.depth * 20 }}
        />
      )}
      {drag && dragged && <DragCopy title={displayTitle(dragged)} pointer={drag} />}
      {!drag && settling && (
        <SettlingCopy
          key={settling.id}
          title={settling.title}
          from={settling.from}
          locate={() => {
            const tree = treeRef.current;
            const find = (id: string | null) => (id ? tree?.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(id)}"]`) : null);
            const target = find(settling.id) ?? find(settling.fallbackId);
            return target && tree ? landingOn(target, tree) : null;
          }}
          onDone={() => setSettling(null)}
        />
      )}
      {menuDialog}
    </div>
  );
}

interface TreeRowViewProps {
  row: TreeRow;
  index: number;
  /** The row's place among its siblings and their number (aria-posinset, aria-setsize). */
  position: number;
  siblings: number;
  tabbable: boolean;
  selected: boolean;
  ancestor: boolean;
  /** Rows glide to new places when the tree changes; a virtual list would glide rows it only just drew. */
  glide: boolean;
  renaming: boolean;
  dimmed: boolean;
  target: boolean;
  labels: boolean;
  readOnly: boolean;
  actions: TreeActions;
  menuOpen: boolean;
  onMenuOpenChange(open: boolean): void;
  menuEntries(id: string): MenuEntry[];
  onFocusRow(): void;
  onOpen(): void;
  onPointerDown(event: ReactPointerEvent<HTMLDivElement>): void;
  onRenameDone(): void;
  onStartRename(): void;
}

function TreeRowView(props: TreeRowViewProps) {
  const { row, actions } = props;
  const { indexDoc } = useWorkspace();
  const node = getNode(indexDoc, row.id);
  const title = displayTitle(node);
  const untitled = node ? isUntitled(node) : true;
  const addLabel = row.kind === 'folder' ? 'New page in ' + title : 'New page inside ' + title;
  const rowRef = useRef<HTMLDivElement | null>(null);
  const [contextOpen, setContextOpen] = useState(false);
  // Events from the row's menus bubble here through their portals; only the row's own are the row's.
  const own = (event: { currentTarget: HTMLElement; target: EventTarget }) => event.currentTarget.contains(event.target as Node);
  // Back to the row once the menu closes, unless what it chose took the focus (renaming in place does).
  const refocus = () => {
    if (!rowRef.current?.querySelector('input')) rowRef.current?.focus();
  };
  return (
    <ContextMenu entries={contextOpen ? props.menuEntries(row.id) : []} onOpenChange={setContextOpen} disabled={props.renaming}>
    <div
      ref={rowRef}
      role="treeitem"
      data-row-id={row.id}
      data-dragging={props.dimmed ? '' : undefined}
      data-ancestor={props.ancestor ? '' : undefined}
      aria-level={row.depth + 1}
      aria-posinset={props.position}
      aria-setsize={props.siblings}
      aria-expanded={row.hasChildren ? row.expanded : undefined}
      aria-selected={props.selected}
      aria-label={title}
      tabIndex={props.tabbable ? 0 : -1}
      onFocus={(event) => event.target === event.currentTarget && props.onFocusRow()}
      onClick={(event) => own(event) && props.onOpen()}
      onDoubleClick={(event) => {
        if (!own(event) || props.readOnly || !(event.target as HTMLElement).closest('[data-row-title]')) return;
        props.onStartRename();
      }}
      onPointerDown={(event) => own(event) && props.onPointerDown(event)}
      className={`group absolute inset-x-1 flex h-[29px] cursor-pointer select-none items-center gap-1 rounded-md pr-1 text-sm outline-none ${props.glide ? 'transition-[top] duration-150 motion-reduce:transition-none' : ''} focus-visible:ring-2 focus-visible:ring-blue-500 ${
        props.selected ? 'bg-black/[0.07] font-medium dark:bg-white/10' : 'hover:bg-black/[0.04] dark:hover:bg-white/5'
      } ${props.dimmed ? 'opacity-40' : ''} ${props.target ? 'ring-2 ring-blue-500' : ''} ${props.ancestor ? 'font-medium' : ''}`}
      style={{ top: props.index * ROW_HEIGHT, paddingLeft: 8 + 20 * row.depth }}
    >
      <span className="relative flex h-5 w-5 shrink-0 items-center justify-center opacity-70">
        {row.hasChildren ? (
          <button
            type="button"
            aria-label={row.expanded ? 'Collapse' : 'Expand'}
            tabIndex={-1}
            onClick={(event) => {
              event.stopPropagation();
              actions.setExpanded(row.id, !row.expanded);
            }}
            className="flex h-5 w-5 items-center justify-center rounded hover:bg-black/10"
          >
            <span className="group-hover:hidden">
              <NodeIcon node={node} />
            </span>
            <span className="hidden group-hover:inline">{row.expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}</span>
          </button>
        ) : (
          <NodeIcon node={node} />
        )}
      </span>
      {props.renaming ? (
        <RenameInput initial={node?.title ?? ''} onDone={(value) => {
          if (value !== null) actions.rename(row.id, value);
          props.onRenameDone();
        }} />
      ) : (
        props.labels && (
          <span data-row-title="" className={`min-w-0 flex-1 truncate ${LABEL_FADE} ${untitled ? 'text-neutral-400' : ''}`}>
            {title}
          </span>
        )
      )}
      {props.labels && !props.renaming && node?.encrypted && (
        <span data-encrypted="" className="hidden shrink-0 opacity-60 group-hover:inline">
          <Lock size={12} aria-label="Encrypted" />
        </span>
      )}
      {props.labels && !props.renaming && row.kind !== 'database' && !props.readOnly && (
        <button
          type="button"
          aria-label={addLabel}
          title={addLabel}
          tabIndex={-1}
          onClick={(event) => {
            event.stopPropagation();
            void actions.newPage(row.id);
          }}
          className="flex h-5 w-5 shrink-0 items-center justify-center rounded opacity-0 hover:bg-black/10 group-hover:opacity-100 group-focus-visible:opacity-100"
        >
          <Plus size={14} />
        </button>
      )}
      {props.labels && !props.renaming && (
        <RowMenu
          title={title}
          open={props.menuOpen}
          onOpenChange={props.onMenuOpenChange}
          entries={props.menuOpen ? props.menuEntries(row.id) : []}
          onCloseFocus={refocus}
        />
      )}
    </div>
    </ContextMenu>
  );
}

/** A row's "More actions" button and the node menu it opens; shown on hover, or while the menu is open. */
export function RowMenu({ title, open, onOpenChange, entries, onCloseFocus }: { title: string; open: boolean; onOpenChange(open: boolean): void; entries: MenuEntry[]; onCloseFocus(): void }) {
  return (
    <DropdownMenu
      open={open}
      onOpenChange={onOpenChange}
      entries={entries}
      onCloseFocus={onCloseFocus}
      trigger={
        <button
          type="button"
          aria-label={'More actions for ' + title}
          title={'More actions for ' + title}
          tabIndex={-1}
          onClick={(event) => event.stopPropagation()}
          className={`flex h-5 w-5 shrink-0 items-center justify-center rounded hover:bg-black/10 group-hover:opacity-100 group-focus-visible:opacity-100 ${open ? 'opacity-100' : 'opacity-0'}`}
        >
          <MoreHorizontal size={14} />
        </button>
      }
    />
  );
}

export function RenameInput({ initial, onDone }: { initial: string; onDone(value: string | null): void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const finish = (result: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(result);
  };
  return (
    <input
      autoFocus
      aria-label="Rename"
      placeholder="Untitled"
      value={value}
      onChange={(event) => setValue(event.target.value)}
      onClick={(event) => event.stopPropagation()}
      onFocus={(event) => event.currentTarget.select()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') finish(value);
        else if (event.key === 'Escape') finish(null);
      }}
      onBlur={() => finish(value)}
      className="min-w-0 flex-1 rounded border border-blue-500 bg-white px-1 text-sm outline-none dark:bg-neutral-900"
    />
  );
}
