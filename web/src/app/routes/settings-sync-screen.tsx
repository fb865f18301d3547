// "/w/$workspaceId/settings/sync": setting sync up, uploading, or this workspace's sync status.
import { SyncSection } from '../settings/sync-section';

export function SettingsSyncScreen() {
  return (
    <div data-screen="settings-sync">
      <SyncSection />
    </div>
  );
}
