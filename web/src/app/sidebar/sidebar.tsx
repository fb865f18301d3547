// The sidebar's content: workspace switcher, entries, favourites, the folder tree and the footer. The desktop
// variant sits in the shell's slot; the page variant fills the "Pages" screen on narrow windows.
import { forwardRef, useCallback, useEffect, useRef, useState, useSyncExternalStore, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Link, useRouter, useRouterState } from '@tanstack/react-router';
import { ChevronDown, ChevronRight, FileText, FolderPlus, Inbox, LayoutTemplate, MessageCircle, Network, NotebookPen, PanelLeftClose, PanelLeftOpen, PenTool, Search, Settings, Table, Trash2 } from 'lucide-react';
import { ACCESS_LOST_REOPEN_EVENT } from '../../model/names/event-names';
import { nodesMap } from '../../model/node-record';
import { getNode } from '../../documents/tree-queries';
import { getCollapsedSections, setSectionCollapsed } from '../../documents/user-doc';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import { useFiles } from '../../files/files-context';
import { useUploadStatusLine } from '../../files/use-upload-status';
import { readOnlyProps } from '../../workspaces/read-only';
import { shownFavorites, type TreeActions } from '../../navigation/tree-actions/tree-actions';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useNodeMenu } from '../../navigation/node-menu/use-node-menu';
import { ContextMenu } from '../../ui/context-menu';
import { Tooltip } from '../../ui/tooltip';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { syncStatusLabel, type StatusTone } from '../../sync/sync-status';
import type { Observable } from '../../documents/observable';
import { useInbox } from './use-inbox';
import { useShell } from '../../navigation/shell-state/use-shell';
import { AccountMenu } from './account-menu';
import { NodeIcon } from './node-icon';
import { PageTree, RenameInput, RowMenu } from './page-tree';
import { LABEL_FADE } from './label-fade';
import { keyCaps, keyText, useBindings } from '../../navigation/shortcuts/shortcut-store';
import { WorkspaceSwitcher } from './workspace-switcher';
import type { SidebarMode } from '../../navigation/shell-state/sidebar-controller';

export interface SidebarProps {
  variant: 'desktop' | 'page';
  mode?: SidebarMode;
  onNavigate?: () => void;
}

function Entry({ to, search, icon, label, active, labels, hint, onNavigate, children }: {
  to: string;
  search?: Record<string, string>;
  icon: ReactNode;
  label: string;
  active: boolean;
  labels: boolean;
  hint?: string;
  onNavigate?: () => void;
  children?: ReactNode;
}) {
  return (
    <div className={`group flex h-[29px] items-center rounded-md text-sm ${active ? 'bg-black/[0.07] font-medium dark:bg-white/10' : 'hover:bg-black/[0.04]'}`}>
      <Link to={to} search={search} onClick={onNavigate} aria-current={active ? 'page' : undefined} className="flex min-w-0 flex-1 items-center gap-2 px-2 outline-none focus-visible:ring-2 focus-visible:ring-blue-500">
        <EntryContent icon={icon} label={label} labels={labels} hint={hint} />
      </Link>
      {labels && children}
    </div>
  );
}

/** An entry's icon, label and shortcut hint; the hint is dimmed inside its fading span, as two opacities clash. */
function EntryContent({ icon, label, labels, hint }: { icon: ReactNode; label: string; labels: boolean; hint?: string }) {
  return (
    <>
      <span className="flex w-5 shrink-0 justify-center opacity-70">{icon}</span>
      {labels && <span className={`truncate ${LABEL_FADE}`}>{label}</span>}
      {labels && hint && (
        <span data-hint="" aria-hidden="true" className={`ml-auto text-xs ${LABEL_FADE}`}>
          <span className="opacity-50">{hint}</span>
        </span>
      )}
    </>
  );
}

interface ActionEntryProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon: ReactNode;
  label: string;
  labels: boolean;
  hint?: string;
}

// Forwards its ref and props so a tooltip can take it as its trigger.
const ActionEntry = forwardRef<HTMLButtonElement, ActionEntryProps>(function ActionEntry({ icon, label, labels, hint, ...rest }, ref) {
  return (
    <button
      ref={ref}
      type="button"
      aria-label={labels ? undefined : label}
      {...rest}
      className="flex h-[29px] w-full items-center gap-2 rounded-md px-2 text-left text-sm outline-none hover:bg-black/[0.04] focus-visible:ring-2 focus-visible:ring-blue-500 disabled:opacity-50"
    >
      <EntryContent icon={icon} label={label} labels={labels} hint={hint} />
    </button>
  );
});

function useSections(): Record<string, boolean> {
  const { userDoc } = useWorkspace();
  const read = useCallback(() => JSON.stringify(getCollapsedSections(userDoc)), [userDoc]);
  const text = useSyncExternalStore(
    (listener) => {
      userDoc.getMap('state').observeDeep(listener);
      return () => userDoc.getMap('state').unobserveDeep(listener);
    },
    read,
    read,
  );
  return JSON.parse(text) as Record<string, boolean>;
}

function useFavorites(): string[] {
  const { userDoc, indexDoc } = useWorkspace();
  const read = useCallback(() => shownFavorites(indexDoc, userDoc).join('\n'), [userDoc, indexDoc]);
  const text = useSyncExternalStore(
    (listener) => {
      userDoc.getMap('favorites').observe(listener);
      nodesMap(indexDoc).observeDeep(listener);
      return () => {
        userDoc.getMap('favorites').unobserve(listener);
        nodesMap(indexDoc).unobserveDeep(listener);
      };
    },
    read,
    read,
  );
  return text ? text.split('\n') : [];
}

function SectionHeader({ label, folded, onToggle, children }: { label: string; folded: boolean; onToggle(): void; children?: ReactNode }) {
  return (
    <div className="group mt-3 flex h-7 items-center px-2 text-xs font-medium opacity-70">
      <button type="button" onClick={onToggle} aria-expanded={!folded} className="flex flex-1 items-center gap-1 text-left outline-none focus-visible:ring-2 focus-visible:ring-blue-500">
        {label}
        {folded ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
      </button>
      {children}
    </div>
  );
}

/** Labels follow the frame's width (see `label-fade.ts`) and are dropped once a collapse has finished. */
export const LABEL_HIDE_MS = 700;

function useLabelsShown(collapsed: boolean): boolean {
  const [gone, setGone] = useState(collapsed);
  useEffect(() => {
    if (!collapsed) {
      setGone(false);
      return;
    }
    const timer = setTimeout(() => setGone(true), LABEL_HIDE_MS);
    return () => clearTimeout(timer);
  }, [collapsed]);
  return !gone;
}

export function Sidebar({ variant, mode = 'docked', onNavigate }: SidebarProps) {
  const workspace = useWorkspace();
  const { workspaceId, indexDoc, userDoc } = workspace;
  const access = useWorkspaceAccess();
  const actions = useTreeActions();
  const shell = useShell();
  const router = useRouter();
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const location = useRouterState({ select: (state) => state.location });
  const inbox = useInbox();
  const sections = useSections();
  const favorites = useFavorites();
  // Hints follow rebindings.
  useBindings();
  const journalKeys = keyText('journal');
  const collapsed = variant === 'desktop' && mode === 'collapsed';
  const labels = useLabelsShown(collapsed);
  const base = '/w/' + encodeURIComponent(workspaceId);
  const path = location.pathname.replace(/\/$/, '');
  const folder = (location.search as { folder?: string }).folder;
  const editing = readOnlyProps(access.reason);
  const hold = useCallback(() => shell.sidebar.hold(), [shell.sidebar]);
  const toggleSection = (name: string) => setSectionCollapsed(userDoc, name, !sections[name]);

  return (
    <nav aria-label="Sidebar" className="flex h-full min-h-0 flex-col">
      <WorkspaceSwitcher labels={labels} onNavigate={onNavigate} onHold={hold} />
      <div ref={setScroller} data-sidebar-scroll="" className="min-h-0 flex-1 overflow-y-auto overflow-x-hidden px-1 pb-2">
        <div className="flex flex-col">
          <Entry to={base + '/search'} icon={<Search size={16} />} label="Search" labels={labels} hint={keyText('palette')} active={path === base + '/search'} onNavigate={onNavigate} />
          <ActionEntry icon={<FileText size={16} />} label="New page" hint={keyText('new-page')} labels={labels} onClick={() => void actions.newPage(null)} {...editing} />
          {inbox && (
            <Entry to={base + '/'} search={{ folder: inbox.id }} icon={<Inbox size={16} />} label="Inbox" labels={labels} active={path === base && folder === inbox.id} onNavigate={onNavigate}>
              {inbox.count > 0 && <span className="pr-2 text-xs opacity-60">{inbox.count}</span>}
            </Entry>
          )}
          <Entry to={base + '/journals'} icon={<NotebookPen size={16} />} label="Journals" labels={labels} active={path === base + '/journals'} onNavigate={onNavigate}>
            <button type="button" title={"Today's journal" + (journalKeys ? ' (' + journalKeys + ')' : '')} onClick={() => void actions.openJournal()} {...editing} className="mr-1 rounded px-1.5 text-xs opacity-70 hover:bg-black/10 disabled:opacity-40">
              Today ›
            </button>
          </Entry>
          <Entry to={base + '/'} icon={<FileText size={16} />} label="All pages" labels={labels} active={path === base && !folder} onNavigate={onNavigate} />
          <Entry to={base + '/graph'} icon={<Network size={16} />} label="Graph" labels={labels} active={path === base + '/graph'} onNavigate={onNavigate} />
          <Entry to={base + '/chat'} icon={<MessageCircle size={16} />} label="Ask AI" labels={labels} active={path === base + '/chat'} onNavigate={onNavigate} />
          <Entry to={base + '/templates'} icon={<LayoutTemplate size={16} />} label="Templates" labels={labels} active={path.startsWith(base + '/templates')} onNavigate={onNavigate} />
        </div>

        {labels && favorites.length > 0 && (
          <>
            <SectionHeader label="Favorites" folded={!!sections.favorites} onToggle={() => toggleSection('favorites')} />
            {!sections.favorites && (
              <FavoriteList ids={favorites} actions={actions} readOnly={access.readOnly} onOpen={(id) => { actions.openNode(id); onNavigate?.(); }} onMove={(id, index) => actions.moveFavorite(id, index)} />
            )}
          </>
        )}

        {labels ? (
          <SectionHeader label="Folders" folded={!!sections.folders} onToggle={() => toggleSection('folders')}>
            <button type="button" aria-label="New canvas" title={editing.title ?? 'New canvas'} disabled={editing.disabled} onClick={() => void actions.createCanvasUnder(null)} className="rounded p-1 hover:bg-black/10 disabled:opacity-40">
              <PenTool size={13} />
            </button>
            <button type="button" aria-label="New database" title={editing.title ?? 'New database'} disabled={editing.disabled} onClick={() => actions.newDatabase(null)} className="rounded p-1 hover:bg-black/10 disabled:opacity-40">
              <Table size={13} />
            </button>
            <button type="button" aria-label="New folder" title={editing.title ?? 'New folder'} disabled={editing.disabled} onClick={() => actions.newFolder(null)} className="rounded p-1 hover:bg-black/10 disabled:opacity-40">
              <FolderPlus size={13} />
            </button>
          </SectionHeader>
        ) : (
          <div className="my-2 h-px bg-black/10" />
        )}
        {(!labels || !sections.folders) && (
          <PageTree actions={actions} scroller={scroller} topLevelOnly={!labels} labels={labels} onNavigate={onNavigate} onHold={hold} />
        )}
      </div>
      <div className="flex flex-col border-t border-black/10 px-1 py-1 dark:border-white/10">
        {labels && <SyncStatusRow reason={access.reason} base={base} onNavigate={onNavigate} />}
        {workspace.account && (
          <AccountMenu
            account={workspace.account}
            base={base}
            labels={labels}
            onHold={hold}
            navigate={(to) => {
              router.history.push(to);
              onNavigate?.();
            }}
          />
        )}
        <Entry to={base + '/trash'} icon={<Trash2 size={16} />} label="Trash" labels={labels} active={path === base + '/trash'} onNavigate={onNavigate} />
        <Entry to={base + '/settings'} icon={<Settings size={16} />} label="Settings" labels={labels} active={path.startsWith(base + '/settings')} onNavigate={onNavigate} />
        {variant === 'desktop' && (
          <Tooltip label={mode === 'docked' ? 'Collapse sidebar' : 'Keep sidebar open'} shortcut={keyCaps('toggle-sidebar')} side="right">
            <ActionEntry
              icon={mode === 'docked' ? <PanelLeftClose size={16} /> : <PanelLeftOpen size={16} />}
              label={mode === 'docked' ? 'Collapse sidebar' : 'Keep sidebar open'}
              labels={labels}
              onClick={() => shell.sidebar.toggle()}
            />
          </Tooltip>
        )}
      </div>
    </nav>
  );
}

const FAVORITE_ROW = 'button[data-favorite-row]';

/** The favourites in order; dragging one row onto another moves it to that row's index. Each has the node menu. */
function FavoriteList({ ids, actions, readOnly, onOpen, onMove }: { ids: string[]; actions: TreeActions; readOnly: boolean; onOpen(id: string): void; onMove(id: string, index: number): void }) {
  const { indexDoc } = useWorkspace();
  const [renaming, setRenaming] = useState<string | null>(null);
  const listRef = useRef<HTMLUListElement | null>(null);
  const focusAt = (index: number) => listRef.current?.querySelectorAll<HTMLButtonElement>(FAVORITE_ROW)[index]?.focus();
  // The favourite whose menu is open: from its "More actions" button or the keyboard, or from a right click.
  const [menuId, setMenuId] = useState<string | null>(null);
  const [contextId, setContextId] = useState<string | null>(null);
  const { menuFor, dialog: menuDialog } = useNodeMenu(actions, { surface: 'sidebar', rename: setRenaming });
  const [dragging, setDragging] = useState<string | null>(null);
  const suppressClick = useRef(false);
  const [focused, setFocused] = useState<string | null>(null);
  const tabId = focused && ids.includes(focused) ? focused : ids[0];
  // One tab stop for the list; the arrows, Home and End move between favourites.
  const onKeyDown = (event: React.KeyboardEvent<HTMLUListElement>) => {
    if (event.nativeEvent.isComposing || event.ctrlKey || event.metaKey || event.altKey || renaming !== null) return;
    const at = focused ? ids.indexOf(focused) : -1;
    if (at >= 0 && (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey))) {
      event.preventDefault();
      return setMenuId(ids[at]);
    }
    if (at >= 0 && !readOnly && (event.key === 'F2' || event.key === 'Delete' || event.key === 'Backspace')) {
      event.preventDefault();
      if (event.key === 'F2') return setRenaming(ids[at]);
      // The focus goes to the favourite after it, or the one before when it was the last.
      const next = ids[at + 1] ?? ids[at - 1];
      if (next) setFocused(next);
      actions.trash(ids[at]);
      requestAnimationFrame(() => next && focusAt(ids.filter((id) => id !== ids[at]).indexOf(next)));
      return;
    }
    const to =
      event.key === 'ArrowDown' ? (at < 0 ? 0 : Math.min(ids.length - 1, at + 1))
      : event.key === 'ArrowUp' ? Math.max(0, at - 1)
      : event.key === 'Home' ? 0
      : event.key === 'End' ? ids.length - 1
      : null;
    if (to === null) return;
    event.preventDefault();
    event.currentTarget.querySelectorAll<HTMLButtonElement>(FAVORITE_ROW)[to]?.focus();
  };
  const start = (id: string, event: React.PointerEvent) => {
    if (event.button !== 0 || event.pointerType === 'touch') return;
    const from = { x: event.clientX, y: event.clientY };
    let started = false;
    const move = (e: PointerEvent) => {
      if (!started && Math.hypot(e.clientX - from.x, e.clientY - from.y) >= 4) {
        started = true;
        setDragging(id);
      }
    };
    const end = (e: PointerEvent, drop: boolean) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      if (!started) return;
      setDragging(null);
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const target = drop ? document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('[data-favorite-id]') : null;
      const targetId = target?.dataset.favoriteId;
      if (targetId && targetId !== id) onMove(id, ids.indexOf(targetId));
    };
    const up = (e: PointerEvent) => end(e, true);
    const cancel = (e: PointerEvent) => end(e, false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
  };
  return (
    <>
    <ul ref={listRef} aria-label="Favorite pages" className="flex flex-col" onKeyDown={onKeyDown}>
      {ids.map((id) => {
        const node = getNode(indexDoc, id);
        const title = displayTitle(node);
        return (
          <ContextMenu key={id} entries={contextId === id ? menuFor(id) : []} onOpenChange={(open) => setContextId(open ? id : null)} disabled={renaming === id}>
          <li data-favorite-id={id} className={`group flex items-center rounded-md pr-1 hover:bg-black/[0.04] ${dragging === id ? 'opacity-40' : ''}`}>
            {renaming === id ? (
              <div className="flex h-[29px] items-center gap-2 px-2">
                <span className="flex w-5 justify-center opacity-70"><NodeIcon node={node} /></span>
                <RenameInput
                  initial={node?.title ?? ''}
                  onDone={(value) => {
                    if (value !== null) actions.rename(id, value);
                    setRenaming(null);
                    requestAnimationFrame(() => focusAt(ids.indexOf(id)));
                  }}
                />
              </div>
            ) : (
              <>
                <button
                  type="button"
                  data-favorite-row=""
                  tabIndex={id === tabId ? 0 : -1}
                  onFocus={() => setFocused(id)}
                  onPointerDown={(event) => start(id, event)}
                  onClick={() => !suppressClick.current && onOpen(id)}
                  className="flex h-[29px] min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left text-sm"
                >
                  <span className="flex w-5 justify-center opacity-70"><NodeIcon node={node} /></span>
                  <span className="truncate">{title}</span>
                </button>
                <RowMenu
                  title={title}
                  open={menuId === id}
                  onOpenChange={(open) => setMenuId(open ? id : null)}
                  entries={menuId === id ? menuFor(id) : []}
                  onCloseFocus={() => {
                    if (!listRef.current?.querySelector('input')) focusAt(ids.indexOf(id));
                  }}
                />
              </>
            )}
          </li>
          </ContextMenu>
        );
      })}
    </ul>
    {menuDialog}
    </>
  );
}

/** The read-only states are decided here; the rest is the sync connection's status (a local workspace has none). */
function SyncStatusRow({ reason, base, onNavigate }: { reason: string | null; base: string; onNavigate?: () => void }) {
  const sync = useSyncConnection();
  if (reason === 'signed-out' || reason === 'other-account') {
    return (
      <Link to="/sign-in" title="Sign in to edit these notes" onClick={onNavigate} className="px-2 py-1 text-xs opacity-70 hover:underline">
        Read-only: sign in to edit
      </Link>
    );
  }
  if (reason === 'removed') {
    return (
      <button type="button" title="You no longer have access to this workspace" onClick={() => window.dispatchEvent(new Event(ACCESS_LOST_REOPEN_EVENT))} className="px-2 py-1 text-left text-xs opacity-70 hover:underline">
        No access: read-only
      </button>
    );
  }
  return sync ? <SyncStatusLine sync={sync} base={base} onNavigate={onNavigate} /> : null;
}

const TONE_DOT: Record<StatusTone, string> = {
  ok: 'bg-green-500',
  busy: 'bg-blue-500',
  idle: 'bg-gray-400',
  warn: 'bg-amber-500',
  danger: 'bg-red-500',
};

function useObservable<T>(value: Observable<T>): T {
  return useSyncExternalStore((listener) => value.subscribe(listener), value.get, value.get);
}

function SyncStatusLine({ sync, base, onNavigate }: { sync: NonNullable<ReturnType<typeof useSyncConnection>>; base: string; onNavigate?: () => void }) {
  const status = useObservable(sync.status);
  const pending = useObservable(sync.pending);
  const progress = useObservable(sync.progress);
  const uploads = useUploadStatusLine(useFiles()?.queue);
  const synced = syncStatusLabel(status, { pending, progress });
  // While the documents are synced or syncing, what the uploads have to say comes first.
  const { label, tone, opensSync } = uploads && (status === 'synced' || status === 'syncing') ? { ...synced, label: uploads, tone: 'warn' as StatusTone } : synced;
  const content = (
    <>
      <span aria-hidden="true" className={`inline-block h-2 w-2 shrink-0 rounded-full ${TONE_DOT[tone]} ${status === 'syncing' ? 'animate-pulse' : ''}`} />
      <span className="truncate">{label}</span>
    </>
  );
  const className = 'flex items-center gap-2 px-2 py-1 text-left text-xs opacity-70';
  if (status === 'unauthorized') {
    return <Link to="/sign-in" data-sync-status={status} onClick={onNavigate} className={className + ' hover:underline'}>{content}</Link>;
  }
  if (status === 'tooOld') {
    return <button type="button" data-sync-status={status} onClick={() => location.reload()} className={className + ' hover:underline'}>{content}</button>;
  }
  if (opensSync) {
    return <Link to={base + '/settings/sync'} data-sync-status={status} onClick={onNavigate} className={className + ' hover:underline'}>{content}</Link>;
  }
  return <div role="status" data-sync-status={status} className={className}>{content}</div>;
}
