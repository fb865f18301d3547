// What the restore dialog does, apart from how it is drawn: read a chosen file's summary, then restore it over the
// workspace of its id or as a copy. The settings section, the setup screen and the notes-gone notice open it.
import { backupErrorText } from '../../transfer/backup/backup-error';
import { readBackupSummary, type BackupSummary } from '../../transfer/backup/read-backup';
import { SYNCED_REPLACE_REFUSED } from '../../transfer/backup/restore-rules';

/** Session storage key set just before a reload that follows a restore over the open workspace. */
export const RESTORED_SESSION_KEY = 'quillbranch:restored';

/** What the restore picker accepts; only the content counts, so a renamed file still restores. */
export const BACKUP_FILE_ACCEPT = '.zqbackup,.qbbackup';

export interface PendingRestore {
  file: Blob;
  summary: BackupSummary;
  workspaces: { id: string; name: string; server?: true }[];
}

export type RestoreMode = 'replace' | 'copy';

export interface RestoreResult {
  workspaceId: string;
  name: string;
}

export interface RestoreDeps {
  store: { importBackup(file: Blob, options: { mode: RestoreMode; localUserId?: string }): Promise<RestoreResult> };
  registry: {
    ensureLocalUser(): Promise<{ id: string }>;
    addWorkspace(input: { id: string; name: string }): Promise<unknown>;
  };
  /** Writes the pending edits of every tab holding the workspace, so that none is on its way when it is replaced. */
  flush(): Promise<unknown>;
  refreshMarker(): void;
  /** The workspace open in this tab, if any. */
  openWorkspaceId: string | null;
  onRestored?(result: RestoreResult): void;
  /** Tells every tab holding the workspace to drop its documents unwritten and reload; this one too. */
  reloadAfterReplace(workspaceId: string): void;
  notifyRestored(result: RestoreResult): void;
}

/** Reads what the restore dialog shows; a file that is no backup fails with its sentence. */
export async function pendingRestore(
  file: Blob,
  registry: { listWorkspaces(): Promise<PendingRestore['workspaces']> },
): Promise<PendingRestore> {
  const [summary, workspaces] = await Promise.all([readBackupSummary(file), registry.listWorkspaces()]);
  return { file, summary, workspaces };
}

export function existingWorkspace(pending: PendingRestore): PendingRestore['workspaces'][number] | null {
  return pending.workspaces.find((w) => w.id === pending.summary.workspaceId) ?? null;
}

/** Why "Replace" is not offered for this backup, or null when it is. */
export function replaceRefusal(pending: PendingRestore): string | null {
  return existingWorkspace(pending)?.server ? SYNCED_REPLACE_REFUSED : null;
}

/** "Replace workspace" is enabled once the typed name, trimmed, is the existing one's. */
export function confirmsName(typed: string, name: string): boolean {
  return typed.trim() === name.trim();
}

export async function restoreBackup(
  deps: RestoreDeps,
  pending: PendingRestore,
  mode: RestoreMode,
): Promise<{ ok: true; result: RestoreResult } | { ok: false; error: string }> {
  try {
    if (mode === 'replace') {
      const refusal = replaceRefusal(pending);
      if (refusal) throw new Error(refusal);
      await deps.flush();
    }
    const user = await deps.registry.ensureLocalUser();
    const result = await deps.store.importBackup(pending.file, { mode, localUserId: user.id });
    await deps.registry.addWorkspace({ id: result.workspaceId, name: result.name });
    deps.refreshMarker();
    if (mode === 'replace' && existingWorkspace(pending)) {
      // Documents other tabs (or this one) still hold are the old content: they go, unwritten, with a reload.
      deps.reloadAfterReplace(result.workspaceId);
      if (result.workspaceId === deps.openWorkspaceId) return { ok: true, result };
    }
    if (deps.onRestored) deps.onRestored(result);
    else deps.notifyRestored(result);
    return { ok: true, result };
  } catch (error) {
    return { ok: false, error: backupErrorText(error) };
  }
}
