// The panel under a page's content: "Linked from" (the pages linking here, grouped by source with their lines) and
// "Unlinked mentions" (other pages writing this title as plain text). It mounts once the browser is idle, so that
// opening a page is not slowed by the link queries.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { toast } from 'sonner';
import type * as Y from 'yjs';
import type { LocalStore, LocalStoreHandle } from '../../../store/client/local-store';
import { titleTerms } from '../../../store/search/unlinked-mentions';
import { getNode, isInTrash } from '../../../documents/tree-queries';
import { isCanvasHitKey } from '../../../model/canvas-hit-key';
import { nodesMap } from '../../../model/node-record';
import { IconView } from '../../../ui/icon-view';
import { displayTitle } from '../../tree-actions/display-title';
import type { DocHandle } from '../../../documents/doc-manager';
import { linkMention, undoLink } from './link-mention';
import { boldParts, groupBacklinks, lineHref, useBacklinks, useUnlinkedMentions, type BacklinkGroup } from './backlink-data';

export const LINKED_FROM = 'Linked from';
export const UNLINKED_MENTIONS = 'Unlinked mentions';
export const NO_MENTIONS = 'No page mentions this title without linking it.';
export const BACKLINKS_OPEN_KEY = 'zq:backlinks-open';
export const UNLINKED_OPEN_KEY = 'zq:unlinked-open';
export const LINK_FAILED_UNAVAILABLE = "Couldn't link: the page isn't available";
export const LINK_FAILED_CHANGED = "Couldn't link: the text has changed";
export const LINK_REMOVED = 'Link removed';
export const UNDO_FAILED = "Can't undo: the page has changed";
const LINES_SHOWN = 3;
// Above this many source pages only the groups near the view are drawn.
export const GROUPS_WINDOWED_ABOVE = 50;
const GROUP_ROW_ESTIMATE = 72;
const GROUP_OVERSCAN = 6;
const LINKED_NOTICE_MS = 8000;
// A little longer than the notice, so its Undo still finds the document open.
const KEEP_SOURCE_MS = 8500;

export interface PanelNotice {
  action?: { label: string; onClick(): void };
  durationMs?: number;
}

const toastNotice = (message: string, notice: PanelNotice = {}) =>
  void toast(message, { action: notice.action, duration: notice.durationMs });

export interface BacklinksPanelProps {
  store: LocalStore;
  handle: Pick<LocalStoreHandle, 'onLinksChanged'>;
  workspaceId: string;
  pageId: string;
  index: Y.Doc;
  /** Opens an address of the application (a page, a block of it). */
  onNavigate(path: string): void;
  /** Opens another page's document to link a mention in it; without it (or read-only) there is no "Link". */
  openPage?(pageId: string): Promise<DocHandle>;
  readOnly?: boolean;
  notify?(message: string, notice?: PanelNotice): void;
}

function readFlag(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeFlag(key: string, value: boolean): void {
  try {
    localStorage.setItem(key, value ? '1' : '0');
  } catch {
    // the choice lasts for this screen only
  }
}

/** True once the browser has had an idle moment (or 50 ms where it cannot tell). */
function useIdle(): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    const idleApi = globalThis as { requestIdleCallback?: (cb: () => void, o: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };
    if (idleApi.requestIdleCallback && idleApi.cancelIdleCallback) {
      const id = idleApi.requestIdleCallback(() => setIdle(true), { timeout: 500 });
      return () => idleApi.cancelIdleCallback?.(id);
    }
    const timer = setTimeout(() => setIdle(true), 50);
    return () => clearTimeout(timer);
  }, []);
  return idle;
}

/** A counter bumped on every change of the index's nodes, to read titles and the trash afresh. */
function useNodesVersion(index: Y.Doc): number {
  const [source] = useState(() => {
    let version = 0;
    return {
      subscribe(listener: () => void) {
        const bump = () => {
          version++;
          listener();
        };
        nodesMap(index).observeDeep(bump);
        return () => nodesMap(index).unobserveDeep(bump);
      },
      read: () => version,
    };
  });
  return useSyncExternalStore(source.subscribe, source.read, source.read);
}

export function BacklinksPanel(props: BacklinksPanelProps) {
  const idle = useIdle();
  return idle ? <LoadedPanel {...props} /> : null;
}

const mentionKey = (sourceId: string, blockId: string) => sourceId + '\u0000' + blockId;

function LoadedPanel(props: BacklinksPanelProps) {
  const { store, handle, workspaceId, pageId, index, onNavigate, openPage, readOnly, notify = toastNotice } = props;
  useNodesVersion(index);
  const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
  const isLive = (id: string) => getNode(index, id) !== undefined && !isInTrash(index, id);
  const backlinks = useBacklinks(store, handle, workspaceId, pageId);
  const groups = groupBacklinks(backlinks.value, pageId, isLive);
  const title = getNode(index, pageId)?.title ?? '';
  const mentionable = titleTerms(pageId, title) !== null;
  const [linkedOpen, setLinkedOpen] = useState(() => readFlag(BACKLINKS_OPEN_KEY) !== '0');
  const [mentionsOpen, setMentionsOpen] = useState(() => readFlag(UNLINKED_OPEN_KEY) === '1');
  // Mentions just linked stay hidden until the list reloads or the link is undone.
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [undone, setUndone] = useState(0);
  const mentions = useUnlinkedMentions(store, handle, workspaceId, pageId, mentionsOpen && mentionable, title + '\u0000' + undone);
  useEffect(() => setHidden(new Set()), [mentions.value]);
  const hits = mentions.value.filter((hit) => isLive(hit.sourceId) && !hidden.has(mentionKey(hit.sourceId, hit.blockId)));
  const canLink = !!openPage && !readOnly;

  const link = async (sourceId: string, blockId: string) => {
    let opened: DocHandle;
    try {
      opened = await openPage!(sourceId);
    } catch {
      notify(LINK_FAILED_UNAVAILABLE);
      return;
    }
    const made = linkMention(opened.doc, blockId, title, pageId);
    if (!made) {
      opened.release();
      notify(LINK_FAILED_CHANGED);
      return;
    }
    const key = mentionKey(sourceId, blockId);
    setHidden((previous) => new Set(previous).add(key));
    let held = true;
    const release = () => {
      if (held) opened.release();
      held = false;
    };
    const timer = setTimeout(release, KEEP_SOURCE_MS);
    const source = getNode(index, sourceId);
    notify('Linked in ' + (source ? displayTitle(source, locale) : 'the page'), {
      durationMs: LINKED_NOTICE_MS,
      action: {
        label: 'Undo',
        onClick: () => {
          const ok = held && undoLink(made);
          clearTimeout(timer);
          release();
          notify(ok ? LINK_REMOVED : UNDO_FAILED);
          setHidden((previous) => {
            const next = new Set(previous);
            next.delete(key);
            return next;
          });
          setUndone((n) => n + 1);
        },
      },
    });
  };
  const lineCount = groups.reduce((sum, group) => sum + group.lines.length, 0);
  if (groups.length === 0 && !mentionable) return null;

  const follow = (event: React.MouseEvent, href: string) => {
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    onNavigate(href);
  };

  return (
    <section data-backlinks="" aria-label="Backlinks" className="mt-12 border-t border-border pt-4 text-sm">
      {groups.length > 0 && (
        <div data-linked-from="">
          <SectionToggle label={LINKED_FROM} count={lineCount} open={linkedOpen} storageKey={BACKLINKS_OPEN_KEY} onToggle={setLinkedOpen} />
          {linkedOpen && (
            <GroupList groups={groups} render={(group) => <SourceGroup group={group} index={index} workspaceId={workspaceId} locale={locale} follow={follow} />} />
          )}
        </div>
      )}
      {mentionable && (
        <div data-unlinked="" className="mt-4">
          <SectionToggle
            label={UNLINKED_MENTIONS}
            count={mentions.loaded ? hits.length : null}
            open={mentionsOpen}
            storageKey={UNLINKED_OPEN_KEY}
            onToggle={setMentionsOpen}
          />
          {mentionsOpen && mentions.loaded && hits.length === 0 && <p className="mt-2 text-muted-foreground">{NO_MENTIONS}</p>}
          {mentionsOpen && hits.length > 0 && (
            <ul className="mt-2 space-y-2">
              {hits.map((hit) => {
                const href = lineHref(workspaceId, hit.sourceId, hit.blockId);
                return (
                  <li key={mentionKey(hit.sourceId, hit.blockId)} data-mention="" className="rounded px-2 py-1 hover:bg-muted">
                    <div className="font-medium">{displayTitle(getNode(index, hit.sourceId), locale)}</div>
                    <div className="line-clamp-2 text-muted-foreground">
                      {boldParts(hit.snippet, hit.ranges).map((part, i) => (part.bold ? <b key={i}>{part.text}</b> : <span key={i}>{part.text}</span>))}
                    </div>
                    <div className="flex gap-3 text-xs">
                      <a href={href} onClick={(event) => follow(event, href)} className="underline">
                        Open
                      </a>
                      {canLink && !isCanvasHitKey(hit.blockId) && (
                        <button type="button" className="underline" onClick={() => void link(hit.sourceId, hit.blockId)}>
                          Link
                        </button>
                      )}
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}

/** The page's scrolling element: the nearest ancestor that scrolls, else the document's. */
function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll' || node.dataset.screen === 'page') return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

/** The source groups; past the threshold only those near the view, windowed in the page's own scroller. */
function GroupList({ groups, render }: { groups: BacklinkGroup[]; render(group: BacklinkGroup): React.ReactNode }) {
  const windowed = groups.length > GROUPS_WINDOWED_ABOVE;
  const listRef = useRef<HTMLUListElement | null>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  // Measured after every render: the page body above the panel changes height as it is edited.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!windowed || !list) return;
    const parent = scroller ?? scrollParent(list);
    if (parent !== scroller) setScroller(parent);
    if (!parent) return;
    const margin = list.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop;
    if (Math.abs(margin - scrollMargin) > 0.5) setScrollMargin(margin);
  });
  const virtualizer = useVirtualizer({
    count: groups.length,
    getScrollElement: () => scroller,
    estimateSize: () => GROUP_ROW_ESTIMATE,
    overscan: GROUP_OVERSCAN,
    scrollMargin,
    getItemKey: (i) => groups[i].sourceId,
    enabled: windowed,
  });
  if (!windowed) {
    return (
      <ul ref={listRef} className="mt-2 space-y-3">
        {groups.map((group) => (
          <li key={group.sourceId} data-source={group.sourceId}>
            {render(group)}
          </li>
        ))}
      </ul>
    );
  }
  return (
    <ul ref={listRef} data-windowed="" className="relative mt-2" style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((place) => {
        const group = groups[place.index];
        return (
          <li
            key={place.key}
            data-source={group.sourceId}
            data-index={place.index}
            aria-setsize={groups.length}
            aria-posinset={place.index + 1}
            ref={virtualizer.measureElement}
            className="pb-3"
            style={{ position: 'absolute', top: 0, left: 0, right: 0, transform: `translateY(${place.start - scrollMargin}px)` }}
          >
            {render(group)}
          </li>
        );
      })}
    </ul>
  );
}

/** A section's heading: opens and closes it, remembering the choice in the browser. */
function SectionToggle(props: { label: string; count: number | null; open: boolean; storageKey: string; onToggle(open: boolean): void }) {
  const { label, count, open, storageKey, onToggle } = props;
  return (
    <button
      type="button"
      aria-expanded={open}
      className="flex items-center gap-2 font-medium text-muted-foreground hover:text-foreground"
      onClick={() => {
        writeFlag(storageKey, !open);
        onToggle(!open);
      }}
    >
      <span>{label}</span>
      {count !== null && <span data-count="">{count}</span>}
    </button>
  );
}

function SourceGroup(props: {
  group: BacklinkGroup;
  index: Y.Doc;
  workspaceId: string;
  locale?: string;
  follow(event: React.MouseEvent, href: string): void;
}) {
  const { group, index, workspaceId, locale, follow } = props;
  const [all, setAll] = useState(false);
  const source = getNode(index, group.sourceId);
  const parent = source?.parentId ? getNode(index, source.parentId) : undefined;
  const pageHref = lineHref(workspaceId, group.sourceId, null);
  const shown = all ? group.lines : group.lines.slice(0, LINES_SHOWN);
  const hidden = group.lines.length - shown.length;
  return (
    <>
      <div className="flex items-baseline gap-1">
        {source?.icon && <IconView value={source.icon} size={16} />}
        <a href={pageHref} onClick={(event) => follow(event, pageHref)} className="font-medium hover:underline">
          {displayTitle(source, locale)}
        </a>
        {parent && <span className="hidden text-xs text-muted-foreground sm:inline">in {displayTitle(parent, locale)}</span>}
      </div>
      <ul className="mt-1 space-y-1">
        {shown.map((line, i) => {
          const href = lineHref(workspaceId, line.sourceId, line.blockId);
          return (
            <li key={i}>
              <a href={href} onClick={(event) => follow(event, href)} data-line="" className="line-clamp-2 block rounded px-2 py-1 text-muted-foreground hover:bg-muted">
                {line.context}
              </a>
            </li>
          );
        })}
      </ul>
      {hidden > 0 && (
        <button type="button" className="mt-1 px-2 text-xs text-muted-foreground hover:text-foreground" onClick={() => setAll(true)}>
          {'+' + hidden + ' more'}
        </button>
      )}
    </>
  );
}
