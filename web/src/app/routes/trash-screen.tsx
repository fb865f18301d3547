// The trash: what was moved there, with where it came from and when, to restore or delete for good; emptying it
// runs in slices with its progress shown. A long trash draws only the rows in view.
import { useCallback, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { nodesMap } from '../../model/node-record';
import { trashEntries, searchTrash, type TrashEntry } from '../../navigation/trash/trash-list';
import { deleteEntryDescription, emptyTrashDescription } from '../../navigation/trash/trash-texts';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { Button } from '../../ui/button';
import { TextInput } from '../../ui/text-input';
import { readOnlyTitle } from '../../workspaces/read-only';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { ConfirmDialog } from '../shell/confirm-dialog';
import { ScreenLayout } from '../shell/screen-layout';
import { useScrollMargin } from '../shell/use-scroll-margin';
import { NodeIcon } from '../sidebar/node-icon';

function useIndexVersion(): number {
  const { indexDoc } = useWorkspace();
  const [store] = useState(() => {
    let version = 0;
    return {
      subscribe(listener: () => void) {
        const nodes = nodesMap(indexDoc);
        const bump = () => {
          version++;
          listener();
        };
        nodes.observeDeep(bump);
        return () => nodes.unobserveDeep(bump);
      },
      read: () => version,
    };
  });
  return useSyncExternalStore(store.subscribe, store.read, store.read);
}

/** Above this many entries only the rows in view are drawn. */
export const TRASH_VIRTUAL_ABOVE = 100;
const ROW_HEIGHT = 53;

function TrashRows({ entries, scroller, onRestore, onDelete }: { entries: TrashEntry[]; scroller: HTMLElement | null; onRestore: (entry: TrashEntry) => void; onDelete: (entry: TrashEntry) => void }) {
  const virtual = entries.length > TRASH_VIRTUAL_ABOVE;
  const listRef = useRef<HTMLUListElement | null>(null);
  const scrollMargin = useScrollMargin(virtual, scroller, listRef);
  // The row holding the focus stays drawn while it scrolls out of view, so the focus is not lost with it.
  const focused = useRef<number | null>(null);
  const rangeExtractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    const keep = focused.current;
    if (keep === null || keep >= range.count || indexes.includes(keep)) return indexes;
    return [...indexes, keep].sort((a, b) => a - b);
  }, []);
  const virtualizer = useVirtualizer({
    count: entries.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
    scrollMargin,
    rangeExtractor,
    enabled: virtual,
  });
  const items = virtual ? virtualizer.getVirtualItems() : null;
  const row = (entry: TrashEntry, index: number, place?: { start: number }) => (
    <li
      key={entry.node.id}
      aria-label={entry.title}
      aria-setsize={virtual ? entries.length : undefined}
      aria-posinset={virtual ? index + 1 : undefined}
      data-index={index}
      ref={virtual ? virtualizer.measureElement : undefined}
      onFocus={() => (focused.current = index)}
      onBlur={() => (focused.current = null)}
      style={place ? { position: 'absolute', top: 0, left: 0, right: 0, transform: `translateY(${place.start - scrollMargin}px)` } : undefined}
      className="flex items-center gap-3 border-b border-black/5 py-2 last:border-b-0 dark:border-white/10"
    >
      <span className="opacity-70">
        <NodeIcon node={entry.node} />
      </span>
      <div className="min-w-0 flex-1">
        <div className={`truncate text-sm ${entry.node.title === '' && !entry.node.journalDate ? 'text-neutral-400' : ''}`}>{entry.title}</div>
        <div className="truncate text-xs opacity-60">{entry.line}</div>
      </div>
      <Button variant="ghost" size="sm" onClick={() => onRestore(entry)}>
        Restore
      </Button>
      <Button variant="ghost" size="sm" onClick={() => onDelete(entry)}>
        Delete forever
      </Button>
    </li>
  );
  return (
    <ul ref={listRef} aria-label="Trash" style={items ? { position: 'relative', height: virtualizer.getTotalSize() } : undefined}>
      {items ? items.map((item) => row(entries[item.index], item.index, item)) : entries.map((entry, index) => row(entry, index))}
    </ul>
  );
}


export function TrashScreen() {
  const { indexDoc, info } = useWorkspace();
  const onServer = info.server === true;
  const { reason } = useWorkspaceAccess();
  const actions = useTreeActions();
  const version = useIndexVersion();
  const [query, setQuery] = useState('');
  const [deleting, setDeleting] = useState<{ id: string; title: string } | null>(null);
  const [emptying, setEmptying] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
  const entries = useMemo(() => trashEntries(indexDoc, locale), [indexDoc, locale, version]);
  const shown = searchTrash(entries, query);
  const emptyDisabled = entries.length === 0 || reason !== null || progress !== null;
  return (
    <ScreenLayout
      scrollerRef={setScroller}
      title="Trash"
      description="Pages, database rows and folders you moved to the trash. Restore them or delete them for good."
      actions={
        <Button variant="destructive" disabled={emptyDisabled} title={reason ? readOnlyTitle(reason) : undefined} onClick={() => setEmptying(true)}>
          Empty trash
        </Button>
      }
      toolbar={entries.length > 0 && <TextInput label="Search the trash" placeholder="Search the trash" value={query} onChange={(event) => setQuery(event.target.value)} className="w-full" />}
    >
      <div data-screen="trash">
        {progress && (
          <p role="status" className="mb-3 text-sm">
            Deleting… {progress.done} of {progress.total}
          </p>
        )}
        {/* While the trash empties only its progress is drawn, not the list shrinking slice by slice. */}
        {progress ? null : entries.length === 0 ? (
          <p className="text-sm opacity-70">The trash is empty.</p>
        ) : (
          <TrashRows
            entries={shown}
            scroller={scroller}
            onRestore={(entry) => actions.restore(entry.node.id)}
            onDelete={(entry) => setDeleting({ id: entry.node.id, title: entry.title })}
          />
        )}
      </div>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title={'Delete “' + (deleting?.title ?? '') + '” forever?'}
        description={deleteEntryDescription(onServer)}
        confirmLabel="Delete forever"
        onConfirm={() => deleting && actions.deleteForever(deleting.id)}
      />
      <ConfirmDialog
        open={emptying}
        onOpenChange={setEmptying}
        title="Empty the trash?"
        description={emptyTrashDescription(entries.length, onServer)}
        confirmLabel="Empty trash"
        onConfirm={async () => {
          setProgress({ done: 0, total: entries.length });
          try {
            await actions.emptyTrash((done, total) => setProgress({ done, total }));
          } finally {
            setProgress(null);
          }
        }}
      />
    </ScreenLayout>
  );
}
