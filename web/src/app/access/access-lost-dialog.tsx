// "You no longer have access": shown once a reconciliation found the workspace gone from this account, unless this
// person is removing it themselves. "Not now" hides it until something asks for it again (the banner's "Review").
import { useEffect, useState } from 'react';
import { useRouter } from '@tanstack/react-router';
import { ACCESS_LOST_REOPEN_EVENT } from '../../model/names/event-names';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { useBeingRemoved } from '../../workspaces/being-removed';
import { removeLocalWorkspace } from '../../workspaces/remove-local';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useBackupChoice } from '../backup/backup-choice-dialog';
import { useBackupDownload } from '../backup/use-backup-download';

export const ACCESS_LOST_TEXT = {
  body: 'Your copy on this device is read-only now. Download a copy of its pages if you want to keep them, then remove it from this device. Nothing is deleted until you choose.',
  notNow: 'Not now',
  download: 'Download a copy',
  remove: 'Remove from this device',
  removeFailed: "Couldn't remove this workspace from this browser.",
};

/** Workspaces whose dialog was put off with "Not now"; kept here, so a screen that mounts it again keeps it shut. */
const putOff = new Set<string>();

export function AccessLostDialog() {
  const { workspaceId, info } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const { ctx, workspaces } = useStore();
  const router = useRouter();
  const removing = useBeingRemoved(workspaceId, info.accountId);
  const [hidden, setHidden] = useState(() => putOff.has(workspaceId));
  const hide = () => {
    putOff.add(workspaceId);
    setHidden(true);
  };
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { askBackupChoice, dialog } = useBackupChoice();
  const { busy: downloading, downloadBackup } = useBackupDownload(askBackupChoice);

  useEffect(() => {
    const reopen = () => {
      putOff.clear();
      setHidden(false);
    };
    window.addEventListener(ACCESS_LOST_REOPEN_EVENT, reopen);
    return () => window.removeEventListener(ACCESS_LOST_REOPEN_EVENT, reopen);
  }, []);

  if (reason !== 'removed' || removing) return null;

  async function remove() {
    setBusy(true);
    setError(null);
    try {
      await removeLocalWorkspace(ctx.store, workspaces, workspaceId);
      router.history.replace('/');
    } catch {
      setError(ACCESS_LOST_TEXT.removeFailed);
      setBusy(false);
    }
  }

  return (
    <>
      <Dialog open={!hidden} onOpenChange={(open) => !open && hide()}>
        <DialogContent data-dialog="access-lost" title={`You no longer have access to ${info.name}.`} description={ACCESS_LOST_TEXT.body} size="md">
          {error && (
            <p role="alert" className="mt-3 text-sm text-red-600">
              {error}
            </p>
          )}
          <div className="mt-5 flex flex-wrap justify-end gap-2">
            <Button variant="ghost" onClick={hide}>
              {ACCESS_LOST_TEXT.notNow}
            </Button>
            <Button variant="ghost" disabled={downloading} onClick={() => void downloadBackup()}>
              {ACCESS_LOST_TEXT.download}
            </Button>
            <Button disabled={busy} onClick={() => void remove()}>
              {ACCESS_LOST_TEXT.remove}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
      {dialog}
    </>
  );
}
