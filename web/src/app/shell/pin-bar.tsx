// The pin bar: the person's pinned nodes as tabs along the bottom of the content column, in their order. The first
// eight carry positions 1 to 8 and the last one 9; one tab stop, arrows between tabs, Delete or the close button
// (or a middle click) unpins and leaves the focus at the same position.
import { useCallback, useRef, useSyncExternalStore } from 'react';
import { useRouterState } from '@tanstack/react-router';
import { Lock, X } from 'lucide-react';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { listPins } from '../../documents/user-doc';
import { nodesMap } from '../../model/node-record';
import { displayTitle, isUntitled } from '../../navigation/tree-actions/display-title';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { NodeIcon } from '../sidebar/node-icon';
import { isApplePlatform, pinKeysText } from '../sidebar/shortcut-keys';
import { isNativeApp } from '../../platform/load';

/** Tab positions: 1 to 8 for the first eight, 9 for the last when it is not among them. */
export function pinPositions(count: number): (number | null)[] {
  return Array.from({ length: count }, (_, i) => (i < 8 ? i + 1 : i === count - 1 ? 9 : null));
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
  const read = useCallback(() => listPins(userDoc).filter((id) => getNode(indexDoc, id) && !isInTrash(indexDoc, id)).join('\n'), [indexDoc, userDoc]);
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
  if (pins.length === 0) return null;
  const locked = reason !== null && reason !== 'viewer';
  const positions = pinPositions(pins.length);
  const focusAt = (index: number) => requestAnimationFrame(() => barRef.current?.querySelectorAll<HTMLElement>('[role="tab"]')[Math.max(0, Math.min(index, pins.length - 2))]?.focus());
  const unpin = (index: number) => {
    if (locked) return;
    actions.togglePin(pins[index]);
    focusAt(index);
  };
  const activeIndex = pins.findIndex((id) => {
    const node = getNode(indexDoc, id);
    if (!node) return false;
    if (node.kind !== 'folder') return location.pathname === pagePath(workspaceId, node);
    return location.pathname.replace(/\/$/, '') === '/w/' + encodeURIComponent(workspaceId) && (location.search as { folder?: unknown }).folder === id;
  });
  return (
    <div ref={barRef} role="tablist" aria-label="Pinned" className="flex shrink-0 gap-1 overflow-x-auto border-t border-black/10 px-2 py-1 dark:border-white/10">
      {pins.map((id, index) => {
        const node = getNode(indexDoc, id);
        const title = displayTitle(node);
        const position = positions[index];
        const active = index === activeIndex;
        return (
          <div
            key={id}
            role="tab"
            aria-selected={active}
            tabIndex={index === (activeIndex >= 0 ? activeIndex : 0) ? 0 : -1}
            title={position ? title + ' · ' + pinKeysText(position, { apple: isApplePlatform(navigator.platform), desktop: isNativeApp() }) : title}
            onClick={() => !active && actions.openNode(id)}
            onAuxClick={(event) => event.button === 1 && unpin(index)}
            onKeyDown={(event) => {
              const tabs = barRef.current?.querySelectorAll<HTMLElement>('[role="tab"]');
              if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') tabs?.[(index + (event.key === 'ArrowRight' ? 1 : pins.length - 1)) % pins.length]?.focus();
              else if (event.key === 'Enter' || event.key === ' ') !active && actions.openNode(id);
              else if (event.key === 'Delete' || event.key === 'Backspace') unpin(index);
              else return;
              event.preventDefault();
            }}
            className={`group flex w-[160px] min-w-[120px] max-w-[200px] shrink-0 cursor-pointer items-center gap-1.5 rounded px-2 py-1 text-xs outline-none focus-visible:ring-2 focus-visible:ring-blue-500 ${active ? 'bg-black/10 dark:bg-white/10' : 'hover:bg-black/5'}`}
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
