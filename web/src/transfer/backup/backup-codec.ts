// The backup format as the data worker's document store plugs it in.
import { buildBackup, type BackupOptions, type BackupSource } from './build-backup';
import { planRestore } from './plan-restore';
import { readBackup, type VerifiedBackup } from './read-backup';

export const backupCodec = {
  buildBackup: (source: BackupSource, workspaceId: string, options: { files?: unknown }) =>
    buildBackup(source, workspaceId, { files: options.files as BackupOptions['files'] }),
  readBackup,
  planRestore: (verified: unknown, mode: 'replace' | 'copy', newId: () => string, localUserId?: string) =>
    planRestore(verified as VerifiedBackup, mode, newId, localUserId),
};
