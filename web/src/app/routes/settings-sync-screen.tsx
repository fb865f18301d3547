// "/w/$workspaceId/settings/sync": setting sync up, uploading, or this workspace's sync status.
import { SyncSection } from '../settings/sync-section';
import { ScreenLayout } from '../shell/screen-layout';

export function SettingsSyncScreen() {
  return (
    <div data-screen="settings-sync" className="h-full">
      <ScreenLayout title="Sync">
        <SyncSection />
      </ScreenLayout>
    </div>
  );
}
