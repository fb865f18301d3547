// "/w/$workspaceId/settings/data": import and export. After a restore over this workspace the page reloads here,
// and the notice "Restored" is shown once.
import { useEffect } from 'react';
import { toast } from 'sonner';
import { RESTORED_SESSION_KEY } from '../../workspaces/restore/restore-flow';
import { BackupSection } from '../backup/backup-section';
import { ScreenLayout } from '../shell/screen-layout';
import { TransferSection } from '../transfer/transfer-section';

function takeRestoredMark(): boolean {
  try {
    if (sessionStorage.getItem(RESTORED_SESSION_KEY) !== '1') return false;
    sessionStorage.removeItem(RESTORED_SESSION_KEY);
    return true;
  } catch {
    return false;
  }
}

export function SettingsDataScreen() {
  useEffect(() => {
    if (takeRestoredMark()) toast.success('Restored');
  }, []);
  return (
    <div data-screen="settings-data" className="h-full">
      <ScreenLayout title="Import & export">
        <BackupSection />
        <TransferSection />
      </ScreenLayout>
    </div>
  );
}
