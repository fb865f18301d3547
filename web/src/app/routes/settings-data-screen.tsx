// "/w/$workspaceId/settings/data": import and export. After a restore over this workspace the page reloads here,
// and the settings frame tells that it was restored.
import { BackupSection } from '../backup/backup-section';
import { TransferSection } from '../transfer/transfer-section';

export function SettingsDataScreen() {
  return (
    <div data-screen="settings-data">
      <BackupSection />
      <TransferSection />
    </div>
  );
}
