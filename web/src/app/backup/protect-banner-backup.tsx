// The protect-notes banner with its "Back up": the open workspace's backup download and its choice dialog.
import { ProtectNotesBanner } from '../../updates/protect-banner';
import { useBackupChoice } from './backup-choice-dialog';
import { useBackupDownload } from './use-backup-download';

export function ProtectBannerWithBackup() {
  const { askBackupChoice, dialog } = useBackupChoice();
  const { busy, downloadBackup } = useBackupDownload(askBackupChoice);
  return (
    <>
      <ProtectNotesBanner backup={{ busy, run: () => void downloadBackup() }} />
      {dialog}
    </>
  );
}
