// "/w/$workspaceId/settings/general": the workspace's general settings; for now its danger zone.
import { ScreenLayout } from '../shell/screen-layout';
import { DangerZone } from '../settings/danger-zone';

export function SettingsGeneralScreen() {
  return (
    <div data-screen="settings-general" className="h-full">
      <ScreenLayout title="General">
        <DangerZone />
      </ScreenLayout>
    </div>
  );
}
