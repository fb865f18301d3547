// What the backup button does, apart from how it is drawn: download a backup of a workspace, asking when its files
// are too many for one archive. Restoring is the workspaces' own (workspaces/restore/).
import { LAST_BACKUP_PREFIX, BLOB_FAILED_PREFIX, BLOB_PENDING_PREFIX } from '../../model/names/meta-keys';
import { saveFile } from '../../platform/save-file';
import { backupFileName, type BackupFileMode, type BackupResult } from '../../transfer/backup/build-backup';
import { BACKUP_FILES_LIMIT } from '../../transfer/backup/limits';
import { formatByteSize } from '../../ui/byte-size';

export interface BackupChoice {
  totalBytes: number;
  totalCount: number;
  keepBytes: number;
  keepCount: number;
  synced: boolean;
}

export interface ChoiceTexts {
  title: string;
  body: string;
  detail: string;
  primary: { choice: BackupFileMode; label: string };
  secondary: { choice: BackupFileMode; label: string };
}

export function backupChoiceTexts(choice: BackupChoice): ChoiceTexts {
  const limit = formatByteSize(BACKUP_FILES_LIMIT).replace(/\.0 /, ' ');
  const partial = { choice: 'partial' as const, label: 'Download incomplete backup' };
  const full = { choice: 'full' as const, label: 'Try the full backup' };
  return {
    title: 'This backup is too large to build in one go',
    body: `The files in this workspace total ${formatByteSize(choice.totalBytes)}. A backup can hold up to ${limit} for now.`,
    detail: choice.synced
      ? `An incomplete backup has your notes, the ${choice.keepCount} files not on the server yet (${formatByteSize(choice.keepBytes)}), and as many others as fit. The rest stay on the server.`
      : 'These files exist only on this device. An incomplete backup leaves some of them out.',
    primary: choice.synced ? partial : full,
    secondary: choice.synced ? full : partial,
  };
}

/** The blobs a synced workspace has not uploaded yet; a value that cannot be read gives none. */
export async function keepList(getMeta: (key: string) => Promise<unknown>, workspaceId: string): Promise<string[]> {
  const keep = new Set<string>();
  try {
    const pending = await getMeta(BLOB_PENDING_PREFIX + workspaceId);
    if (Array.isArray(pending)) for (const hash of pending) if (typeof hash === 'string') keep.add(hash);
  } catch {
    // nothing from this key
  }
  try {
    const failed = await getMeta(BLOB_FAILED_PREFIX + workspaceId);
    if (failed && typeof failed === 'object' && !Array.isArray(failed)) for (const hash of Object.keys(failed)) keep.add(hash);
  } catch {
    // nothing from this key
  }
  return [...keep];
}

export interface DownloadDeps {
  store: {
    exportBackup(workspaceId: string, options: { files: { mode: BackupFileMode; keep: string[] } }): Promise<unknown>;
    getMeta(key: string): Promise<unknown>;
    setMeta(key: string, value: unknown): Promise<unknown>;
  };
  /** Writes every open document's pending edits first, so the backup holds them. */
  flush(): Promise<void>;
  askBackupChoice(choice: BackupChoice): Promise<BackupFileMode | null>;
  notify(text: string, tone: 'success' | 'error'): void;
  save?(blob: Blob, name: string): Promise<void>;
  now?(): number;
}

export type DownloadOutcome = 'done' | 'cancelled' | 'failed';

export async function runBackupDownload(
  deps: DownloadDeps,
  workspace: { id: string; name: string; synced: boolean },
  onDone?: (at: number) => void,
): Promise<DownloadOutcome> {
  const now = deps.now ?? Date.now;
  try {
    await deps.flush();
    const keep = workspace.synced ? await keepList((key) => deps.store.getMeta(key), workspace.id) : [];
    let result = (await deps.store.exportBackup(workspace.id, { files: { mode: 'auto', keep } })) as BackupResult;
    if (result.kind === 'too-large') {
      const mode = await deps.askBackupChoice({ ...result, synced: workspace.synced });
      if (!mode) return 'cancelled';
      result = (await deps.store.exportBackup(workspace.id, { files: { mode, keep } })) as BackupResult;
    }
    if (result?.kind !== 'backup') throw new Error('The backup is too large to build.');
    const at = now();
    await (deps.save ?? saveFile)(result.blob, backupFileName(workspace.name, new Date(at), result.omitted.count > 0));
    try {
      await deps.store.setMeta(LAST_BACKUP_PREFIX + workspace.id, at);
    } catch {
      // The download happened; only the reminder is lost.
    }
    onDone?.(at);
    deps.notify(
      result.omitted.count > 0
        ? `Incomplete backup downloaded: ${result.omitted.count} files left out`
        : 'Backup downloaded',
      'success',
    );
    return 'done';
  } catch (error) {
    deps.notify(`Could not build the backup: ${error instanceof Error ? error.message : String(error)}`, 'error');
    return 'failed';
  }
}

/** "Last backup": relative while recent, then the date. */
export function lastBackupText(at: number | undefined | null, now: number, locale?: string): string {
  if (typeof at !== 'number') return 'Never';
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return 'just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return minutes === 1 ? '1 minute ago' : `${minutes} minutes ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours === 1 ? '1 hour ago' : `${hours} hours ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return days === 1 ? 'yesterday' : `${days} days ago`;
  return new Date(at).toLocaleDateString(locale, { year: 'numeric', month: 'short', day: 'numeric' });
}
