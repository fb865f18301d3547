// The restore dialog: what the chosen backup holds, then "Restore" for a new workspace, or "Import as copy" and
// "Replace" (behind a typed-name confirmation) when a workspace of its id is already on this device.
import { useState } from 'react';
import { confirmStoreMarker } from '../../store/client/store-marker';
import { Button } from '../../ui/button';
import { formatByteSize } from '../../ui/byte-size';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showActionNotice } from '../../ui/notice';
import { Spinner } from '../../ui/spinner';
import { TextInput } from '../../ui/text-input';
import { useStore } from '../store-context';
import { flushBeforeReplace, reloadAfterReplace } from './replace-reload';
import {
  confirmsName,
  existingWorkspace,
  replaceRefusal,
  restoreBackup,
  type PendingRestore,
  type RestoreDeps,
  type RestoreMode,
  type RestoreResult,
} from './restore-flow';

export interface RestoreDialogProps {
  pending: PendingRestore;
  onClose(): void;
  /** Openers that move on by themselves (setup, lost notes): called instead of the "Restored" notice. */
  onRestored?(result: RestoreResult): void;
  /** Openers that show failures themselves; otherwise the dialog shows them. */
  onError?(text: string): void;
  openWorkspaceId?: string | null;
  /** The "Open" action of the "Restored" notice. */
  openWorkspace(workspaceId: string): void;
}

export function RestoreDialog({ pending, onClose, onRestored, onError, openWorkspaceId = null, openWorkspace }: RestoreDialogProps) {
  const { ctx, workspaces } = useStore();
  const [running, setRunning] = useState<RestoreMode | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [typed, setTyped] = useState('');
  const [error, setError] = useState<string | null>(null);
  const existing = existingWorkspace(pending);
  const refusal = replaceRefusal(pending);
  const { summary } = pending;

  async function restore(mode: RestoreMode) {
    if (running) return;
    setRunning(mode);
    setError(null);
    const deps: RestoreDeps = {
      store: ctx.store,
      registry: workspaces,
      flush: () => flushBeforeReplace(pending.summary.workspaceId),
      refreshMarker: confirmStoreMarker,
      openWorkspaceId,
      onRestored: onRestored
        ? (result) => {
            onClose();
            onRestored(result);
          }
        : undefined,
      reloadAfterReplace: (id) => reloadAfterReplace(id),
      notifyRestored: (result) => {
        onClose();
        showActionNotice('Restored', {
          label: 'Open',
          onClick: () => openWorkspace(result.workspaceId),
        });
      },
    };
    const outcome = await restoreBackup(deps, pending, mode);
    if (outcome.ok) return;
    setRunning(null);
    if (onError) onError(outcome.error);
    else setError(outcome.error);
  }

  const busy = running !== null;
  const label = (mode: RestoreMode, text: string) => (
    <>
      {running === mode && <Spinner />}
      {text}
    </>
  );

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent
        title="Restore backup"
        size="md"
        description={
          existing
            ? `A workspace named “${existing.name}” with this backup's id is already on this device.`
            : "This backup will be added as a new workspace."
        }
        onEscapeKeyDown={(event) => busy && event.preventDefault()}
        onPointerDownOutside={(event) => busy && event.preventDefault()}
      >
        {confirming && existing ? (
          <div className="mt-4 flex flex-col gap-3 text-sm">
            <p>Replacing deletes every page in “{existing.name}” and puts the backup in its place. Type the workspace name to confirm.</p>
            <TextInput label="Workspace name" autoFocus autoComplete="off" value={typed} disabled={busy} onChange={(event) => setTyped(event.target.value)} />
            {error && <p role="alert" className="text-red-600">{error}</p>}
            <div className="flex justify-end gap-2">
              <Button variant="ghost" disabled={busy} onClick={() => setConfirming(false)}>
                Back
              </Button>
              <Button variant="destructive" disabled={busy || !confirmsName(typed, existing.name)} onClick={() => restore('replace')}>
                {label('replace', 'Replace workspace')}
              </Button>
            </div>
          </div>
        ) : (
          <>
            <dl className="mt-4 grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm" aria-label="Backup">
              <dt className="opacity-70">Workspace</dt>
              <dd>{summary.workspaceName}</dd>
              <dt className="opacity-70">Created</dt>
              <dd>{new Date(summary.createdAt).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })}</dd>
              <dt className="opacity-70">Pages</dt>
              <dd>{summary.pages}</dd>
              <dt className="opacity-70">Images and files</dt>
              <dd>{summary.blobs}</dd>
              <dt className="opacity-70">Size</dt>
              <dd>{formatByteSize(summary.bytes)}</dd>
            </dl>
            {summary.omitted.count > 0 && (
              <p className="mt-3 text-sm text-amber-700">
                Incomplete backup: {summary.omitted.count} files ({formatByteSize(summary.omitted.bytes)}) were left out
              </p>
            )}
            {existing && refusal && <p className="mt-3 text-sm">{refusal}</p>}
            {error && <p role="alert" className="mt-3 text-sm text-red-600">{error}</p>}
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="ghost" disabled={busy} onClick={onClose}>
                Cancel
              </Button>
              {!existing && (
                <Button autoFocus disabled={busy} onClick={() => restore('replace')}>
                  {label('replace', 'Restore')}
                </Button>
              )}
              {existing && !refusal && (
                <Button variant="outline" disabled={busy} onClick={() => (setTyped(''), setError(null), setConfirming(true))}>
                  Replace
                </Button>
              )}
              {existing && (
                <Button autoFocus disabled={busy} onClick={() => restore('copy')}>
                  {label('copy', 'Import as copy')}
                </Button>
              )}
            </div>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
