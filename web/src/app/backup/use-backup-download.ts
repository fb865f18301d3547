// The backup action of the open workspace: busy while it runs, and a second start meanwhile does nothing.
import { useCallback, useRef, useState } from 'react';
import { toast } from 'sonner';
import { flushAllDocManagers } from '../../documents/doc-manager';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { useStore } from '../../workspaces/store-context';
import type { BackupFileMode } from '../../transfer/backup/build-backup';
import { runBackupDownload, type BackupChoice } from './backup-flows';

export function useBackupDownload(askBackupChoice: (choice: BackupChoice) => Promise<BackupFileMode | null>) {
  const { ctx } = useStore();
  const { info } = useWorkspace();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const downloadBackup = useCallback(
    async (onDone?: (at: number) => void) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      try {
        await runBackupDownload(
          {
            store: ctx.store,
            flush: async () => void (await flushAllDocManagers()),
            askBackupChoice,
            notify: (text, tone) => (tone === 'error' ? toast.error(text) : toast.success(text)),
          },
          { id: info.id, name: info.name, synced: info.server === true },
          onDone,
        );
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [ctx, info, askBackupChoice],
  );

  return { busy, downloadBackup };
}
