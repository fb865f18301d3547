// The settings section "Backup": download a backup of this workspace, see when the last one was made, restore one.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { LAST_BACKUP_PREFIX } from '../../model/names/meta-keys';
import { Button } from '../../ui/button';
import { Spinner } from '../../ui/spinner';
import { RestoreFromBackup } from '../../workspaces/restore/restore-from-backup';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { CardSection } from '../shell/screen-layout';
import { useBackupChoice } from './backup-choice-dialog';
import { lastBackupText } from './backup-flows';
import { SERVER_BACKUP_TEXT, serverBackupExport, type ServerBackupFiles } from './server-backup';
import { useBackupDownload } from './use-backup-download';

/** Undefined while loading, null when never backed up. */
function useLastBackup(workspaceId: string) {
  const { ctx } = useStore();
  const [at, setAt] = useState<number | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    ctx.store.getMeta<number>(LAST_BACKUP_PREFIX + workspaceId).then(
      (value) => live && setAt(typeof value === 'number' ? value : null),
      () => live && setAt(null),
    );
    return () => {
      live = false;
    };
  }, [ctx, workspaceId]);
  return [at, setAt] as const;
}

/** The server's own backups of a synced workspace, offered to its owner. */
function ServerBackupButtons({ workspaceId }: { workspaceId: string }) {
  const [running, setRunning] = useState<ServerBackupFiles | null>(null);
  async function run(files: ServerBackupFiles) {
    if (running) return;
    setRunning(files);
    try {
      toast.success(await serverBackupExport(workspaceId, files));
    } catch (error) {
      toast.error(error instanceof Error ? error.message : String(error));
    } finally {
      setRunning(null);
    }
  }
  return (
    <>
      {(['all', 'none'] as const).map((files) => (
        <Button key={files} variant="outline" disabled={running !== null} onClick={() => void run(files)}>
          {running === files && <Spinner />}
          {SERVER_BACKUP_TEXT[files].label}
        </Button>
      ))}
    </>
  );
}

export function BackupSection() {
  const { workspaceId, info } = useWorkspace();
  const { askBackupChoice, dialog } = useBackupChoice();
  const { busy, downloadBackup } = useBackupDownload(askBackupChoice);
  const [at, setAt] = useLastBackup(workspaceId);

  return (
    <CardSection>
      <h2 className="text-base font-semibold">Backup</h2>
      <p className="mt-1 text-sm opacity-70">Save this workspace to a file, or bring one back. Your notes only live in this browser.</p>
      <div className="mt-4 flex flex-wrap items-center gap-2">
        <Button disabled={busy} onClick={() => void downloadBackup((time) => setAt(time))}>
          {busy && <Spinner />}
          {busy ? 'Building backup…' : 'Download backup'}
        </Button>
        <RestoreFromBackup openWorkspaceId={workspaceId}>Restore backup</RestoreFromBackup>
        {info.server && info.role === 'owner' && <ServerBackupButtons workspaceId={workspaceId} />}
      </div>
      <p className="mt-3 text-sm" data-last-backup>
        <span className="opacity-70">Last backup</span> <span>{at === undefined ? '' : lastBackupText(at, Date.now())}</span>
      </p>
      {dialog}
    </CardSection>
  );
}
