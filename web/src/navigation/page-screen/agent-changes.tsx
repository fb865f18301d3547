// "Undo agent changes" on the review banner of a synced page: the server agent's entries for the page, each with
// its undo, and all at once; a conflict asks before forcing, and the list is read again after every undo.
import { useCallback, useEffect, useState } from 'react';
import { WorkspaceRequestError } from '../../session/errors';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showErrorNotice } from '../../ui/notice';
import { listPageAgentChanges, undoPageChange, undoPageChanges, type PageAgentChange, type UndoOutcome } from './page-agent-changes';
import { UNDO_CONFLICT } from '../../chat/activity-log';

export const UNDO_FAILED = 'Could not undo. Try again.';

type Retry = { ids: string[]; all: boolean };

export function AgentChanges({ workspaceId, pageId }: { workspaceId: string; pageId: string }) {
  const [changes, setChanges] = useState<PageAgentChange[]>([]);
  const [open, setOpen] = useState(false);
  const [asking, setAsking] = useState<Retry | null>(null);
  const reload = useCallback(() => {
    listPageAgentChanges(workspaceId, pageId).then(setChanges, () => setChanges([]));
  }, [workspaceId, pageId]);
  useEffect(reload, [reload]);

  const run = async (ids: string[], all: boolean, force: boolean) => {
    let outcome: UndoOutcome;
    try {
      outcome = all ? await undoPageChanges(workspaceId, ids, force) : await undoPageChange(workspaceId, ids[0], force);
    } catch (failure) {
      outcome =
        failure instanceof WorkspaceRequestError && failure.status === 409 && failure.code === UNDO_CONFLICT
          ? { kind: 'conflict', retry: ids }
          : { kind: 'failed', message: failure instanceof Error ? failure.message : '' };
    }
    if (outcome.kind === 'conflict') setAsking({ ids: outcome.retry, all });
    if (outcome.kind === 'failed') showErrorNotice(outcome.message || UNDO_FAILED);
    reload();
  };

  if (changes.length === 0) return null;
  return (
    <>
      <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
        Undo agent changes
      </Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent title="Agent changes to this page" size="md">
          <div className="mt-3 flex justify-end">
            <Button variant="outline" size="sm" onClick={() => void run(changes.map((change) => change.id), true, false)}>
              Undo all
            </Button>
          </div>
          <ul className="mt-2 divide-y divide-black/5 dark:divide-white/10">
            {changes.map((change) => (
              <li key={change.id} data-agent-change={change.id} className="flex items-center gap-3 py-2 text-sm">
                <span className="min-w-0 flex-1">
                  <span className="block truncate">{change.summary}</span>
                  <span className="block text-xs opacity-60">
                    {change.createdAt ? new Date(change.createdAt).toLocaleString() : ''}
                    {change.source ? ' · ' + change.source : ''}
                  </span>
                </span>
                <Button variant="ghost" size="sm" onClick={() => void run([change.id], false, false)}>
                  Undo
                </Button>
              </li>
            ))}
          </ul>
        </DialogContent>
      </Dialog>
      <Dialog open={asking !== null} onOpenChange={(next) => !next && setAsking(null)}>
        <DialogContent title="Undo anyway?" description="This page changed since. Undoing now may overwrite the newer change.">
          <div className="mt-5 flex justify-end gap-2">
            <Button variant="ghost" onClick={() => setAsking(null)}>
              Cancel
            </Button>
            <Button
              variant="destructive"
              onClick={() => {
                const retry = asking;
                setAsking(null);
                if (retry) void run(retry.ids, retry.all, true);
              }}
            >
              Undo anyway
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
