// "/w/$workspaceId/settings/storage": the workspace's storage: its files here and on the server, and its upload
// problems while it syncs.
import { useFiles } from '../../files/files-context';
import { UploadProblems } from '../../files/upload-problems';
import { useMaxFileBytes } from '../../files/use-file-limits';
import { saveFile } from '../../platform/save-file';
import { WorkspaceFilesSection } from '../settings/files-section';
import { ScreenLayout } from '../shell/screen-layout';

export function SettingsStorageScreen() {
  const files = useFiles();
  const uploadLimit = useMaxFileBytes();
  const queue = files?.queue;
  return (
    <div data-screen="settings-storage" className="h-full">
      <ScreenLayout title="Storage">
        <WorkspaceFilesSection />
        {queue && files && (
          <UploadProblems queue={queue} getBlob={(hash) => files.store.getBlob(hash)} saveFile={(blob, name) => saveFile(blob, name)} uploadLimit={uploadLimit} />
        )}
      </ScreenLayout>
    </div>
  );
}
