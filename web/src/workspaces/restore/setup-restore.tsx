// The setup screen's way back from a backup: the restored workspace opens at once.
import { useRouter } from '@tanstack/react-router';
import { RestoreFromBackup } from './restore-from-backup';

export function SetupRestore() {
  const router = useRouter();
  return (
    <div className="flex flex-col items-center gap-2 border-t border-[var(--nv-border,#d4d4d8)] pt-4">
      <RestoreFromBackup variant="ghost" onRestored={(result) => router.history.replace('/w/' + encodeURIComponent(result.workspaceId))}>
        Restore from a backup…
      </RestoreFromBackup>
    </div>
  );
}
