// The backup a server builds of a synced workspace, for its owner: downloaded through the server client and saved
// under the name the server gives.
import { saveFile } from '../../platform/save-file';
import { apiFetch } from '../../session/connection';

export type ServerBackupFiles = 'all' | 'none';

export const SERVER_BACKUP_TEXT = {
  all: { label: 'Full backup', done: 'Full backup downloaded' },
  none: { label: 'Docs only', done: 'Docs-only backup downloaded' },
} as const;

/** The "filename" of a Content-Disposition, quoted or bare; null when there is none to use. */
export function dispositionFileName(header: string | null): string | null {
  if (!header) return null;
  const match = /(?:^|;)\s*filename\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]+))/i.exec(header);
  const name = match ? (match[1]?.replace(/\\(.)/g, '$1') ?? match[2]) : null;
  // A name is only a suggestion for the save dialog: never a path.
  const base = name?.split(/[\\/]/).pop()?.trim();
  return base ? base : null;
}

export interface ServerBackupDeps {
  request?: (path: string, init: RequestInit) => Promise<Response>;
  save?: (blob: Blob, name: string) => Promise<void>;
}

/** Downloads and saves the server's archive; resolves with the notice to show, rejects with the server's error. */
export async function serverBackupExport(workspaceId: string, files: ServerBackupFiles, deps: ServerBackupDeps = {}): Promise<string> {
  const request = deps.request ?? apiFetch;
  const path = `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/export?files=${files}`;
  const response = await request(path, { headers: { accept: 'application/zip, application/json' } });
  const name = dispositionFileName(response.headers.get('content-disposition')) ?? `norvane-${workspaceId}.zqbackup`;
  await (deps.save ?? saveFile)(await response.blob(), name);
  return SERVER_BACKUP_TEXT[files].done;
}
