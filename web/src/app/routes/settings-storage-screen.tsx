// "/w/$workspaceId/settings/storage": what this device keeps, then the workspace's files here and on the server, and its upload
// problems while it syncs.
import { useFiles } from '../../files/files-context';
import { UploadProblems } from '../../files/upload-problems';
import { useMaxFileBytes } from '../../files/use-file-limits';
import { saveFile } from '../../platform/save-file';
import { DeviceStorageSection } from '../settings/device-storage-section';
import { WorkspaceFilesSection } from '../settings/files-section';

export function SettingsStorageScreen() {
  const files = useFiles();
  const uploadLimit = useMaxFileBytes();
  const queue = files?.queue;
  return (
    <div data-screen="settings-storage">
      <DeviceStorageSection />
      <WorkspaceFilesSection />
      {queue && files && (
        <UploadProblems queue={queue} getBlob={(hash) => files.store.getBlob(hash)} saveFile={(blob, name) => saveFile(blob, name)} uploadLimit={uploadLimit} />
      )}
    </div>
  );
}
