// A button that picks a backup file, reads what it holds and opens the restore dialog over it.
import { useRef, useState, type ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';
import { backupErrorText } from '../../transfer/backup/backup-error';
import { Button, type ButtonVariant } from '../../ui/button';
import { useStore } from '../store-context';
import { RestoreDialog } from './restore-dialog';
import { BACKUP_FILE_ACCEPT, pendingRestore, type PendingRestore, type RestoreResult } from './restore-flow';

export interface RestoreFromBackupProps {
  children: ReactNode;
  variant?: ButtonVariant;
  onRestored?(result: RestoreResult): void;
  /** Where a file that cannot be read, or a failed restore, is told; the default shows it under the button. */
  onError?(text: string): void;
  openWorkspaceId?: string | null;
}

export function RestoreFromBackup({ children, variant = 'outline', onRestored, onError, openWorkspaceId }: RestoreFromBackupProps) {
  const { workspaces } = useStore();
  const router = useRouter();
  const input = useRef<HTMLInputElement>(null);
  const [pending, setPending] = useState<PendingRestore | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const report = onError ?? setError;

  async function chosen(file: File | undefined) {
    if (!file) return;
    setError(null);
    setReading(true);
    try {
      setPending(await pendingRestore(file, workspaces));
    } catch (caught) {
      report(backupErrorText(caught));
    } finally {
      setReading(false);
    }
  }

  return (
    <>
      <Button variant={variant} disabled={reading} onClick={() => input.current?.click()}>
        {children}
      </Button>
      <input
        ref={input}
        type="file"
        accept={BACKUP_FILE_ACCEPT}
        hidden
        data-backup-file
        onChange={(event) => {
          const file = event.target.files?.[0];
          // The same file chosen again must fire a change too.
          event.target.value = '';
          void chosen(file);
        }}
      />
      {error && (
        <p role="alert" className="text-sm text-red-600">
          {error}
        </p>
      )}
      {pending && (
        <RestoreDialog
          pending={pending}
          onClose={() => setPending(null)}
          onRestored={onRestored}
          onError={onError}
          openWorkspaceId={openWorkspaceId}
          openWorkspace={(id) => router.history.push('/w/' + encodeURIComponent(id))}
        />
      )}
    </>
  );
}
