// The dialog for a store the browser deleted under this tab: what the tab still holds can be saved as backups,
// one workspace at a time, before the user restarts the browser. It cannot be dismissed; leaving the page is the
// only way out, and the browser asks first while a listed workspace is still unsaved.
import { useEffect, useState } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Spinner } from '../../ui/spinner';
import { storeDialogOpen } from './store-dialog-open';

export type LostEviction = 'evicted' | 'owner-gone';

export interface LossRow {
  id: string;
  name: string;
  server?: true;
}

export const LOSS_TEXT = {
  title: "Your browser deleted this site's storage",
  ownerGone:
    "The tab that held all your notes was closed. Only what's loaded in this tab is left, without images. Download it before you close this tab.",
  evicted: 'Your notes are still open in this tab. Download a backup before you close it.',
  hint: "If a download doesn't arrive, free some space or save to another drive, then download again.",
  list: 'Workspaces',
  loading: 'Looking for your workspaces...',
  empty: 'This tab holds no notes to save.',
  download: 'Download backup',
  again: 'Download again',
  footer:
    "When every backup is saved, quit the browser completely, open it again and restore them. Don't restore or write notes here before that: they would be deleted again.",
} as const;

/** The store's workspaces, or the ones held in memory when the store no longer answers. */
export async function loadLossRows(list: () => Promise<LossRow[]>, live: () => LossRow[]): Promise<LossRow[]> {
  try {
    return (await list()).map(({ id, name, server }) => (server ? { id, name, server } : { id, name }));
  } catch {
    return live();
  }
}

/**
 * Nothing in this tab can be saved: the restart screen takes the frame instead. With the owner gone only this
 * tab's memory is left; otherwise an empty store is the sign.
 */
export function lossNeedsRestart(eviction: LostEviction, heldInMemory: number, rows: LossRow[] | null): boolean {
  if (heldInMemory > 0) return false;
  return eviction === 'owner-gone' || (rows !== null && rows.length === 0);
}

/** What one backup build gave: the started download with what was left out, or the error to show. */
export type LossDownloadOutcome = { ok: true; notice: string; omitted: string | null } | { ok: false; error: string };

interface RowResult {
  notice?: string;
  omitted?: string | null;
  error?: string;
}

export function StorageLossDialog({
  eviction,
  rows,
  download,
}: {
  eviction: LostEviction;
  rows: LossRow[] | null;
  download(row: LossRow): Promise<LossDownloadOutcome>;
}) {
  const [downloaded, setDownloaded] = useState<ReadonlySet<string>>(new Set());
  const [building, setBuilding] = useState<string | null>(null);
  const [results, setResults] = useState<Record<string, RowResult>>({});

  useEffect(() => {
    storeDialogOpen.set(true);
    return () => storeDialogOpen.set(false);
  }, []);

  const unsaved = rows === null || rows.some((row) => !downloaded.has(row.id));
  useEffect(() => {
    if (!unsaved) return;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [unsaved]);

  async function run(row: LossRow) {
    if (building !== null) return;
    setBuilding(row.id);
    setResults((all) => ({ ...all, [row.id]: {} }));
    const outcome = await download(row).catch(
      (error: unknown): LossDownloadOutcome => ({ ok: false, error: `Could not build the backup: ${String(error)}. Try again.` }),
    );
    setBuilding(null);
    if (outcome.ok) {
      setDownloaded((ids) => new Set(ids).add(row.id));
      setResults((all) => ({ ...all, [row.id]: { notice: outcome.notice, omitted: outcome.omitted } }));
    } else {
      setResults((all) => ({ ...all, [row.id]: { error: outcome.error } }));
    }
  }

  const keep = (event: Event) => event.preventDefault();
  return (
    <Dialog open onOpenChange={() => {}}>
      <DialogContent
        title={LOSS_TEXT.title}
        description={eviction === 'owner-gone' ? LOSS_TEXT.ownerGone : LOSS_TEXT.evicted}
        size="md"
        data-storage-loss
        onEscapeKeyDown={keep}
        onPointerDownOutside={keep}
        onInteractOutside={keep}
      >
        <p className="mt-2 text-sm opacity-70">{LOSS_TEXT.hint}</p>
        <h2 className="mt-4 text-sm font-semibold">{LOSS_TEXT.list}</h2>
        {rows === null ? (
          <p className="mt-2 text-sm">{LOSS_TEXT.loading}</p>
        ) : rows.length === 0 ? (
          <p className="mt-2 text-sm">{LOSS_TEXT.empty}</p>
        ) : (
          <ul className="mt-2 flex flex-col gap-2">
            {rows.map((row) => {
              const result = results[row.id] ?? {};
              return (
                <li key={row.id} data-loss-row={row.id} className="flex flex-col gap-1">
                  <div className="flex items-center justify-between gap-3">
                    <span className="truncate text-sm">{row.name}</span>
                    <Button variant="outline" size="sm" disabled={building !== null} onClick={() => void run(row)}>
                      {building === row.id && <Spinner />}
                      {downloaded.has(row.id) ? LOSS_TEXT.again : LOSS_TEXT.download}
                    </Button>
                  </div>
                  {result.error && (
                    <p role="alert" className="text-xs text-red-600">
                      {result.error}
                    </p>
                  )}
                  {result.notice && <p className="text-xs opacity-70">{result.notice}</p>}
                  {result.omitted && <p className="text-xs opacity-70">{result.omitted}</p>}
                </li>
              );
            })}
          </ul>
        )}
        <p className="mt-4 text-sm">{LOSS_TEXT.footer}</p>
      </DialogContent>
    </Dialog>
  );
}
