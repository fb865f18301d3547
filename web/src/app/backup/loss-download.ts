// A backup of one workspace after the browser deleted the store under a running tab: the documents this tab still
// holds, with the store's rest while it still answers, saved as a file. The storage-loss dialog shows the texts.
import { collectLiveDocs } from '../../documents/doc-manager';
import { saveFile } from '../../platform/save-file';
import { backupFileName, buildBackupFromMemory, type BackupResult } from '../../transfer/backup/build-backup';
import { keepList } from './backup-flows';

export interface LossDownloadDeps {
  store: {
    exportBackup(workspaceId: string, options: { extra: { name: string; state: Uint8Array }[]; files: unknown }): Promise<unknown>;
    getMeta(key: string): Promise<unknown>;
  };
  /** "evicted": the store still answers; "owner-gone": only this tab's memory is left. */
  eviction: 'evicted' | 'owner-gone';
  liveDocs?(workspaceId: string): { name: string; state: Uint8Array }[];
  save?(blob: Blob, name: string): Promise<void>;
  now?(): number;
}

export type LossDownloadOutcome = { ok: true; notice: string; omitted: string | null } | { ok: false; error: string };

function omittedText(count: number, synced: boolean): string | null {
  if (count === 0) return null;
  return synced
    ? `${count} files were left out because they are too large to save here. They are on the server.`
    : `${count} files could not be read and were left out.`;
}

export async function runLossDownload(
  deps: LossDownloadDeps,
  workspace: { id: string; name: string; server?: true },
): Promise<LossDownloadOutcome> {
  const synced = workspace.server === true;
  try {
    const extra = (deps.liveDocs ?? collectLiveDocs)(workspace.id);
    let result: BackupResult;
    if (deps.eviction === 'evicted') {
      const files = synced ? { mode: 'partial', keep: await keepList((key) => deps.store.getMeta(key), workspace.id) } : { mode: 'full' };
      result = (await deps.store.exportBackup(workspace.id, { extra, files })) as BackupResult;
    } else {
      result = await buildBackupFromMemory(extra, workspace.id);
    }
    if (result?.kind !== 'backup') throw new Error('The backup is too large to build.');
    const name = backupFileName(workspace.name, new Date((deps.now ?? Date.now)()), result.omitted.count > 0);
    await (deps.save ?? saveFile)(result.blob, name);
    return { ok: true, notice: 'Download started', omitted: omittedText(result.omitted.count, synced) };
  } catch (error) {
    const message = (error instanceof Error ? error.message : String(error)).replace(/\.$/, '');
    return { ok: false, error: `Could not build the backup: ${message}. Try again.` };
  }
}
