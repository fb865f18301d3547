// The pin bar: the person's pinned nodes as tabs along the bottom of the content column, in their order. The first
// eight carry positions 1 to 8 and the last one 9, opened with the pin-tabs chord of the digit; one tab stop, arrows
// between tabs, Delete or the close button (or a middle click) unpins and leaves the focus at the same position.
// A tab dragged sideways onto another goes after it (moved right) or before it (moved left); the wheel scrolls the
// bar sideways, and a scrolled edge fades.
import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from 'react';
import { useRouterState } from '@tanstack/react-router';
import { Lock, X } from 'lucide-react';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { listPins } from '../../documents/user-doc';
import { nodesMap } from '../../model/node-record';
import { displayTitle, isUntitled } from '../../navigation/tree-actions/display-title';
import { pagePath, type TreeActions } from '../../navigation/tree-actions/tree-actions';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { askPinRestore, pinScrollKey } from '../../navigation/shell-state/pin-scroll';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { NodeIcon } from '../sidebar/node-icon';
import { pinKeyText, useBindings } from '../../navigation/shortcuts/shortcut-store';
import type * as Y from 'yjs';

/** Tab positions: 1 to 8 for the first eight, 9 for the last when it is not among them. */
export function pinPositions(count: number): (number | null)[] {
  return Array.from({ length: count }, (_, i) => (i < 8 ? i + 1 : i === count - 1 ? 9 : null));
}

/** The tab a digit of the pin-tabs chord opens: 1 to 8 by position, 9 the last. */
export function pinIndexForDigit(digit: number, count: number): number | null {
  const index = digit === 9 ? count - 1 : digit - 1;
  return index >= 0 && index < count ? index : null;
}

const DRAG_START_PX = 4;
const FADE = '24px';

/** The bar's sideways scrolling: vertical wheel movement scrolls it, and which edges have more to show. */
function useSideScroll(bar: HTMLDivElement | null, count: number): { start: boolean; end: boolean } {
  const [fades, setFades] = useState({ start: false, end: false });
  useLayoutEffect(() => {
    if (!bar) return;
    const measure = () => {
      const start = bar.scrollLeft > 0.5;
      const end = bar.scrollLeft + bar.clientWidth < bar.scrollWidth - 0.5;
      setFades((old) => (old.start === start && old.end === end ? old : { start, end }));
    };
    const wheel = (event: WheelEvent) => {
      if (Math.abs(event.deltaY) <= Math.abs(event.deltaX) || bar.scrollWidth <= bar.clientWidth) return;
      event.preventDefault();
      bar.scrollLeft += event.deltaY;
    };
    measure();
    const resize = new ResizeObserver(measure);
    resize.observe(bar);
    bar.addEventListener('scroll', measure, { passive: true });
    bar.addEventListener('wheel', wheel, { passive: false });
    return () => {
      resize.disconnect();
      bar.removeEventListener('scroll', measure);
      bar.removeEventListener('wheel', wheel);
    };
  }, [bar, count]);
  return fades;
}

/** The pins the bar shows: those whose node exists outside the trash. */
export const shownPins = (indexDoc: Y.Doc, userDoc: Y.Doc): string[] => listPins(userDoc).filter((id) => getNode(indexDoc, id) && !isInTrash(indexDoc, id));

/** Whether the location shows the node: its page or database, or the folder view of it. */
export function isOpenAt(location: { pathname: string; search: unknown }, indexDoc: Y.Doc, workspaceId: string, id: string): boolean {
  const node = getNode(indexDoc, id);
  if (!node) return false;
  if (node.kind !== 'folder') return location.pathname === pagePath(workspaceId, node);
  return location.pathname.replace(/\/$/, '') === '/w/' + encodeURIComponent(workspaceId) && (location.search as { folder?: unknown }).folder === id;
}

/** Opens a pinned node; a page gets back the place it was scrolled to. */
export function openPinned(indexDoc: Y.Doc, workspaceId: string, actions: TreeActions, id: string): void {
  if (getNode(indexDoc, id)?.kind === 'page') askPinRestore(pinScrollKey(workspaceId, id));
  actions.openNode(id);
}

function usePins(): string[] {
  const { indexDoc, userDoc } = useWorkspace();
  const subscribe = useCallback(
    (listener: () => void) => {
      const pins = userDoc.getMap('pins');
      const nodes = nodesMap(indexDoc);
      pins.observe(listener);
      nodes.observeDeep(listener);
      return () => {
        pins.unobserve(listener);
        nodes.unobserveDeep(listener);
      };
    },
    [indexDoc, userDoc],
  );
  const read = useCallback(() => shownPins(indexDoc, userDoc).join('\n'), [indexDoc, userDoc]);
  const text = useSyncExternalStore(subscribe, read, read);
  return text ? text.split('\n') : [];
}

export function PinBar() {
  const { indexDoc, workspaceId } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const actions = useTreeActions();
  const pins = usePins();
  const location = useRouterState({ select: (state) => state.location });
  const barRef = useRef<HTMLDivElement | null>(null);
  const [bar, setBar] = useState<HTMLDivElement | null>(null);
  const barElement = useCallback((element: HTMLDivElement | null) => {
    barRef.current = element;
    setBar(element);
  }, []);
  const fades = useSideScroll(bar, pins.length);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const suppressClick = useRef(false);
  // A page opened from its tab gets back the place it was scrolled to.
  const openPin = useCallback((id: string) => openPinned(indexDoc, workspaceId, actions, id), [actions, indexDoc, workspaceId]);
  // Tab titles name the keys in effect.
  useBindings();

  if (pins.length === 0) return null;
  const locked = reason !== null && reason !== 'viewer';
  const startDrag = (id: string, event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || locked || event.pointerType === 'touch' || (event.target as HTMLElement).closest('button')) return;
    const startX = event.clientX;
    let started = false;
    const move = (e: PointerEvent) => {
      if (started || Math.abs(e.clientX - startX) < DRAG_START_PX) return;
      started = true;
      setDraggingId(id);
    };
    const end = (e: PointerEvent, drop: boolean) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      if (!started) return;
      setDraggingId(null);
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const area = barRef.current?.getBoundingClientRect();
      // Only the sideways position counts: the tab under it on the bar's middle line.
      const target = drop && area ? document.elementFromPoint(e.clientX, area.top + area.height / 2)?.closest<HTMLElement>('[data-pin-id]') : null;
      const targetId = target?.dataset.pinId;
      if (targetId && targetId !== id) actions.movePin(id, e.clientX > startX ? { after: targetId } : { before: targetId });
    };
    const up = (e: PointerEvent) => end(e, true);
    const cancel = (e: PointerEvent) => end(e, false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
  };
  const positions = pinPositions(pins.length);
  const focusAt = (index: number) => requestAnimationFrame(() => barRef.current?.querySelectorAll<HTMLElement>('[role="tab"]')[Math.max(0, Math.min(index, pins.length - 2))]?.focus());
  const unpin = (index: number) => {
    if (locked) return;
    actions.togglePin(pins[index]);
    focusAt(index);
  };
  const activeIndex = pins.findIndex((id) => isOpenAt(location, indexDoc, workspaceId, id));
  return (
    <div
      ref={barElement}
      role="tablist"
      aria-label="Pinned"
      data-fade-start={fades.start ? '' : undefined}
      data-fade-end={fades.end ? '' : undefined}
      style={fades.start || fades.end ? { maskImage: `linear-gradient(to right, ${fades.start ? 'transparent' : 'black'}, black ${FADE}, black calc(100% - ${FADE}), ${fades.end ? 'transparent' : 'black'})` } : undefined}
      className="flex shrink-0 gap-1 overflow-x-auto border-t border-black/10 px-2 py-1 [scrollbar-width:none] dark:border-white/10"
    >
      {pins.map((id, index) => {
        const node = getNode(indexDoc, id);
        const title = displayTitle(node);
        const position = positions[index];
        const active = index === activeIndex;
        return (
          <div
            key={id}
            role="tab"
            data-pin-id={id}
            aria-selected={active}
            tabIndex={index === (activeIndex >= 0 ? activeIndex : 0) ? 0 : -1}
            title={position && pinKeyText(position) ? title + ' · ' + pinKeyText(position) : title}
            onClick={() => !active && !suppressClick.current && openPin(id)}
            onPointerDown={(event) => startDrag(id, event)}
            onAuxClick={(event) => event.button === 1 && unpin(index)}
            onKeyDown={(event) => {
              const tabs = barRef.current?.querySelectorAll<HTMLElement>('[role="tab"]');
              if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') tabs?.[(index + (event.key === 'ArrowRight' ? 1 : pins.length - 1)) % pins.length]?.focus();
              else if (event.key === 'Enter' || event.key === ' ') !active && openPin(id);
              else if (event.key === 'Delete' || event.key === 'Backspace') unpin(index);
              else return;
              event.preventDefault();
            }}
            className={`group flex w-[160px] min-w-[120px] max-w-[200px] shrink-0 cursor-pointer items-center gap-1.5 rounded px-2 py-1 text-xs outline-none focus-visible:ring-2 focus-visible:ring-blue-500 ${active ? 'bg-black/10 dark:bg-white/10' : 'hover:bg-black/5'} ${draggingId === id ? 'opacity-40' : ''}`}
          >
            <span className="opacity-70">
              <NodeIcon node={node} size={14} />
            </span>
            <span className={`min-w-0 flex-1 truncate ${node && isUntitled(node) ? 'text-neutral-400' : ''}`}>{title}</span>
            {node?.encrypted && <Lock size={11} aria-label="Encrypted" />}
            {!locked && (
              <button
                type="button"
                tabIndex={-1}
                aria-label={'Unpin ' + title}
                onClick={(event) => {
                  event.stopPropagation();
                  unpin(index);
                }}
                className="rounded opacity-0 hover:bg-black/10 group-hover:opacity-100 group-focus-visible:opacity-100"
              >
                <X size={12} />
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
