// The workspace home ("All pages") and one folder's contents: a header with the creation buttons, a toolbar to
// filter, group, sort and switch the layout, and the rows; only the rows in view are drawn once the list is long.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import { useVirtualizer } from '@tanstack/react-virtual';
import { LayoutGrid, List, Lock, MoreHorizontal, Pin, Star } from 'lucide-react';
import { ancestors, getNode, readSettings } from '../../documents/tree-queries';
import { getAiReviewBanner, listFavorites, listPins, listRecentIcons, touchRecentIcon } from '../../documents/user-doc';
import { setNodeIcon } from '../../documents/tree-changes';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { useNodeMenu } from '../../navigation/node-menu/use-node-menu';
import { displayTitle, isUntitled } from '../../navigation/tree-actions/display-title';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { Button } from '../../ui/button';
import { ContextMenu } from '../../ui/context-menu';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { MenuEntry } from '../../ui/menu-entries';
import { Popover, PopoverContent, PopoverTrigger } from '../../ui/popover';
import { relativeTime, shownLocale } from '../../ui/relative-time';
import { TextInput } from '../../ui/text-input';
import { IconPicker } from '../../editor/page-header/icon-picker';
import { readOnlyProps } from '../../workspaces/read-only';
import { useMembers } from '../../workspaces/members/member-queries';
import { initialOf } from '../../workspaces/members/members-logic';
import type { MemberRow } from '../../sync/keys/workspace-members';
import { Tooltip } from '../../ui/tooltip';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { ScreenLayout } from '../shell/screen-layout';
import { NodeIcon } from '../sidebar/node-icon';
import { CoverThumb } from './cover-thumb';
import { NodeLink } from './node-link';
import {
  cardColumns,
  databaseRowCounts,
  filterItems,
  folderCounts,
  groupItems,
  itemCountText,
  itemPath,
  listedItems,
  rowCountText,
  rowHeight,
  sortItems,
  viewRows,
  workspaceItems,
  type Item,
  type ItemType,
  type ViewRow,
} from './folder-items';
import { useIndexVersion } from '../shell/use-index-version';
import { useScrollMargin } from '../shell/use-scroll-margin';
import { readViewSettings, writeViewSettings, type ViewSettings } from './view-settings';

/** Above this many rows only the rows in view are drawn. */
export const FOLDER_VIRTUAL_ABOVE = 60;
const FILTER_DELAY_MS = 150;

export const FOLDER_TEXT = {
  all: 'All pages',
  inbox: 'Inbox',
  allDescription: 'Every page in this workspace.',
  inboxDescription: 'Quick captures waiting to be sorted.',
  folderDescription: 'Everything directly inside this folder.',
  noMatch: 'No items match these filters.',
  clearFilters: 'Clear filters',
  emptyAll: 'No pages yet. Create one with New page.',
  emptyFolder: 'Nothing in this folder yet. Create a page with New page.',
};

const TYPE_CHOICES: readonly [ItemType, string][] = [
  ['folder', 'Folders'],
  ['database', 'Databases'],
  ['page', 'Pages'],
  ['canvas', 'Canvases'],
];
const GROUP_CHOICES: readonly [ViewSettings['group'], string][] = [
  ['none', 'No grouping'],
  ['type', 'Type'],
  ['date', 'Date'],
];
const SORT_CHOICES: readonly [ViewSettings['sort'], string][] = [
  ['updated', 'Last updated'],
  ['created', 'Date created'],
  ['title', 'Title'],
];
const BADGES: Record<Exclude<ItemType, 'folder'>, string> = { page: 'Page', database: 'Database', canvas: 'Canvas' };

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const follow = () => setWidth(window.innerWidth);
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  return width;
}

function useDelayed(text: string): string {
  const [shown, setShown] = useState(text);
  useEffect(() => {
    if (text === shown) return;
    const timer = setTimeout(() => setShown(text), FILTER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, shown]);
  return text === '' ? '' : shown;
}

interface RowContext {
  workspaceId: string;
  allPages: boolean;
  counts: Map<string, number>;
  rowCounts: Map<string, number>;
  path(item: Item): string;
  now: number;
  locale: string;
  wide: boolean;
  reviewMarks: boolean;
  /** The workspace's members by id, only where avatars show: a synced workspace with two or more members. */
  members: Map<string, MemberRow> | null;
  menuFor(id: string): MenuEntry[];
  renaming: string | null;
  setRenaming(id: string | null): void;
  rename(id: string, title: string): void;
}

function ItemLink({ context, item, className, children }: { context: RowContext; item: Item; className: string; children: ReactNode }) {
  return (
    <NodeLink href={pagePath(context.workspaceId, item.node)} className={className}>
      {children}
    </NodeLink>
  );
}

function ListRow({ context, item }: { context: RowContext; item: Item }) {
  const count = item.type === 'folder' ? (context.counts.get(item.node.id) ?? 0) : null;
  const path = context.allPages ? context.path(item) : '';
  return (
    <ContextMenu entries={context.menuFor(item.node.id)}>
      <div>
        <ItemLink context={context} item={item} className="flex min-h-[44px] items-center gap-3 rounded-md px-2 hover:bg-black/5 dark:hover:bg-white/10">
          <span className="opacity-70">
            <NodeIcon node={item.node} />
          </span>
          <span className="min-w-0 flex-1">
            <span className={`block truncate text-sm ${isUntitled(item.node) ? 'text-neutral-400' : ''}`}>{item.title}</span>
            {(count !== null || path !== '') && (
              <span className="block truncate text-xs opacity-60">{count !== null ? itemCountText(count) : path}</span>
            )}
          </span>
          {context.wide && item.node.cover && <CoverThumb cover={item.node.cover} className="h-7 w-12 shrink-0 rounded" />}
          <span className="shrink-0 text-xs opacity-60">{relativeTime(item.node.updatedAt, context.now, context.locale)}</span>
        </ItemLink>
      </div>
    </ContextMenu>
  );
}

/** The title's field while renaming: mounted afresh for every rename, so each starts from the stored title. */
function RenameField({ context, item }: { context: RowContext; item: Item }) {
  const [draft, setDraft] = useState(item.node.title);
  const done = useRef(false);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit && draft !== item.node.title) context.rename(item.node.id, draft);
    context.setRenaming(null);
  };
  return (
    <TextInput label="Rename" placeholder="Untitled" autoFocus value={draft} className="w-full"
      onChange={(event) => setDraft(event.target.value)}
      onClick={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(true);
        else if (event.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

function CardTitle({ context, item }: { context: RowContext; item: Item }) {
  if (context.renaming === item.node.id) return <RenameField context={context} item={item} />;
  return <span className={`line-clamp-2 text-sm font-medium ${isUntitled(item.node) ? 'text-neutral-400' : ''}`}>{item.title}</span>;
}

function MoreButton({ context, item }: { context: RowContext; item: Item }) {
  // While the title is renamed the menu is gone, so its focus trap cannot pull the focus back from the field.
  if (context.renaming === item.node.id) return null;
  return <MoreMenu context={context} item={item} />;
}

function MoreMenu({ context, item }: { context: RowContext; item: Item }) {
  const [entries, setEntries] = useState<MenuEntry[]>([]);
  const trigger = useRef<HTMLButtonElement | null>(null);
  return (
    <DropdownMenu
      align="end"
      entries={entries}
      onOpenChange={(open) => open && setEntries(context.menuFor(item.node.id))}
      // "Rename" leaves the focus in the title's field; anything else gives it back to the button.
      onCloseFocus={() => {
        if (!trigger.current?.closest('[data-card]')?.querySelector('input')) trigger.current?.focus();
      }}
      trigger={
        <button ref={trigger} type="button" aria-label={'More actions for ' + item.title} className="rounded p-1 opacity-60 hover:bg-black/10 hover:opacity-100"
          onPointerDown={() => setEntries(context.menuFor(item.node.id))}
        >
          <MoreHorizontal size={16} />
        </button>
      }
    />
  );
}

function CreatorAvatar({ context, item }: { context: RowContext; item: Item }) {
  const member = context.members?.get(item.node.createdBy);
  if (!member) return null;
  return (
    <Tooltip label={'Created by ' + (member.name.trim() || member.email)}>
      <span data-creator={member.userId} tabIndex={0} className="inline-flex h-5 w-5 shrink-0 items-center justify-center overflow-hidden rounded-full bg-black/10 text-[10px] font-semibold dark:bg-white/15">
        {member.image ? <img src={member.image} alt="" referrerPolicy="no-referrer" className="h-full w-full" /> : initialOf(member.name, member.email)}
      </span>
    </Tooltip>
  );
}

function FolderCard({ context, item }: { context: RowContext; item: Item }) {
  const count = context.counts.get(item.node.id) ?? 0;
  const date = new Date(item.node.updatedAt).toLocaleDateString(context.locale, { month: 'short', day: 'numeric' });
  return (
    <ContextMenu entries={context.menuFor(item.node.id)}>
      <div data-card="folder" className="relative flex h-[140px] flex-col rounded-lg rounded-tl-none border border-black/10 bg-amber-50/60 p-3 dark:border-white/10 dark:bg-white/5">
        <span className="absolute -top-2 left-[-1px] h-2 w-12 rounded-t-md border border-b-0 border-black/10 bg-amber-50/60 dark:border-white/10 dark:bg-white/5" />
        <div className="flex items-start justify-between">
          <NodeIcon node={item.node} size={22} />
          <MoreButton context={context} item={item} />
        </div>
        <ItemLink context={context} item={item} className="mt-2 min-w-0 flex-1">
          <CardTitle context={context} item={item} />
        </ItemLink>
        <div className="flex items-center gap-2 text-xs">
          <CreatorAvatar context={context} item={item} />
          <span className="opacity-60">{itemCountText(count)}</span>
          <span className="opacity-60">{date}</span>
        </div>
      </div>
    </ContextMenu>
  );
}

function ItemCard({ context, item, rows }: { context: RowContext; item: Item; rows: number | null }) {
  const meta = relativeTime(item.node.updatedAt, context.now, context.locale) + (rows !== null ? ' · ' + rowCountText(rows) : '');
  const aiMark = context.reviewMarks && item.node.origin.by === 'ai' && !item.node.origin.reviewed;
  return (
    <ContextMenu entries={context.menuFor(item.node.id)}>
      <div data-card="item" className="flex flex-col overflow-hidden rounded-lg border border-black/10 dark:border-white/10">
        <ItemLink context={context} item={item} className="flex h-32 items-center justify-center bg-black/[0.03] dark:bg-white/5">
          {item.node.encrypted ? <Lock size={28} aria-label="Encrypted" /> : item.node.cover ? <CoverThumb cover={item.node.cover} className="h-full w-full" /> : <NodeIcon node={item.node} size={36} />}
        </ItemLink>
        <div className="flex flex-1 flex-col gap-1 p-3">
          <div className="flex items-center gap-2 text-xs">
            <span className="rounded bg-black/5 px-1.5 py-0.5 dark:bg-white/10">{BADGES[item.type as Exclude<ItemType, 'folder'>]}</span>
            <span className="opacity-60">{meta}</span>
            <span className="flex-1" />
            <MoreButton context={context} item={item} />
          </div>
          <ItemLink context={context} item={item} className="min-w-0">
            <CardTitle context={context} item={item} />
          </ItemLink>
          <div className="flex items-center gap-2">
            <CreatorAvatar context={context} item={item} />
            {aiMark && (
              <span title="Written by AI, not reviewed yet" className="rounded bg-violet-100 px-1.5 text-xs text-violet-800">
                AI
              </span>
            )}
          </div>
        </div>
      </div>
    </ContextMenu>
  );
}

function DrawnRow({ context, row, columns }: { context: RowContext; row: ViewRow; columns: number }) {
  if (row.kind === 'header') {
    return (
      <h2 className="flex h-9 items-end gap-2 pb-1 text-xs font-semibold uppercase tracking-wide opacity-70">
        {row.label} <span className="font-normal">{row.count}</span>
      </h2>
    );
  }
  if (row.kind === 'item') return <ListRow context={context} item={row.item} />;
  return (
    <div data-card-row className="grid gap-4 pb-4 pt-2" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
      {row.items.map((item) =>
        row.folders ? <FolderCard key={item.node.id} context={context} item={item} /> : <ItemCard key={item.node.id} context={context} item={item} rows={item.type === 'database' ? (context.rowCounts.get(item.node.id) ?? 0) : null} />,
      )}
    </div>
  );
}

function Rows({ rows, context, columns, scroller }: { rows: ViewRow[]; context: RowContext; columns: number; scroller: HTMLElement | null }) {
  const virtual = rows.length > FOLDER_VIRTUAL_ABOVE;
  const listRef = useRef<HTMLDivElement | null>(null);
  const scrollMargin = useScrollMargin(virtual, scroller, listRef);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => rowHeight(rows[index]),
    getItemKey: (index) => rows[index].key,
    overscan: 8,
    scrollMargin,
    enabled: virtual,
  });
  if (!virtual) {
    return (
      <div ref={listRef} data-rows>
        {rows.map((row) => (
          <DrawnRow key={row.key} context={context} row={row} columns={columns} />
        ))}
      </div>
    );
  }
  return (
    <div ref={listRef} data-rows style={{ position: 'relative', height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((place) => (
        <div key={place.key} data-index={place.index} ref={virtualizer.measureElement}
          style={{ position: 'absolute', top: 0, left: 0, right: 0, transform: `translateY(${place.start - scrollMargin}px)` }}
        >
          <DrawnRow context={context} row={rows[place.index]} columns={columns} />
        </div>
      ))}
    </div>
  );
}

function choiceEntries<T extends string>(choices: readonly [T, string][], current: T, pick: (value: T) => void): MenuEntry[] {
  return choices.map(([value, label]) => ({ kind: 'checkbox', label, checked: value === current, onCheckedChange: () => pick(value) }));
}

function FolderHeaderIcon({ id, icon, disabled }: { id: string; icon: ReactNode; disabled: boolean }) {
  const { indexDoc, userDoc, undo } = useWorkspace();
  const [open, setOpen] = useState(false);
  const set = (value: string | null) => {
    undo.stopCapturing();
    indexDoc.transact(() => setNodeIcon(indexDoc, id, value), ORIGIN_LOCAL);
    undo.stopCapturing();
    setOpen(false);
  };
  if (disabled) return <span className="pt-1">{icon}</span>;
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button type="button" aria-label="Change icon" className="rounded p-1 pt-2 hover:bg-black/5">
          {icon}
        </button>
      </PopoverTrigger>
      <PopoverContent>
        <IconPicker recent={listRecentIcons(userDoc)} onPick={(value) => (touchRecentIcon(userDoc, value), set(value))} onRemove={getNode(indexDoc, id)?.icon ? () => set(null) : undefined} />
      </PopoverContent>
    </Popover>
  );
}

/** `notFound` is drawn for a folder id that names no folder of the workspace. */
export function FolderView({ folderId, notFound }: { folderId: string | null; notFound: ReactNode }) {
  const { workspaceId, indexDoc, userDoc } = useWorkspace();
  const { reason, syncEnabled } = useWorkspaceAccess();
  const actions = useTreeActions();
  const version = useIndexVersion(indexDoc);
  const memberList = useMembers(workspaceId, syncEnabled).data;
  const members = useMemo(() => (syncEnabled && memberList && memberList.length >= 2 ? new Map(memberList.map((member) => [member.userId, member])) : null), [syncEnabled, memberList]);
  const locale = shownLocale();
  const [view, setView] = useState(() => readViewSettings(localStorage, workspaceId, folderId));
  const [text, setText] = useState('');
  const [types, setTypes] = useState<ReadonlySet<ItemType>>(new Set());
  const [renaming, setRenaming] = useState<string | null>(null);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const width = useWindowWidth();
  const filterText = useDelayed(text);
  const { menuFor, dialog: menuDialog } = useNodeMenu(actions, { surface: 'sidebar', rename: setRenaming });

  const change = (next: Partial<ViewSettings>) => {
    const whole = { ...view, ...next };
    setView(whole);
    writeViewSettings(localStorage, workspaceId, folderId, whole);
  };

  const folder = folderId === null ? undefined : getNode(indexDoc, folderId);
  const items = useMemo(() => workspaceItems(indexDoc, locale), [indexDoc, locale, version]);
  const counts = useMemo(() => folderCounts(items), [items]);
  const rowCounts = useMemo(() => databaseRowCounts(indexDoc), [indexDoc, version]);
  const now = Date.now();
  const shown = useMemo(() => {
    const listed = listedItems(items, folderId);
    return groupItems(sortItems(filterItems(listed, { text: filterText, types }), view.sort, locale), view.group, view.sort, now);
    // `now` moves every render; the groups follow the data and the choices, not the clock.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, folderId, filterText, types, view.sort, view.group, locale]);
  const columns = cardColumns(width);
  const rows = useMemo(() => viewRows(shown, view.layout, columns), [shown, view.layout, columns]);

  if (folderId !== null && (!folder || folder.kind !== 'folder' || !items.some((item) => item.node.id === folderId))) return notFound;

  const inbox = folderId !== null && readSettings(indexDoc).inboxFolderId === folderId;
  const title = folderId === null ? FOLDER_TEXT.all : inbox ? FOLDER_TEXT.inbox : displayTitle(folder, locale);
  const description = folderId === null ? FOLDER_TEXT.allDescription : inbox ? FOLDER_TEXT.inboxDescription : FOLDER_TEXT.folderDescription;
  const filtered = text.trim() !== '' || types.size > 0;
  const locked = readOnlyProps(reason);
  const context: RowContext = {
    workspaceId,
    allPages: folderId === null,
    counts,
    rowCounts,
    path: (item) => itemPath(indexDoc, item.node, locale),
    now,
    locale,
    wide: width >= 768,
    reviewMarks: getAiReviewBanner(userDoc),
    members,
    menuFor,
    renaming,
    setRenaming,
    rename: (id, title) => actions.rename(id, title),
  };
  const typeEntries: MenuEntry[] = [
    { kind: 'checkbox', label: 'All', checked: types.size === 0, onCheckedChange: () => setTypes(new Set()) },
    ...TYPE_CHOICES.filter(([type]) => folderId !== null || type !== 'folder').map(([type, label]): MenuEntry => ({
      kind: 'checkbox',
      label,
      checked: types.has(type),
      onCheckedChange: () =>
        setTypes((current) => {
          const next = new Set(current);
          if (next.has(type)) next.delete(type);
          else next.add(type);
          return next;
        }),
    })),
  ];
  const favorite = folderId !== null && listFavorites(userDoc).includes(folderId);
  const pinned = folderId !== null && listPins(userDoc).includes(folderId);

  return (
    <ScreenLayout
      scrollerRef={setScroller}
      title={title}
      description={
        <>
          {folder && (
            <nav aria-label="Breadcrumb" className="mb-1 flex flex-wrap gap-1 text-xs">
              <Link to="/w/$workspaceId" params={{ workspaceId }} search={{}} className="hover:underline">
                {FOLDER_TEXT.all}
              </Link>
              {ancestors(indexDoc, folder.id)
                .slice(0, -1)
                .map((record) => (
                  <span key={record.id}>
                    {' / '}
                    <NodeLink href={pagePath(workspaceId, record)} className="hover:underline">
                      {displayTitle(record, locale)}
                    </NodeLink>
                  </span>
                ))}
            </nav>
          )}
          {description}
        </>
      }
      icon={folder ? <FolderHeaderIcon id={folder.id} icon={<NodeIcon node={folder} size={28} />} disabled={reason !== null} /> : undefined}
      actions={
        <>
          {folder && (
            <>
              <Button variant="ghost" size="icon" aria-label={favorite ? 'Remove from favorites' : 'Add to favorites'} aria-pressed={favorite} onClick={() => actions.toggleFavorite(folder.id)}>
                <Star size={16} fill={favorite ? 'currentColor' : 'none'} />
              </Button>
              <Button variant="ghost" size="icon" aria-label={pinned ? 'Unpin' : 'Pin'} aria-pressed={pinned} onClick={() => actions.togglePin(folder.id)}>
                <Pin size={16} fill={pinned ? 'currentColor' : 'none'} />
              </Button>
              <Button variant="outline" {...locked} onClick={() => actions.newFolder(folder.id)}>
                New folder
              </Button>
            </>
          )}
          <Button {...locked} onClick={() => void actions.newPage(folderId)}>
            New page
          </Button>
        </>
      }
      toolbar={
        <div className="flex flex-wrap items-center gap-2">
          <TextInput label="Filter by title" placeholder="Filter by title" value={text} onChange={(event) => setText(event.target.value)} className="min-w-0 flex-1" />
          <DropdownMenu entries={typeEntries} trigger={<Button variant="outline" size="sm" aria-label="Filter by type">{types.size === 0 ? 'All' : types.size + ' types'}</Button>} />
          <DropdownMenu entries={choiceEntries(GROUP_CHOICES, view.group, (group) => change({ group }))}
            trigger={<Button variant="outline" size="sm" aria-label="Group items">{GROUP_CHOICES.find(([value]) => value === view.group)![1]}</Button>}
          />
          <DropdownMenu entries={choiceEntries(SORT_CHOICES, view.sort, (sort) => change({ sort }))}
            trigger={<Button variant="outline" size="sm" aria-label="Sort pages">{SORT_CHOICES.find(([value]) => value === view.sort)![1]}</Button>}
          />
          <div role="group" aria-label="Layout" className="flex">
            <Button variant={view.layout === 'list' ? 'outline' : 'ghost'} size="icon" aria-label="List view" aria-pressed={view.layout === 'list'} onClick={() => change({ layout: 'list' })}>
              <List size={16} />
            </Button>
            <Button variant={view.layout === 'cards' ? 'outline' : 'ghost'} size="icon" aria-label="Cards view" aria-pressed={view.layout === 'cards'} onClick={() => change({ layout: 'cards' })}>
              <LayoutGrid size={16} />
            </Button>
          </div>
        </div>
      }
    >
      <div data-screen="workspace-home">
        {rows.length === 0 ? (
          filtered ? (
            <div className="flex items-center gap-3 text-sm opacity-80">
              <p>{FOLDER_TEXT.noMatch}</p>
              <Button variant="outline" size="sm" onClick={() => (setText(''), setTypes(new Set()))}>
                {FOLDER_TEXT.clearFilters}
              </Button>
            </div>
          ) : (
            <p className="text-sm opacity-70">{folderId === null ? FOLDER_TEXT.emptyAll : FOLDER_TEXT.emptyFolder}</p>
          )
        ) : (
          <Rows rows={rows} context={context} columns={columns} scroller={scroller} />
        )}
      </div>
      {menuDialog}
    </ScreenLayout>
  );
}
